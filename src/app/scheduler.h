// All periodic work runs from one fast tick: each tier runs once its period has passed
// since its own last run, in the order of the tiers.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "app/clock.h"

namespace v860 {

enum class Tier { k10ms, k20ms, k50ms, k110ms, k200ms, k500ms, k1000ms };

class Scheduler {
 public:
  static constexpr std::array<int, 7> kPeriods{10, 20, 50, 110, 200, 500, 1000};

  explicit Scheduler(const Clock& clock);
  // Work of one tier runs in the order it was added.
  void Add(Tier tier, std::function<void()> work);
  // One firing of the main timer.
  void Tick();
  const Clock& clock() const { return clock_; }

 private:
  const Clock& clock_;
  std::array<std::int64_t, 7> stamps_{};
  std::array<std::vector<std::function<void()>>, 7> work_;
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
