// Widget tests on the fake clock: the console starts as the program starts it, but no timer
// runs. Time passes only when the test says so, 5 ms at a time, so what a window does after
// a while (tiers, flashes, time-outs, queued commands leaving) happens at the same step on
// every machine.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/clock.h"
#include "app/ui/startup.h"

namespace v860::test {

// The console over `folder` with `dialogs`, its scheduler ticked only by TickFor/TickUntil.
inline std::unique_ptr<ConsoleApp> StartTicked(const std::filesystem::path& folder, UserDialogs& dialogs) {
  StartOptions options;
  options.dialogs = &dialogs;
  options.clock = std::make_unique<FakeClock>();
  options.manualTicks = true;
  return StartConsole(QString::fromStdString(folder.string()), std::move(options));
}

// The fake clock of a console started by StartTicked.
inline FakeClock& ClockOf(ConsoleApp& app) { return dynamic_cast<FakeClock&>(*app.clock); }

// One pass of the main window's 5 ms timer, then the events it posted.
inline void TickOnce(ConsoleApp& app) {
  ClockOf(app).Advance(5);
  app.window->RunTick();
  QCoreApplication::processEvents();
}

// Lets `ms` of console time pass in 5 ms ticks.
inline void TickFor(ConsoleApp& app, int ms) {
  for (int t = 0; t < ms; t += 5) TickOnce(app);
}

// Ticks until `done` holds, at most `ms` of console time; whether it held.
inline bool TickUntil(ConsoleApp& app, const std::function<bool()>& done, int ms) {
  for (int t = 0; t < ms && !done(); t += 5) TickOnce(app);
  return done();
}

}  // namespace v860::test
