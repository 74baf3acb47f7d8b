// A short run of timed steps ("wait 50 ms, queue the handshake, wait 200 ms, ...") that a
// scheduler tier advances, so no step ever waits inside a handler.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "app/clock.h"
#include "app/scheduler.h"

namespace v860 {

class StepSequence {
 public:
  struct Step {
    std::int64_t afterMs;  // wait after the previous step
    std::function<void()> action;
  };

  explicit StepSequence(const Clock& clock) : clock_(clock) {}
  // Starts over, dropping what was left of an earlier run; steps due at once run now.
  void Start(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    stepStart_ = clock_.NowMs();
    Tick();
  }
  void Stop() {
    steps_.clear();
    next_ = 0;
  }
  bool Running() const { return next_ < steps_.size(); }
  // The clock time of the next step; kDueNever when none is left.
  std::int64_t DueMs() const { return Running() ? stepStart_ + steps_[next_].afterMs : kDueNever; }
  // Runs every step whose time has come.
  void Tick() {
    while (next_ < steps_.size() && clock_.NowMs() - stepStart_ >= steps_[next_].afterMs) {
      stepStart_ = clock_.NowMs();
      // The action may start the sequence over.
      const std::size_t index = next_++;
      const std::size_t generation = ++generation_;
      std::function<void()> action = steps_[index].action;
      if (action) action();
      if (generation != generation_) return;
    }
  }

 private:
  const Clock& clock_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::int64_t stepStart_ = 0;
  std::size_t generation_ = 0;
};

}  // namespace v860
