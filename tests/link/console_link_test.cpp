// The console's link poll and restart command against the simulated controller.
#include <gtest/gtest.h>

#include "app/console.h"
#include "app/user_dialogs.h"
#include "sim/device_model.h"
#include "sim/in_process.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

struct ConsoleLink : ::testing::Test {
  ConsoleLink() : console(clock, dialogs, dir.path()), wire(console.link, device, clock) {
    console.StartUp();
    console.link.SetTransport(&wire);
  }
  void Run(int ms) {
    for (int t = 0; t < ms; t += 5) {
      clock.Advance(5);
      console.scheduler.Tick();
    }
  }
  test::TempFolder dir;
  FakeClock clock;
  ScriptedDialogs dialogs;
  Console console;
  sim::Device device;
  sim::InProcessTransport wire;
};

TEST_F(ConsoleLink, RestartSendsF4TwiceAfterTheClearAndDisconnects) {
  console.link.QueueCommand("90 00");  // stale: the clear drops it
  console.link.connected = true;
  console.SetLinkStatus("[已连接-Wifi]");
  console.RestartController();
  EXPECT_FALSE(console.link.connected);
  EXPECT_EQ(console.Caption(), "V-860 A29[未连接]");
  Run(100);
  EXPECT_EQ(device.Restarts(), 0);  // held while the link clears
  Run(40);
  EXPECT_EQ(device.Restarts(), 2);
  EXPECT_EQ(device.Commands(), (std::vector<std::string>{"F4", "F4"}));
}

TEST_F(ConsoleLink, DeferredCommandStartsAfterThePollOfTheSameTick) {
  std::vector<std::string> order;
  console.link.SetReplyHandler(ReplySlot::kUpload, [&](const Reply& r) { order.push_back("reply " + r.CodeHex()); });
  console.loadProjectFile = [&] { order.push_back("load"); };
  console.link.QueueCommand("CC C2 C0");
  console.pendingLoad.Raise();
  Run(15);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.front(), "reply CC");
  EXPECT_EQ(order.back(), "load");
}

}  // namespace
}  // namespace v860
