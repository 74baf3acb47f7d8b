// All periodic work runs from one tick: each tier runs once its period has passed since its
// own last run, in the order of the tiers.
//
// Work says when it next needs its tier (Due), so the window thread can sleep until then
// instead of ticking at a fixed pace: NextDueMs() is the earliest time at which Tick() has
// work to run. Tick() itself runs every due tier whole, as it always has, so a tier keeps its
// exact period while its work is busy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "app/clock.h"

namespace v860 {

enum class Tier { k10ms, k20ms, k50ms, k110ms, k200ms, k500ms, k1000ms };

// What a piece of work answers when asked when it next needs its tier.
inline constexpr std::int64_t kDueNow = std::numeric_limits<std::int64_t>::min();    // at the tier's pace
inline constexpr std::int64_t kDueNever = std::numeric_limits<std::int64_t>::max();  // nothing to do
// kDueNow, kDueNever, or a clock time (ms) at which it has something to do.
using DueFn = std::function<std::int64_t()>;

class Scheduler {
 public:
  static constexpr std::array<int, 7> kPeriods{10, 20, 50, 110, 200, 500, 1000};

  explicit Scheduler(const Clock& clock);
  // Work of one tier runs in the order it was added. Work added without `due` counts as
  // always busy: its tier never sleeps.
  void Add(Tier tier, std::function<void()> work, DueFn due = nullptr);
  // One firing of the main timer.
  void Tick();
  // The clock time at which the next Tick() has work to run (at or before now: at once);
  // kDueNever when no work is busy. A tier found without work starts its pace afresh when
  // it next runs, so work arriving after a sleep gets a whole period before the tier's
  // following run, never less.
  std::int64_t NextDueMs();
  const Clock& clock() const { return clock_; }

 private:
  static constexpr std::size_t kTiers = kPeriods.size();
  const Clock& clock_;
  std::array<std::int64_t, kTiers> stamps_{};
  std::array<bool, kTiers> rested_{};
  std::array<std::vector<std::function<void()>>, kTiers> work_;
  std::array<std::vector<DueFn>, kTiers> due_;
};

// A menu command served later by the 10 ms tier. Raising it while it is pending or still
// running changes nothing, so it is entered at most once at a time, even when a dialog it
// opens lets the scheduler tick again. The body ends its turn with Finish() (pending flag
// cleared), at once or later for long work, or with Retry() (served again next tick).
class DeferredCommand {
 public:
  using Body = std::function<void(DeferredCommand&)>;

  DeferredCommand() = default;
  explicit DeferredCommand(Body body) : body_(std::move(body)) {}
  void SetBody(Body body) { body_ = std::move(body); }
  void Raise() { pending_ = true; }
  bool Pending() const { return pending_; }
  bool Running() const { return running_; }
  void Serve();
  void Finish() {
    pending_ = false;
    running_ = false;
  }
  void Retry() { running_ = false; }

 private:
  Body body_;
  bool pending_ = false;
  bool running_ = false;
};

}  // namespace v860
