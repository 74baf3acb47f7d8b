#include "app/scheduler.h"

#include <gtest/gtest.h>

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
