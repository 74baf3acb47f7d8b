// A console whose link runs over the in-process simulated controller on a fake clock, for
// tests that drive the scheduler's tiers by hand.
#pragma once

#include "app/console.h"
#include "app/user_dialogs.h"
#include "sim/device_model.h"
#include "sim/in_process.h"
#include "support/temp_folder.h"

namespace v860::test {

struct SimulatedConsole {
  SimulatedConsole() : console(clock, dialogs, dir.path()), wire(console.link, device, clock) {
    console.StartUp();
    console.link.SetTransport(&wire);
  }
  // Lets `ms` pass in 5 ms scheduler ticks.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 5) {
      clock.Advance(5);
      console.scheduler.Tick();
    }
  }

  TempFolder dir;
  FakeClock clock;
  ScriptedDialogs dialogs;
  Console console;
  sim::Device device;
  sim::InProcessTransport wire;
};

}  // namespace v860::test
