// Millisecond tick source; tests inject a fake one.
#pragma once

#include <chrono>
#include <cstdint>

namespace v860 {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() const = 0;
};

class SteadyClock final : public Clock {
 public:
  std::int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

class FakeClock final : public Clock {
 public:
  std::int64_t NowMs() const override { return now; }
  void Advance(std::int64_t ms) { now += ms; }
  std::int64_t now = 1000;
};

// The non-blocking form of "wait at most N ms": a deadline that the owner checks on
// every scheduler tick or reply. Expired once more than N ms have passed.
class Deadline {
 public:
  void Start(const Clock& clock, std::int64_t ms) {
    start_ = clock.NowMs();
    ms_ = ms;
    armed_ = true;
  }
  void Stop() { armed_ = false; }
  bool Armed() const { return armed_; }
  bool Expired(const Clock& clock) const { return armed_ && clock.NowMs() - start_ > ms_; }
  std::int64_t Elapsed(const Clock& clock) const { return clock.NowMs() - start_; }

 private:
  std::int64_t start_ = 0;
  std::int64_t ms_ = 0;
  bool armed_ = false;
};

}  // namespace v860
