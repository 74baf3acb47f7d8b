// The DMX512 demo and the raw test window's model against the simulated controller.
#include "device/dmx_demo.h"

#include <gtest/gtest.h>

#include "app/user_dialogs.h"
#include "device/device_test.h"
#include "sim/device_model.h"
#include "sim/in_process.h"
#include "support/simulated_console.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

// Binds a DmxDemo to the simulated console and gives material 1:2 two steps of 2 and 3 ticks on a
// three-unit fixture.
struct Demo : ::testing::Test, test::SimulatedConsole {
  using SimulatedConsole::Run;

  Demo() : demo(console) {
    // Fixture 1: unit 1 at 5, unit 2 at 0 (not played), unit 3 at 20; 3 channels.
    Fixture& f = console.project.fixtures[1];
    f.channelCount = 3;
    f.unitCount = 3;
    f.unitAddress = {0, 5, 0, 20};
    Material& m = console.project.MaterialAt(1, 2);
    m.stepCount = 2;
    m.SetStepTime(1, 2);
    m.SetStepTime(2, 3);
    // SetValue takes step, unit, channel and value: unit 1 channel 1 is 7 then 9, unit 3 channel 3
    // is 200 on step 1, and the 99 lands on unit 2, which is never played.
    m.SetValue(1, 1, 1, 7);
    m.SetValue(2, 1, 1, 9);
    m.SetValue(1, 3, 3, 200);
    m.SetValue(2, 2, 2, 99);
    console.selection = {1, 2, 1, 1};
  }

  DmxDemo demo;
};

TEST_F(Demo, StepAndTimeTextsOverFiveTicks) {
  demo.Start();
  std::vector<std::string> steps, times;
  for (int i = 0; i < 5; ++i) {
    demo.Advance();
    steps.push_back(demo.StepText());
    times.push_back(demo.TimeText());
  }
  // Start takes up tick 1 of step 1, so the first Advance shows tick 2 of 2; after step 2's three
  // ticks the demo wraps back to step 1.
  EXPECT_EQ(steps, (std::vector<std::string>{"1/2", "2/2", "2/2", "2/2", "1/2"}));
  EXPECT_EQ(times, (std::vector<std::string>{"2/2", "1/3", "2/3", "3/3", "1/2"}));
}

TEST_F(Demo, SkipMovesToTheNextStepOnTheNextTick) {
  demo.Start();
  demo.Advance();
  demo.Advance();  // step 2, tick 1
  // Skipping on the last step wraps to step 1, and the step starts over at tick 1.
  demo.SkipToNextStep();
  demo.Advance();
  EXPECT_EQ(demo.StepText(), "1/2");
  EXPECT_EQ(demo.TimeText(), "1/2");
}

TEST_F(Demo, TextAndFrameOfATick) {
  console.keptOnRelays[0] = true;
  demo.Start();
  demo.Advance();
  EXPECT_EQ(demo.ValuesText(), "[1]   007---000---000---\n\n[3]   000---000---200---\n\n");
  // Frame index = address + channel - 2: unit 1 at 5, channel 1 gives 4; unit 3 at 20, channel 3
  // gives 21.
  EXPECT_EQ(demo.Frame()[4], 7);  // unit 1 at 5
  EXPECT_EQ(demo.Frame()[21], 200);
  // Index 512 lies past the 512 DMX channels and carries relay 1.
  EXPECT_EQ(demo.Frame()[512], 255);  // relay 1 kept on
  int nonZero = 0;
  for (std::uint8_t b : demo.Frame()) nonZero += b != 0;
  EXPECT_EQ(nonZero, 3);  // unit 2 at address 0 sends nothing
}

// With fades on, each tick's level moves from the step's value toward the next step's value.
TEST_F(Demo, FadeTowardTheNextStep) {
  Material& m = console.project.MaterialAt(1, 2);
  m.SetStepTime(1, 4);
  m.SetValue(1, 1, 1, 0);
  m.SetValue(2, 1, 1, 100);
  m.SetFade(1, 1, 1, 1);
  m.SetFade(2, 1, 1, 1);  // last step fades back toward step 1
  m.SetValue(1, 1, 1, 0);
  demo.Start();
  std::vector<int> levels;
  for (int i = 0; i < 6; ++i) {
    demo.Advance();
    levels.push_back(demo.Frame()[4]);
  }
  // Ticks 2, 3, 4 of step 1 (T = 4), then ticks 1, 2, 3 of step 2 (T = 3, 100 -> 0).
  EXPECT_EQ(levels, (std::vector<int>{50, 75, 100, 67, 34, 0}));
  struct Case {
    int v, w, t, T, level;
  } cases[] = {{0, 100, 1, 4, 25}, {0, 10, 1, 3, 3}, {0, 1, 19, 20, 1}, {0, 1, 18, 20, 0},
               {100, 0, 1, 3, 67}, {5, 9, 2, 0, 5},  {9, 9, 1, 4, 9}};
  // The cases cover the edges: T = 0 keeps the start value, equal ends hold, and going from 0 to 1
  // reaches 1 at tick 19 of 20 but not at tick 18.
  for (const Case& c : cases) EXPECT_EQ(FadedLevel(c.v, c.w, c.t, c.T), c.level) << c.v << "->" << c.w << " t" << c.t;
}

TEST_F(Demo, RunsOnlyWithCodeTwoAndStopHandsBack) {
  demo.Install();
  Run(300);
  // Install alone sends nothing; only Start begins sending frames.
  EXPECT_TRUE(device.Commands().empty());
  demo.Start();
  Run(230);
  EXPECT_EQ(device.Commands().size(), 2u);
  // Two ticks in 230 ms of run time, the second already sending step 2's value.
  EXPECT_EQ(device.Universe()[4], 9);  // the second tick plays step 2
  demo.Stop();
  EXPECT_EQ(console.activeEditor, ActiveEditor::kMaterial);
  Run(300);
  // After Stop no further frames are sent.
  EXPECT_EQ(device.Commands().size(), 2u);
}

TEST_F(Demo, TestWindowSendsTypedDataAndListsItsReplies) {
  DeviceTest test(console);
  test.Install();
  console.activeEditor = ActiveEditor::kMaterial;
  test.Open();
  // Opening the test window clears the active editor.
  EXPECT_EQ(console.activeEditor, ActiveEditor::kNone);
  EXPECT_TRUE(test.Send("01 02"));
  // "0G" is not hex and is refused before anything is sent.
  EXPECT_FALSE(test.Send("0G"));
  Run(40);
  EXPECT_EQ(device.Commands(), (std::vector<std::string>{"F1", "510102"}));
  EXPECT_EQ(test.shown, "0002\n");  // the simulated controller in test mode answers 53
  Reply r;
  r.code = 0x58;
  r.data = {0xAB, 0x01};
  test.TakeReply(r);
  r.code = 0x59;
  test.TakeReply(r);
  // The 0x58 reply adds its data as a line, while the 0x59 reply leaves the list as it was.
  EXPECT_EQ(test.shown, "0002\nAB01\n");
  test.Close();
  Run(40);
  EXPECT_EQ(device.Commands().back(), "CC");
  // Closing sends two more commands, the last of them CC.
  EXPECT_EQ(device.Commands().size(), 4u);
}

}  // namespace
}  // namespace v860
