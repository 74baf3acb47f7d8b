#include "programs/program_demo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "programs/program_editor.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

constexpr std::array<bool, 12> kNoRelays{};

// Fixture 1: one unit at address 10 with 3 channels; program 4 with one step.
struct Demo : ::testing::Test {
  std::unique_ptr<Project> project = std::make_unique<Project>();
  ProgramDemo demo;

  void SetUp() override {
    Fixture& fx = project->fixtures[1];
    fx.channelCount = 3;
    fx.unitCount = 1;
    fx.unitAddress[1] = 10;
    project->programs[4].stepCount = 1;
    demo.Reset();
  }
  // Material m of fixture 1 driving channel 1 with the given (value, time) steps.
  Material& Steps(int m, std::vector<std::pair<int, int>> steps, int channel = 1) {
    Material& mat = project->MaterialAt(1, m);
    mat.stepCount = static_cast<int>(steps.size());
    mat.channelUsed[channel] = 1;
    for (int s = 1; s <= mat.stepCount; ++s) {
      mat.SetValue(s, 1, channel, static_cast<std::uint8_t>(steps[s - 1].first));
      mat.SetStepTime(s, static_cast<std::uint8_t>(steps[s - 1].second));
    }
    return mat;
  }
  int Level(bool beat = false, int position = 10) {
    return demo.Compute(*project, 4, 1, kNoRelays, beat)[static_cast<std::size_t>(position - 1)];
  }
  std::vector<int> Levels(int frames, int position = 10) {
    std::vector<int> out;
    for (int i = 0; i < frames; ++i) out.push_back(Level(false, position));
    return out;
  }
};

TEST_F(Demo, FadeZeroToHundredOverFourTicks) {
  Material& m = Steps(2, {{0, 4}, {100, 4}});
  m.SetFade(1, 1, 1, 1);
  project->programs[4].StepAt(1).materialSlot[1][1] = 2;
  EXPECT_EQ(Levels(9), (std::vector<int>{25, 50, 75, 100, 100, 100, 100, 100, 25}));
}

// A step that stores channel 3 alone must not put its value on channel 1.
TEST_F(Demo, StepStoringOnlyALaterChannelFillsThatChannel) {
  Material& m = Steps(2, {{100, 4}, {200, 4}}, 3);
  m.channelUsed[1] = m.channelUsed[2] = 1;
  m.SetFade(1, 1, 3, 1);
  project->programs[4].StepAt(1).materialSlot[1][1] = 2;
  for (int expected : {125, 150, 175, 200}) {
    const DemoFrame& frame = demo.Compute(*project, 4, 1, kNoRelays, false);
    EXPECT_EQ(frame[9], 0);
    EXPECT_EQ(frame[10], 0);
    EXPECT_EQ(frame[11], expected);
  }
}

TEST(FadedLevel, RoundedToATenthThenCut) {
  struct Case {
    int v, w, t, T, level;
  };
  const Case cases[] = {
      {0, 100, 1, 4, 25},  {0, 10, 1, 3, 3},        {0, 100, 2, 3, 66},  // 66.67 -> 66.7 -> 66
      {0, 74, 1, 25, 3},                                                 // 2.96 -> 3.0 -> 3
      {200, 0, 1, 4, 150}, {200, 126, 1, 25, 197},                       // 2.96 down
      {7, 7, 3, 4, 7},     {0, 255, 250, 250, 255}, {9, 200, 1, 0, 9},   // no time: no fade
  };
  for (const Case& c : cases) EXPECT_EQ(FadedLevel(c.v, c.w, c.t, c.T), c.level) << c.v << "->" << c.w;
  EXPECT_EQ(FadedLevel(0, 100, 8, 4), 100);  // a tick count past the step time: no overshoot

  // Against the rule with its two divisions, over every step time and change.
  for (int T = 1; T <= 255; ++T)
    for (const int t : {1, (T + 1) / 2, T})
      for (int change = 0; change <= 255; ++change) {
        const int tenths = (20 * change * t + T) / (2 * T);
        ASSERT_EQ(FadedLevel(0, change, t, T), tenths / 10) << change << " " << t << "/" << T;
        ASSERT_EQ(FadedLevel(255, 255 - change, t, T), 255 - tenths / 10) << change << " " << t << "/" << T;
      }
}

TEST_F(Demo, FadeOnAStepWithoutTimeIsNoFade) {
  Material& m = Steps(2, {{40, 0}, {200, 0}});
  m.SetFade(1, 1, 1, 1);
  m.SetFade(2, 1, 1, 1);
  project->programs[4].StepAt(1).materialSlot[1][1] = 2;
  // Each tick moves on (time 0 < 1 tick): the values themselves, never a faded one.
  EXPECT_EQ(Levels(4), (std::vector<int>{200, 40, 200, 40}));
}

TEST_F(Demo, MarkedStepHoldsUntilABeat) {
  for (const int callMode : {2, 3}) {
    SCOPED_TRACE(callMode);
    demo.Reset();
    Material& m = Steps(2, {{10, 1}, {20, 1}, {30, 1}});
    m.callMode = callMode;
    m.SetStepSeparator(2, 1);
    project->programs[4].StepAt(1).materialSlot[1][1] = 2;
    EXPECT_EQ(Levels(5), (std::vector<int>{10, 20, 20, 20, 20}));
    EXPECT_EQ(demo.StepCounter(1, 11), 2);
    EXPECT_EQ(Level(true), 30);
    EXPECT_EQ(Level(), 10);
  }
  // Call mode 4 is played twice a frame; while held it writes nothing.
  demo.Reset();
  project->MaterialAt(1, 2).callMode = 4;
  EXPECT_EQ(Levels(3), (std::vector<int>{20, 0, 0}));
  EXPECT_EQ(Level(true), 10);  // the beat moves both plays of the frame on
  EXPECT_EQ(Level(), 20);
  // Without the mark, or in another call mode, the step moves on by itself.
  Material& m = project->MaterialAt(1, 2);
  m.callMode = 1;
  demo.Reset();
  EXPECT_EQ(Levels(4), (std::vector<int>{10, 20, 30, 10}));
  m.callMode = 3;
  m.SetStepSeparator(2, 0);
  demo.Reset();
  EXPECT_EQ(Levels(4), (std::vector<int>{10, 20, 30, 10}));
}

TEST_F(Demo, CallModeFourIsPlayedTwiceAndOnTop) {
  Material& under = Steps(2, {{50, 100}});
  (void)under;
  Material& overlay = Steps(3, {{1, 1}, {2, 1}, {3, 1}, {4, 1}});
  overlay.callMode = 4;
  Program& p = project->programs[4];
  p.globalMaterialSlot[1][1] = 3;  // first in the first pass...
  p.StepAt(1).materialSlot[1][1] = 2;
  // ...but written last, after its second play in the same frame.
  EXPECT_EQ(Level(), 2);
  EXPECT_EQ(demo.StepCounter(1, 1), 2);
  EXPECT_EQ(Level(), 4);
}

TEST_F(Demo, ClimaxTriggersStayDark) {
  for (const int trigger : {4, 5}) {
    Material& m = Steps(2, {{99, 1}});
    m.triggerMode = trigger;
    project->programs[4].StepAt(1).materialSlot[1][3] = 2;
    EXPECT_EQ(Level(), 0) << trigger;
    EXPECT_EQ(demo.StepCounter(1, 13), 0);
  }
  project->MaterialAt(1, 2).triggerMode = 3;
  EXPECT_EQ(Level(), 99);
}

TEST_F(Demo, CountersBelongToTheSlot) {
  Steps(2, {{10, 1}, {20, 1}, {30, 1}});
  Steps(5, {{1, 1}, {2, 1}, {3, 1}});
  Program& p = project->programs[4];
  p.stepCount = 2;
  p.StepAt(1).materialSlot[1][2] = 2;
  p.StepAt(2).materialSlot[1][2] = 5;
  EXPECT_EQ(Levels(2), (std::vector<int>{10, 20}));
  // Step 2 of the program: material 5 in the same slot continues from step 2.
  EXPECT_EQ(demo.Compute(*project, 4, 2, kNoRelays, false)[9], 3);
  EXPECT_EQ(demo.StepCounter(1, 12), 3);
  // Global slots have slot ids 1..10 of their own.
  p.globalMaterialSlot[1][2] = 2;
  demo.Compute(*project, 4, 2, kNoRelays, false);
  EXPECT_EQ(demo.StepCounter(1, 2), 1);
  EXPECT_EQ(demo.StepCounter(1, 12), 1);
  demo.Reset();
  EXPECT_EQ(demo.StepCounter(1, 12), 0);
  EXPECT_EQ(demo.TickCounter(1, 12), 0);
}

TEST_F(Demo, UnitsChannelsAndRelays) {
  Fixture& fx = project->fixtures[1];
  fx.unitCount = 3;
  fx.unitAddress[2] = 0;    // not placed
  fx.unitAddress[3] = 511;  // its third channel would be relay 1
  Material& m = project->MaterialAt(1, 2);
  m.stepCount = 1;
  m.SetStepTime(1, 5);
  m.channelUsed[1] = 1;
  m.channelUsed[3] = 1;  // channel 2 is not driven
  for (int u = 1; u <= 3; ++u)
    for (int k = 1; k <= 3; ++k) m.SetValue(1, u, k, static_cast<std::uint8_t>(u * 10 + k));
  Program& p = project->programs[4];
  p.StepAt(1).materialSlot[1][1] = 2;
  p.StepAt(1).materialSlot[1][2] = 41;  // no such material
  std::array<bool, 12> relays{};
  relays[0] = relays[11] = true;
  const DemoFrame& frame = demo.Compute(*project, 4, 1, relays, false);
  EXPECT_EQ(frame[9], 11);
  EXPECT_EQ(frame[10], 0);
  EXPECT_EQ(frame[11], 13);
  EXPECT_EQ(frame[510], 31);
  EXPECT_EQ(frame[512], 255);  // relay 1 kept on, not the unit's channel 3
  EXPECT_EQ(frame[523], 255);  // relay 12
  for (std::size_t i = 513; i < 523; ++i) EXPECT_EQ(frame[i], 0) << i;
  for (std::size_t i = 524; i < 533; ++i) EXPECT_EQ(frame[i], 0) << i;

  const std::string command = DemoFrameCommand(frame);
  ASSERT_EQ(command.size(), 2u + 533u * 2u);
  EXPECT_EQ(command.substr(0, 2), "51");
  EXPECT_EQ(command.substr(2 + 9 * 2, 2), "0B");
  EXPECT_EQ(command.substr(2 + 512 * 2, 2), "FF");
}

// Payloads of the frames the link sends (after the 5 header bytes and the length).
struct RecordingTransport : Transport {
  void Write(const Bytes& frame) override { payloads.emplace_back(frame.begin() + 7, frame.end() - 2); }
  std::vector<Bytes> payloads;
};

// The demo as the console runs it: the 110 ms and 500 ms tiers, the editor's beats.
struct ConsoleDemo : ::testing::Test {
  test::TempFolder dir;
  FakeClock clock;
  ScriptedDialogs dialogs;
  std::unique_ptr<Console> console = std::make_unique<Console>(clock, dialogs, dir.path());
  ProgramEditor editor{*console};
  RecordingTransport wire;

  void SetUp() override {
    console->link.SetTransport(&wire);
    Project& p = console->project;
    p.fixtures[1].channelCount = 1;
    p.fixtures[1].unitCount = 1;
    p.fixtures[1].unitAddress[1] = 1;
    Material& m = p.MaterialAt(1, 1);
    m.stepCount = 2;
    m.channelUsed[1] = 1;
    m.SetValue(1, 1, 1, 77);
    m.SetStepTime(1, 1);
    m.SetValue(2, 1, 1, 88);
    m.SetStepTime(2, 200);
    m.callMode = 3;
    m.SetStepSeparator(1, 1);
    p.programs[3].stepCount = 2;
    p.programs[3].globalMaterialSlot[1][1] = 1;
  }
  // The demo frames sent in `ms` of console time, and the commands still queued.
  std::vector<Bytes> Run(std::int64_t ms) {
    wire.payloads.clear();
    for (std::int64_t t = 0; t < ms; t += 5) {
      clock.Advance(5);
      console->scheduler.Tick();
    }
    for (int i = 0; i < 4 && !console->link.Queue().empty(); ++i) {
      clock.Advance(10);
      console->link.Poll();
    }
    std::vector<Bytes> frames;
    for (const Bytes& p : wire.payloads)
      if (!p.empty() && p[0] == 0x51) frames.push_back(p);
    return frames;
  }
};

TEST_F(ConsoleDemo, FramesOnlyWhileTheEditorIsActiveAndTheDemoOn) {
  console->SetKeptOnRelay(2, true);
  editor.Load();
  EXPECT_TRUE(Run(1100).empty());  // not opened: active editor code 0
  editor.Open(3, u"");
  std::vector<Bytes> frames = Run(1100);
  EXPECT_GE(frames.size(), 9u);
  EXPECT_LE(frames.size(), 10u);
  for (const Bytes& f : frames) {
    ASSERT_EQ(f.size(), 534u);
    EXPECT_EQ(f[1], 77);
    EXPECT_EQ(f[513], 0);    // relay 1 (f[0] is the code)
    EXPECT_EQ(f[514], 255);  // relay 2 kept on
  }
  console->activeEditor = ActiveEditor::kMaterial;  // another editor took over
  EXPECT_TRUE(Run(1100).empty());

  // "程序演示" = 0: never a frame, not even on a beat; the beat still redraws the label.
  console->activeEditor = ActiveEditor::kProgram;
  console->SetSetting(kDemoSettingKey, "0");
  editor.Load();
  int redraws = 0;
  editor.view.backJump = [&] { ++redraws; };
  EXPECT_FALSE(editor.DemoTick());
  EXPECT_FALSE(editor.DemoBeat());
  editor.NextStep();
  EXPECT_EQ(redraws, 2);
  EXPECT_TRUE(Run(1100).empty());
}

TEST_F(ConsoleDemo, BassSimulationBeatsTwiceASecond) {
  editor.Load();
  editor.Open(3, u"");
  // Without the bass simulation the material holds on its marked step 1.
  for (const Bytes& f : Run(1000)) EXPECT_EQ(f[1], 77);
  editor.SetBassSimulation(true);
  int beats = 0;
  editor.view.backJump = [&] { ++beats; };
  const std::vector<Bytes> frames = Run(1000);
  EXPECT_EQ(beats, 2);
  EXPECT_EQ(frames.back()[1], 88);  // moved on to step 2
}

TEST_F(ConsoleDemo, NavigationAndSelectionSendABeat) {
  editor.Load();
  editor.Open(3, u"");
  // A newer demo frame replaces an unsent one, so each action is checked on an empty queue.
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"next step", [&] { editor.NextStep(); }},
      {"previous step", [&] { editor.PreviousStep(); }},
      {"go to step", [&] { editor.GoToStep(2); }},
      {"select", [&] { editor.SelectMaterials(false, {0}); }},
      {"sixth refused",
       [&] {
         editor.SelectMaterials(false, {0, 1, 2, 3, 4, 5});
       }},
  };
  for (const auto& [name, action] : actions) {
    console->link.ClearLink();
    action();
    EXPECT_EQ(console->link.Queue().size(), 1u) << name;
  }
}

}  // namespace
}  // namespace v860
