// Millisecond tick source; tests inject a fake one.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace v860 {

// Date and time of day, for names and stamps (backup folders, upload files, the image).
struct LocalTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const LocalTime&) const = default;
};

// Seconds since 1970-01-01 00:00:00 of a civil time taken as UTC, and back.
inline std::int64_t CivilSeconds(const LocalTime& t) {
  using namespace std::chrono;
  const sys_days d =
      year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
  return d.time_since_epoch().count() * 86400LL + t.hour * 3600LL + t.minute * 60LL + t.second;
}
inline LocalTime CivilTime(std::int64_t seconds) {
  using namespace std::chrono;
  std::int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(rest / 3600),
          static_cast<int>(rest / 60 % 60),
          static_cast<int>(rest % 60)};
}

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() const = 0;
  // Local date and time; the real clock reads the system's.
  virtual LocalTime LocalNow() const {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }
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
  // Local time moves with `now`, from 2022-09-07 09:05:30 at the start unless set.
  LocalTime LocalNow() const override { return CivilTime(wallSeconds + now / 1000); }
  void SetLocalTime(const LocalTime& t) { wallSeconds = CivilSeconds(t) - now / 1000; }
  void Advance(std::int64_t ms) { now += ms; }
  std::int64_t now = 1000;
  std::int64_t wallSeconds = CivilSeconds({2022, 9, 7, 9, 5, 29});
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
  // The first clock time at which an armed deadline has expired.
  std::int64_t ExpiresAtMs() const { return start_ + ms_ + 1; }
  std::int64_t Elapsed(const Clock& clock) const { return clock.NowMs() - start_; }

 private:
  std::int64_t start_ = 0;
  std::int64_t ms_ = 0;
  bool armed_ = false;
};

}  // namespace v860
