// Live frames, the console relay and console learning, against the simulated controller.
#include "materials/live_output.h"

#include <gtest/gtest.h>

#include "app/user_dialogs.h"
#include "sim/device_model.h"
#include "sim/in_process.h"
#include "support/simulated_console.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

// The SimulatedConsole base is built before the live member, so console and device already exist
// when LiveOutput is made and installed.
struct Live : ::testing::Test, test::SimulatedConsole {
  using SimulatedConsole::Run;

  Live() : live(console) {
    live.Install();
    // Fixture 2: 2 units of 8 channels at 1 and 9; material 3 step 4 holds 10..17 / 20..27.
    Fixture& f = console.project.fixtures[2];
    f.channelCount = 8;
    f.unitCount = 2;
    f.unitAddress[1] = 1;
    f.unitAddress[2] = 9;
    Material& m = console.project.MaterialAt(2, 3);
    m.stepCount = 4;
    for (int c = 1; c <= 8; ++c) {
      m.channelUsed[c] = 1;
      m.SetValue(4, 1, c, static_cast<std::uint8_t>(9 + c));
      m.SetValue(4, 2, c, static_cast<std::uint8_t>(19 + c));
    }
    console.selection = {2, 3, 4, 1};
  }
  // The commands the simulated device received, in order.
  std::vector<std::string> Sent() const { return device.Commands(); }

  LiveOutput live;
};

// Byte n of the frame is DMX address n up to 512. From byte 513 on come the relays, so relay r is
// byte 512 + r.
TEST_F(Live, FrameCarriesUnitsInOrderAndKeptOnRelays) {
  struct Case {
    const char* name;
    int unit2Address;
    int keptOn;                              // relay kept on, 0 = none
    std::vector<std::pair<int, int>> bytes;  // 1-based byte, value
    int nonZero;
  } cases[] = {
      {"two blocks side by side", 9, 0, {{1, 10}, {8, 17}, {9, 20}, {16, 27}, {17, 0}, {515, 0}}, 16},
      {"overlap: the higher unit wins", 5, 3, {{4, 13}, {5, 20}, {12, 27}, {13, 0}, {515, 255}, {516, 0}}, 13},
      {"unit at address 0 sends nothing", 0, 0, {{1, 10}, {8, 17}, {9, 0}}, 8},
      {"block past 512 runs into the relays",
       509,
       6,
       {{509, 20}, {512, 23}, {513, 24}, {516, 27}, {517, 0}, {518, 255}},
       17},
      {"a kept-on relay wins over a block", 509, 2, {{513, 24}, {514, 255}, {515, 26}}, 16},
  };
  // With unit 2 at 5, bytes 1..4 stay unit 1 (10..13) and bytes 5..12 are unit 2: 12, plus relay
  // 3, makes 13. With unit 2 at 509, it fills bytes 509..516 and relay 6 adds one, making 17. A
  // kept-on relay 2 overwrites byte 514, so the count stays 16.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.project.fixtures[2].unitAddress[2] = c.unit2Address;
    // KeptOnRelays is 0-based, while the table's relay numbers start at 1.
    KeptOnRelays kept{};
    if (c.keptOn) kept[static_cast<std::size_t>(c.keptOn - 1)] = true;
    const LiveFrame frame = BuildLiveFrame(console.project, console.selection, kept);
    int nonZero = 0;
    for (std::uint8_t b : frame) nonZero += b != 0;
    for (auto [byte, value] : c.bytes) {
      EXPECT_EQ(frame[static_cast<std::size_t>(byte - 1)], value) << "byte " << byte;
    }
    EXPECT_EQ(nonZero, c.nonZero);
  }
}

// Even with a relay kept on, nothing goes out until the material editor drives output. Then one
// 110 ms pass sends a single frame: the code and 533 data bytes, 2 + 2 × 533 hex digits.
TEST_F(Live, PassSendsOnlyWhileTheEditorDrivesLiveOutput) {
  console.keptOnRelays[0] = true;
  Run(300);
  EXPECT_TRUE(Sent().empty());
  console.activeEditor = ActiveEditor::kMaterial;
  Run(120);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].size(), 2u + 2 * 533);
  EXPECT_EQ(device.Universe()[0], 10);
  EXPECT_EQ(device.Universe()[15], 27);
  EXPECT_EQ(device.Relays()[0], 255);
  // Switching to another editor stops the frames, so the count stays at one.
  console.activeEditor = ActiveEditor::kDmxDemo;
  Run(300);
  EXPECT_EQ(Sent().size(), 1u);
}

// After settling, 22 edits 5 ms apart land across 110 ms of the cycle. Each must reach the
// universe within 10 ms, one poll, instead of waiting for the next pass.
TEST_F(Live, EditReachesTheControllerWithTheNextPoll) {
  console.activeEditor = ActiveEditor::kMaterial;
  Run(300);
  // Edits at every point of the 110 ms cycle, as the window queues them.
  for (int k = 0; k < 22; ++k) {
    Run(5);
    const int value = 100 + k;
    console.project.MaterialAt(2, 3).SetValue(4, 1, 1, value);
    live.QueueEditedFrame();
    const std::int64_t edited = clock.NowMs();
    while (device.Universe()[0] != value && clock.NowMs() - edited < 1000) Run(5);
    EXPECT_EQ(device.Universe()[0], value);
    EXPECT_LE(clock.NowMs() - edited, 10) << k;
  }
}

// An edit queues the frame under its key: one still waiting (a slow line) takes the edit in
// its place, before commands queued after it; nothing else is added.
TEST_F(Live, EditQueuesTheFrameAtOnceLatestWins) {
  console.activeEditor = ActiveEditor::kMaterial;  // no poll runs: a queued frame waits as on a busy line
  console.project.MaterialAt(2, 3).SetValue(4, 1, 1, 199);
  live.QueueEditedFrame();
  ASSERT_EQ(console.link.Queue().size(), 1u);
  // A frame starts with code 51 and then byte 1, here 199 = C7.
  EXPECT_EQ(console.link.Queue()[0].substr(0, 4), "51C7");
  console.link.QueueCommand("70");
  console.project.MaterialAt(2, 3).SetValue(4, 1, 1, 200);
  // The second edit replaces the waiting frame in place, still ahead of "70", and the pass adds
  // nothing: two entries, with C8 = 200 first.
  live.QueueEditedFrame();
  live.Pass();
  ASSERT_EQ(console.link.Queue().size(), 2u);
  EXPECT_EQ(console.link.Queue()[0].substr(0, 4), "51C8");
  EXPECT_EQ(console.link.Queue()[1], "70");
  console.activeEditor = ActiveEditor::kNone;  // recording: the editor does not drive the frame
  console.project.MaterialAt(2, 3).SetValue(4, 1, 1, 201);
  live.QueueEditedFrame();
  // With no editor driving output, the queued frame keeps 200.
  EXPECT_EQ(console.link.Queue()[0].substr(0, 4), "51C8");
}

// Each relay switch sends one command: 71 for on and 70 for off. The four commands follow on, off,
// on, off, and after ResetOnEditorEntry the relay is off.
TEST_F(Live, RelayBoxAndWindowSwitch) {
  live.SetRelayBox(true);
  Run(20);
  EXPECT_TRUE(device.ConsoleRelay());
  live.SetRelayBox(false);
  Run(20);
  EXPECT_FALSE(device.ConsoleRelay());
  live.SetRelayBox(true);
  ASSERT_TRUE(live.PressLearnButton());
  EXPECT_TRUE(live.Recording());
  live.ResetOnEditorEntry();
  EXPECT_FALSE(live.Recording());
  EXPECT_FALSE(live.RelayBox());
  EXPECT_EQ(live.LearnCaption(), "开始记录");
  Run(20);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"71", "70", "71", "70"}));
  EXPECT_FALSE(device.ConsoleRelay());
}

// Without the relay box on, the learn button only informs the user: no recording starts, and the
// editor, material and queue stay as they were.
TEST_F(Live, RecordingRefusedWithoutTheRelay) {
  console.activeEditor = ActiveEditor::kMaterial;
  EXPECT_FALSE(live.PressLearnButton());
  EXPECT_EQ(dialogs.informed, (std::vector<std::string>{"请先打开继电器！"}));
  EXPECT_FALSE(live.Recording());
  EXPECT_EQ(live.LearnCaption(), "开始记录");
  EXPECT_EQ(console.activeEditor, ActiveEditor::kMaterial);
  EXPECT_EQ(console.project.MaterialAt(2, 3).stepCount, 4);
  EXPECT_TRUE(console.link.Queue().empty());
}

// Starting a recording clears the material to no steps, selects step 1 and takes the editor off
// live output.
TEST_F(Live, RecordingRepliesBecomeSteps) {
  Material& m = console.project.MaterialAt(2, 3);
  m.channelUsed[8] = 0;
  live.SetRelayBox(true);
  ASSERT_TRUE(live.PressLearnButton());
  EXPECT_EQ(live.LearnCaption(), "停止记录");
  EXPECT_EQ(console.activeEditor, ActiveEditor::kNone);
  EXPECT_EQ(m.stepCount, 0);
  EXPECT_EQ(console.selection.step, 1);

  // Builds a reply whose data[i] is base + i for i ≥ 1, with data[0] left at 0, so each byte shows
  // its own position.
  const auto reply = [](std::size_t size, std::uint8_t base) {
    Reply r;
    r.code = 0x75;
    r.data.assign(size, 0);
    for (std::size_t i = 1; i < size; ++i) r.data[i] = static_cast<std::uint8_t>(base + i);
    return r;
  };
  // Only 518-byte replies with code 75 become steps; here those are the first, fourth and fifth.
  live.TakeRecordingReply(reply(518, 0));
  live.TakeRecordingReply(reply(517, 50));  // one byte short: ignored
  Reply other = reply(518, 60);
  other.code = 0x53;
  live.TakeRecordingReply(other);  // not a console frame
  live.TakeRecordingReply(reply(518, 100));
  live.TakeRecordingReply(reply(518, 150));
  EXPECT_EQ(m.stepCount, 3);
  EXPECT_EQ(m.StepTime(1), 2);
  EXPECT_EQ(m.StepTime(2), 1);
  EXPECT_EQ(m.StepTime(3), 1);
  // The data index equals the DMX address. Unit 1 channel 1 is address 1, so 0 + 1. Unit 2 channel
  // 1 is address 9, so 100 + 9. Unit 1 channel 7 gives 150 + 7.
  EXPECT_EQ(m.Value(1, 1, 1), 1);
  EXPECT_EQ(m.Value(2, 2, 1), 109);  // unit 2 at address 9
  EXPECT_EQ(m.Value(3, 1, 7), 157);
  EXPECT_EQ(m.Value(3, 1, 8), 0);  // channel not used
  EXPECT_EQ(console.selection.step, 3);

  // A second press stops recording, turns the relay off and gives output back to the editor.
  ASSERT_TRUE(live.PressLearnButton());  // stop
  EXPECT_FALSE(live.Recording());
  EXPECT_FALSE(live.RelayBox());
  EXPECT_EQ(console.activeEditor, ActiveEditor::kMaterial);
  live.TakeRecordingReply(reply(518, 0));  // after the stop: ignored
  EXPECT_EQ(m.stepCount, 3);

  // The whole recording is one undo step, and undo gives the material it replaced.
  EXPECT_EQ(console.history.UndoDescription(), "记录素材");
  // One undo restores the four-step material, with unit 2 channel 8 back at 19 + 8 = 27, and
  // leaves nothing further to undo.
  ASSERT_TRUE(console.history.Undo());
  EXPECT_FALSE(console.history.CanUndo());
  const Material& back = console.project.MaterialAt(2, 3);
  EXPECT_EQ(back.stepCount, 4);
  EXPECT_EQ(back.Value(4, 2, 8), 27);
}

TEST_F(Live, RecordingStopsAtStep350) {
  Material& m = console.project.MaterialAt(2, 3);
  live.SetRelayBox(true);
  ASSERT_TRUE(live.PressLearnButton());
  Reply r;
  r.code = 0x75;
  r.data.assign(518, 7);
  // 400 matching replies arrive, yet both the step count and the selected step stop at 350.
  for (int i = 0; i < 400; ++i) live.TakeRecordingReply(r);
  EXPECT_EQ(m.stepCount, 350);
  EXPECT_EQ(console.selection.step, 350);
}

// While recording, the passes take the simulated console's frames as steps instead of sending live
// frames, and three passes give three steps.
TEST_F(Live, RecordingPollsTheSimulatedConsole) {
  console.activeEditor = ActiveEditor::kMaterial;
  live.SetRelayBox(true);
  ASSERT_TRUE(live.PressLearnButton());
  Run(340);  // three 110 ms passes
  const Material& m = console.project.MaterialAt(2, 3);
  EXPECT_EQ(m.stepCount, 3);
  EXPECT_EQ(m.Value(1, 1, 1), 1);
  EXPECT_EQ(m.Value(2, 1, 1), 9);  // the simulated console moves by 8 a frame
  for (const std::string& c : Sent()) EXPECT_NE(c.substr(0, 2), "51") << "no live frame while recording";
}

}  // namespace
}  // namespace v860
