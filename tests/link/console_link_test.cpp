// The console's link poll and restart command against the simulated controller.
#include <gtest/gtest.h>

#include "app/console.h"
#include "app/user_dialogs.h"
#include "sim/device_model.h"
#include "sim/in_process.h"
#include "support/simulated_console.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

// Each test gets a console wired to the simulated device through SimulatedConsole, and Run steps
// that simulation forward.
struct ConsoleLink : ::testing::Test, test::SimulatedConsole {
  using SimulatedConsole::Run;
};

TEST_F(ConsoleLink, RestartSendsF4TwiceAfterTheClearAndDisconnects) {
  console.link.QueueCommand("90 00");  // stale: the clear drops it
  console.connection.MarkConnected(LinkKind::kWifi);
  // RestartController marks the link disconnected at once, as the caption shows, before any F4
  // leaves.
  console.RestartController();
  EXPECT_FALSE(console.link.connected);
  EXPECT_EQ(console.Caption(), "V-860 A29[未连接]");
  Run(100);
  EXPECT_EQ(device.Restarts(), 0);  // held while the link clears
  Run(40);
  // Both F4 commands reach the device after the hold, and the stale 90 00 never arrives.
  EXPECT_EQ(device.Restarts(), 2);
  EXPECT_EQ(device.Commands(), (std::vector<std::string>{"F4", "F4"}));
}

// The raised pending load runs only after that tick's poll has handled the reply to the queued
// command, so the reply is recorded before the load.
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
