#include "app/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace v860 {
namespace {

TEST(Scheduler, TiersRunOnceTheirPeriodHasPassed) {
  FakeClock clock;
  Scheduler s(clock);
  std::vector<std::string> log;
  s.Add(Tier::k10ms, [&] { log.push_back("10"); });
  s.Add(Tier::k110ms, [&] { log.push_back("110"); });
  s.Add(Tier::k1000ms, [&] { log.push_back("1000"); });
  int runs10 = 0, runs110 = 0, runs1000 = 0;
  for (int t = 0; t < 2000; t += 5) {
    clock.Advance(5);
    log.clear();
    s.Tick();
    for (auto& l : log) (l == "10" ? runs10 : l == "110" ? runs110 : runs1000)++;
  }
  // On a 5 ms tick: every 10 ms, every 110 ms, every 1000 ms.
  EXPECT_EQ(runs10, 2000 / 10);
  EXPECT_EQ(runs110, 2000 / 110);
  EXPECT_EQ(runs1000, 2);
}

TEST(Scheduler, LateTicksDoNotSlowTheTierDown) {
  // A timer that fires every 5.6 ms still gives the 10 ms tier a 10 ms average pace.
  FakeClock clock;
  clock.now = 0;
  Scheduler s(clock);
  int runs = 0;
  s.Add(Tier::k10ms, [&] { ++runs; });
  for (int k = 1; k <= 1000; ++k) {
    clock.now = k * 56 / 10;
    s.Tick();
  }
  EXPECT_GE(runs, 555);  // 5.6 s of ticks
  EXPECT_LE(runs, 560);
  // A stall of a second does not bring a burst of catch-up runs.
  clock.Advance(1000);
  s.Tick();
  s.Tick();
  EXPECT_LE(runs, 561);
}

TEST(Scheduler, TiersRunInTableOrder) {
  FakeClock clock;
  Scheduler s(clock);
  std::string order;
  s.Add(Tier::k1000ms, [&] { order += "d"; });
  s.Add(Tier::k200ms, [&] { order += "c"; });
  s.Add(Tier::k10ms, [&] { order += "a"; });
  s.Add(Tier::k10ms, [&] { order += "b"; });
  clock.Advance(1000);
  s.Tick();
  EXPECT_EQ(order, "abcd");
  clock.Advance(9);
  s.Tick();
  EXPECT_EQ(order, "abcd");  // not yet a whole period
}

// The window thread as it runs: sleep until the scheduler's next due time, then tick.
// Returns the number of wake-ups until `endMs`.
int SleepAndTickUntil(FakeClock& clock, Scheduler& s, std::int64_t endMs) {
  int wakes = 0;
  for (;;) {
    const std::int64_t due = s.NextDueMs();
    if (due == kDueNever || due > endMs) break;
    clock.now = std::max(clock.now, due);
    s.Tick();
    ++wakes;
  }
  clock.now = std::max(clock.now, endMs);
  return wakes;
}

TEST(Scheduler, SleepsUntilWorkIsDueAndKeepsEveryPeriodWhileItIsBusy) {
  FakeClock clock;
  clock.now = 0;
  Scheduler s(clock);
  int queued = 0;                     // link poll: busy while something is queued
  bool live = false;                  // live pass: busy while it runs
  std::int64_t backupAt = kDueNever;  // a deadline of its own
  std::vector<std::int64_t> polls, passes, backups;
  s.Add(
      Tier::k10ms,
      [&] {
        if (queued > 0) {
          --queued;
          polls.push_back(clock.now);
        }
      },
      [&] { return queued > 0 ? kDueNow : kDueNever; });
  s.Add(
      Tier::k110ms,
      [&] {
        if (!live) return;
        passes.push_back(clock.now);
        ++queued;
      },
      [&] { return live ? kDueNow : kDueNever; });
  s.Add(
      Tier::k1000ms,
      [&] {
        if (clock.now < backupAt) return;
        backups.push_back(clock.now);
        backupAt = kDueNever;
      },
      [&] { return backupAt; });

  // Nothing to do: no wake-up at all, however long.
  EXPECT_EQ(s.NextDueMs(), kDueNever);
  EXPECT_EQ(SleepAndTickUntil(clock, s, 60'000), 0);

  // A deadline far ahead: one wake-up, on time.
  backupAt = 300'000;
  EXPECT_EQ(SleepAndTickUntil(clock, s, 400'000), 1);
  EXPECT_EQ(backups, (std::vector<std::int64_t>{300'000}));

  // Work arriving after the long sleep runs at once, then at its exact periods.
  live = true;
  EXPECT_LE(s.NextDueMs(), clock.now);  // at once
  SleepAndTickUntil(clock, s, 401'000);
  ASSERT_GE(passes.size(), 9u);
  EXPECT_EQ(passes.front(), 400'000);
  for (std::size_t k = 1; k < passes.size(); ++k) EXPECT_EQ(passes[k] - passes[k - 1], 110) << k;
  // Each pass's frame leaves with the next poll.
  ASSERT_EQ(polls.size(), passes.size());
  for (std::size_t k = 0; k < polls.size(); ++k) EXPECT_LE(polls[k] - passes[k], 10) << k;

  // Stopped again: the thread sleeps.
  live = false;
  SleepAndTickUntil(clock, s, 402'000);
  EXPECT_EQ(s.NextDueMs(), kDueNever);
}

// Work that arrives while the 10 ms tier rests leaves at once when a whole period has passed
// since the tier last ran, otherwise when it has: never two runs less than 10 ms apart.
TEST(Scheduler, RestedTierRunsAWholePeriodAfterItsLastRun) {
  const struct {
    std::int64_t arrival;  // after the last run
    std::int64_t run;
  } cases[] = {{1, 10}, {6, 10}, {10, 10}, {12, 12}, {19, 19}, {25, 25}, {5000, 5000}};
  for (const auto& c : cases) {
    FakeClock clock;
    clock.now = 0;
    Scheduler s(clock);
    int queued = 1;
    std::vector<std::int64_t> runs;
    s.Add(
        Tier::k10ms,
        [&] {
          if (queued == 0) return;
          --queued;
          runs.push_back(clock.now);
        },
        [&] { return queued > 0 ? kDueNow : kDueNever; });
    SleepAndTickUntil(clock, s, 100);
    ASSERT_EQ(runs, (std::vector<std::int64_t>{10}));
    clock.now = 10 + c.arrival;
    queued = 2;
    SleepAndTickUntil(clock, s, 10'000);
    EXPECT_EQ(runs, (std::vector<std::int64_t>{10, 10 + c.run, 10 + c.run + 10})) << c.arrival;
  }
}

// Work added without saying when it is due keeps its tier awake, as before.
TEST(Scheduler, WorkWithoutDueTimeIsAlwaysDue) {
  FakeClock clock;
  clock.now = 0;
  Scheduler s(clock);
  int runs = 0;
  s.Add(Tier::k50ms, [&] { ++runs; });
  s.Add(
      Tier::k1000ms, [] {}, [] { return kDueNever; });
  EXPECT_EQ(s.NextDueMs(), 50);
  EXPECT_EQ(SleepAndTickUntil(clock, s, 1000), 20);
  EXPECT_EQ(runs, 20);
}

TEST(DeferredCommand, NotEnteredTwiceWhileItRuns) {
  FakeClock clock;
  Scheduler s(clock);
  DeferredCommand command;
  int entered = 0;
  command.SetBody([&](DeferredCommand& self) {
    ++entered;
    // A modal dialog here lets the timer tick again.
    clock.Advance(20);
    s.Tick();
    self.Finish();
  });
  s.Add(Tier::k10ms, [&] { command.Serve(); });
  command.Raise();
  command.Raise();
  clock.Advance(11);
  s.Tick();
  EXPECT_EQ(entered, 1);
  EXPECT_FALSE(command.Pending());
}

TEST(DeferredCommand, LongWorkKeepsItPendingUntilFinished) {
  DeferredCommand command;
  int started = 0;
  DeferredCommand* running = nullptr;
  command.SetBody([&](DeferredCommand& self) {
    ++started;
    running = &self;  // finishes later, like a download
  });
  command.Raise();
  command.Serve();
  command.Raise();  // a second click during the work
  command.Serve();
  EXPECT_EQ(started, 1);
  running->Finish();
  command.Serve();
  EXPECT_EQ(started, 1);
}

TEST(Deadline, ExpiresOnlyAfterMoreThanItsTime) {
  FakeClock clock;
  Deadline d;
  EXPECT_FALSE(d.Expired(clock));
  d.Start(clock, 0);
  EXPECT_FALSE(d.Expired(clock));
  clock.Advance(1);
  EXPECT_TRUE(d.Expired(clock));
  d.Start(clock, 2000);
  clock.Advance(2000);
  EXPECT_FALSE(d.Expired(clock));
  clock.Advance(1);
  EXPECT_TRUE(d.Expired(clock));
}

}  // namespace
}  // namespace v860
