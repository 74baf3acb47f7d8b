/*
 * Exercises ProgramEditor over an offline console: adding, copying, deleting and pasting steps,
 * the 250-step limit, run-time entry, material selection and fixture buttons, opening programs,
 * blinking, settings keys and the free text helpers. The Editor fixture gives fixtures 2 and 3
 * channels and one unit each. Build marks every step of program 7 with its own number, so Markers
 * and RunTimes show where each step went after an operation. Table tests reset program 7 before
 * every case and reopen it through OpenAt, because the editor keeps its current step and last run
 * time between calls.
 */
#include "programs/program_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/numbers.h"
#include "support/offline_console.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

// The OfflineConsole base is constructed before this member, so the editor is bound to the console
// the base already holds.
struct Editor : ::testing::Test, test::OfflineConsole {
  ProgramEditor editor{*console};

  void SetUp() override {
    // Fixture 1 is left without channels or units, so opening a program lands on fixture 2, the
    // first fixture with both. Fixture 3 is the second fixture that the tests switch to.
    for (int f : {2, 3}) {
      project.fixtures[f].name = f == 2 ? u"帕灯" : u"摇头";
      project.fixtures[f].channelCount = 4;
      project.fixtures[f].unitCount = 1;
      project.fixtures[f].unitAddress[1] = f * 10;
    }
  }
  Program& program(int p = 7) { return project.programs[p]; }
  // Steps 1..n of program 7, each marked: run time 10 + s, material s in fixture 2 slot 1.
  void Build(int n) {
    // Example: Build(3) gives run times 11, 12, 13, marks 1, 2, 3 and back counts 1, 2, 3. A step
    // that shows mark 0 and run time 7 in a case is therefore a fresh blank step.
    Program& p = program();
    p.stepCount = n;
    for (int s = 1; s <= n; ++s) {
      p.SetRunTime(s, static_cast<std::uint8_t>(10 + s));
      p.SetStepMaterialSlot(s, 2, 1, static_cast<std::uint8_t>(s));
      // s % 10 keeps the back count below 10, so step 10 would get 0.
      p.SetBackCount(s, static_cast<std::uint8_t>(s % 10));
    }
  }
  std::vector<int> Markers() {
    std::vector<int> m;
    // Only steps up to stepCount are read, so data left past the end of the program after a delete
    // never shows.
    for (int s = 1; s <= program().stepCount; ++s) m.push_back(program().StepMaterialSlot(s, 2, 1));
    return m;
  }
  std::vector<int> RunTimes() {
    std::vector<int> t;
    for (int s = 1; s <= program().stepCount; ++s) t.push_back(program().RunTime(s));
    return t;
  }
  // A lastRunTime of 0 leaves the editor with no run time chosen yet, so a new step takes 3.0 s
  // (30).
  void OpenAt(int steps, int current, int lastRunTime) {
    Build(steps);
    editor.Open(7, u"不带低音 - 程序7");
    if (lastRunTime) {
      editor.ChooseRunTime(lastRunTime);
      program().SetRunTime(1, 11);  // choosing stored it in step 1: put the mark back
    }
    // Starting from step 1, each NextStep moves one step on; a current of 1 means no moves.
    for (int s = 1; s < current; ++s) editor.NextStep();
  }
};

TEST_F(Editor, StepArithmetic) {
  struct Case {
    const char* what;
    int steps, current, lastRunTime;
    std::function<void(ProgramEditor&)> op;
    std::vector<int> markers, runTimes;
    int current_after;
  };
  const auto add = [](ProgramEditor& e) { e.AddStep(false); };
  const auto copy = [](ProgramEditor& e) { e.AddStep(true); };
  const auto remove = [](ProgramEditor& e) { e.DeleteStep(); };
  // Worked case: five steps, current 2, last run time 7. Add puts a blank step after step 2 with
  // run time 7 and moves to it, so current becomes 3. Copy at the same place repeats step 2, run
  // time 12 included, but copying the last step uses the last chosen run time, 7, not 15. Deleting
  // keeps the same position unless the deleted step was the last one, and deleting the only step
  // leaves current at 0.
  const Case cases[] = {
      {"add to an empty program, no run time chosen yet", 0, 1, 0, add, {0}, {30}, 1},
      {"add to an empty program", 0, 1, 12, add, {0}, {12}, 1},
      {"insert inside", 5, 2, 7, add, {1, 2, 0, 3, 4, 5}, {11, 12, 7, 13, 14, 15}, 3},
      {"copy inside takes the current run time", 5, 2, 7, copy, {1, 2, 2, 3, 4, 5}, {11, 12, 12, 13, 14, 15}, 3},
      {"append", 5, 5, 7, add, {1, 2, 3, 4, 5, 0}, {11, 12, 13, 14, 15, 7}, 6},
      {"copy at the end takes the last run time", 5, 5, 7, copy, {1, 2, 3, 4, 5, 5}, {11, 12, 13, 14, 15, 7}, 6},
      {"delete inside", 5, 2, 7, remove, {1, 3, 4, 5}, {11, 13, 14, 15}, 2},
      {"delete the last", 5, 5, 7, remove, {1, 2, 3, 4}, {11, 12, 13, 14}, 4},
      {"delete the only step", 1, 1, 7, remove, {}, {}, 0},
      {"delete on an empty program", 0, 1, 7, remove, {}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset, steps and global materials from an earlier case would carry into the
    // next one.
    project.programs[7] = Program{};
    OpenAt(c.steps, c.current, c.lastRunTime);
    // Set before the operation, so the check afterwards can tell whether the operation cleared the
    // program's global materials.
    program().globalMaterialSlot[4][2] = 9;
    c.op(editor);
    EXPECT_EQ(Markers(), c.markers);
    EXPECT_EQ(RunTimes(), c.runTimes);
    EXPECT_EQ(editor.CurrentStep(), c.current_after);
    // Only emptying the program clears its global materials.
    EXPECT_EQ(program().globalMaterialSlot[4][2], c.steps == 1 ? 0 : 9);
  }
}

TEST_F(Editor, CopiedStepsCarryEveryField) {
  OpenAt(3, 2, 0);
  program().SetRepeatCount(2, 40);
  // Fixture 20, slot 10 is the last slot, so the comparison also covers the far end of the step
  // record, along with the repeat count.
  program().SetStepMaterialSlot(2, 20, 10, 33);
  editor.AddStep(true);
  const ProgramStep* copied = program().FindStep(3);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(*copied, *program().FindStep(2));
  // The editor is now on the copy, step 3, which carries step 2's back count of 2 rather than the
  // 3 that Build gave the old step 3.
  EXPECT_EQ(editor.BackCount(), 2);
}

TEST_F(Editor, StepLimitRefusesAndChangesNothing) {
  OpenAt(250, 1, 0);
  const Program before = program();
  // Both plain and copying adds are refused at 250 steps, and each refusal shows its own message.
  EXPECT_FALSE(editor.AddStep(false));
  EXPECT_FALSE(editor.AddStep(true));
  EXPECT_EQ(dialogs.informed, (std::vector<std::string>{"已经达到250步最大值", "已经达到250步最大值"}));
  EXPECT_EQ(program(), before);
}

TEST_F(Editor, Paste) {
  struct Case {
    const char* what;
    int steps, source, current, count;
    std::optional<int> written;
    std::vector<int> markers;
    bool refused;
  };
  // In the first case, steps 2..4 are copied and pasted at step 4, so steps 4..6 become 2, 3, 4
  // and the program grows to six steps. Step 6 gets the old step 4 because the whole run is read
  // before any step is written. In the second case, a count of 50 is cut down to the three steps
  // that exist.
  const Case cases[] = {
      {"overlapping run, read before written", 5, 2, 4, 3, 3, {1, 2, 3, 2, 3, 4}, false},
      {"count above the step count", 3, 1, 2, 50, 3, {1, 1, 2, 3}, false},
      {"inside the program", 6, 5, 1, 2, 2, {5, 6, 3, 4, 5, 6}, false},
      {"source past the step count", 3, 4, 1, 1, std::nullopt, {1, 2, 3}, false},
      {"nothing copied", 3, 0, 1, 2, std::nullopt, {1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project.programs[7] = Program{};
    // Enough steps are built for the source to exist when Copy runs. The step count is cut back
    // afterwards, which is how a source past the end arises.
    OpenAt(std::max(c.steps, c.source), c.source == 0 ? 1 : c.source, 0);
    if (c.source != 0) editor.Copy();
    program().stepCount = c.steps;
    editor.GoToStep(c.current);
    EXPECT_EQ(editor.Paste(c.count), c.written);
    EXPECT_EQ(Markers(), c.markers);
    // Pasting never moves the current step.
    EXPECT_EQ(editor.CurrentStep(), c.current);
  }
  EXPECT_TRUE(dialogs.informed.empty());
}

TEST_F(Editor, PastePastStep250IsRefused) {
  OpenAt(250, 1, 0);
  editor.Copy();
  editor.GoToStep(250);
  const Program before = program();
  EXPECT_EQ(editor.Paste(1), 1);  // step 250 itself is fine
  // Two steps starting at 250 would reach step 251, so this paste is refused as a whole and only
  // the first paste's change remains.
  EXPECT_EQ(editor.Paste(2), std::nullopt);
  EXPECT_EQ(dialogs.informed, std::vector<std::string>{"已经达到250步最大值"});
  Program expected = before;
  expected.StepAt(250) = *before.FindStep(1);
  EXPECT_EQ(program(), expected);
}

TEST_F(Editor, DeleteProgramAsksFirst) {
  OpenAt(4, 3, 0);
  program().globalMaterialSlot[2][1] = 5;
  // The first confirmation is answered No and leaves the program alone; the second is answered Yes
  // and clears its steps and global materials.
  dialogs.answers = {false, true};
  EXPECT_FALSE(editor.DeleteProgram());
  EXPECT_EQ(program().stepCount, 4);
  EXPECT_TRUE(editor.DeleteProgram());
  EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"要删除程序吗？", "要删除程序吗？"}));
  EXPECT_EQ(program().stepCount, 0);
  EXPECT_EQ(program().globalMaterialSlot[2][1], 0);
  EXPECT_EQ(editor.StepBoxText(), "0");
  EXPECT_EQ(StepCountText(program().stepCount), "共0步");
}

TEST_F(Editor, RunTimeRules) {
  OpenAt(3, 2, 0);
  EXPECT_EQ(editor.LastRunTime(), 0);
  editor.ChooseRunTime(45);
  EXPECT_EQ(program().RunTime(2), 45);
  EXPECT_EQ(editor.LastRunTime(), 45);
  // Typed text is stored only when it is a whole number from 0 to 250. Empty, mixed, negative or
  // larger text returns false and leaves the step's run time as it was.
  const std::pair<const char*, bool> typed[] = {{"0", true},   {"250", true}, {"251", false}, {"", false},
                                                {"1a", false}, {"-1", false}, {"7", true}};
  for (const auto& [text, stored] : typed) {
    SCOPED_TRACE(text);
    const int before = program().RunTime(2);
    EXPECT_EQ(editor.TypeRunTime(text), stored);
    if (!stored) {
      EXPECT_EQ(program().RunTime(2), before);
    }
  }
  EXPECT_EQ(program().RunTime(2), 7);
  EXPECT_EQ(editor.LastRunTime(), 7);

  // "A": asked; No changes nothing, Yes writes every step; text that is no run time is ignored.
  dialogs.answers = {false, true};
  EXPECT_FALSE(editor.RunTimeToAllSteps("99"));
  EXPECT_EQ(RunTimes(), (std::vector<int>{11, 7, 13}));
  EXPECT_TRUE(editor.RunTimeToAllSteps("99"));
  EXPECT_EQ(RunTimes(), (std::vector<int>{99, 99, 99}));
  // Text that is no run time returns false before anything is asked, which the asked count of two
  // confirms.
  EXPECT_FALSE(editor.RunTimeToAllSteps(""));
  EXPECT_FALSE(editor.RunTimeToAllSteps("300"));
  EXPECT_EQ(dialogs.asked.size(), 2u);

  // An unset run time is shown, and stored, as 3.0 s.
  program().SetRunTime(3, 0);
  // Moving onto step 3 is what writes the 30 into it.
  editor.NextStep();
  EXPECT_EQ(program().RunTime(3), 30);
  // Values are tenths of a second: 30 becomes 3.0 s and 1 becomes 0.1 s.
  const std::pair<int, const char*> seconds[] = {{30, "3.0秒"}, {1, "0.1秒"}, {250, "25.0秒"}, {5, "0.5秒"}};
  for (const auto& [tenths, text] : seconds) EXPECT_EQ(TenthsSeconds(tenths), text);
}

TEST(BackJumpText, Table) {
  struct Case {
    int step, back, repeat;
    const char* text;
  };
  // The target is step − back + 1, never below 1: step 5 with back count 3 gives 3, and back count
  // 7 gives 1. A zero step, back count or repeat count gives no text, while any positive repeat
  // count, even 90, shows it.
  const Case cases[] = {
      {5, 3, 1, "第\r\n3\r\n步"},
      {5, 7, 1, "第\r\n1\r\n步"},
      {5, 5, 2, "第\r\n1\r\n步"},
      {5, 4, 90, "第\r\n2\r\n步"},
      {5, 3, 0, ""},
      {5, 0, 3, ""},
      {0, 3, 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BackJumpText(c.step, c.back, c.repeat), c.text) << c.step << "/" << c.back;
}

TEST(ProgramMaterialLine, FramedOnlyWithSteps) {
  Material m;
  m.name = u"X";
  // The number is padded to two digits. The name is framed only when the material has steps, and
  // an unnamed material leaves just the number.
  EXPECT_EQ(ProgramMaterialLine(3, m), u"03 - X");
  m.stepCount = 1;
  EXPECT_EQ(ProgramMaterialLine(3, m), u"03 - < X >");
  EXPECT_EQ(ProgramMaterialLine(40, Material{}), u"40 - ");
}

TEST_F(Editor, MaterialSelectionAndFixtureButtons) {
  OpenAt(2, 2, 0);
  ASSERT_EQ(editor.CurrentFixture(), 2);
  EXPECT_EQ(editor.MaterialLines().size(), 40u);

  // Five rows go into slots 1..5 in list order; a sixth is refused and nothing changes.
  EXPECT_TRUE(editor.SelectMaterials(false, {0, 4, 9, 10, 39}));
  EXPECT_EQ(editor.SelectedRows(false), (std::vector<int>{0, 4, 9, 10, 39}));
  // Rows are zero-based and slots hold row + 1, so row 39 is stored in slot 5 as 40.
  EXPECT_EQ(program().StepMaterialSlot(2, 2, 5), 40);
  EXPECT_FALSE(editor.SelectMaterials(false, {0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(dialogs.informed, std::vector<std::string>{"选择超过5个"});
  EXPECT_EQ(editor.SelectedRows(false), (std::vector<int>{0, 4, 9, 10, 39}));
  EXPECT_TRUE(editor.SelectMaterials(true, {7}));
  // Global selection is written the same way: row 7 is material 8 in global slot 1, and an empty
  // selection clears it.
  EXPECT_EQ(program().globalMaterialSlot[2][1], 8);
  EXPECT_TRUE(editor.SelectMaterials(true, {}));
  EXPECT_EQ(program().globalMaterialSlot[2][1], 0);
  EXPECT_TRUE(editor.SelectMaterials(true, {1, 2}));

  // The button counts the five step materials and two global ones chosen above, and is bold and
  // coloured as the selected fixture.
  ProgramFixtureButton b = editor.FixtureButton(2);
  EXPECT_TRUE(b.shown);
  EXPECT_EQ(b.caption, u"帕灯");
  EXPECT_EQ(b.stepMaterials, 5);
  EXPECT_EQ(b.globalMaterials, 2);
  EXPECT_TRUE(b.bold);
  EXPECT_EQ(b.stepColour, kStepMaterialsColour);
  EXPECT_EQ(b.globalColour, kGlobalMaterialsColour);
  EXPECT_EQ(b.fixtureColour, kFixtureSelectedColour);

  b = editor.FixtureButton(3);
  EXPECT_TRUE(b.shown);
  EXPECT_FALSE(b.bold);
  EXPECT_EQ(b.stepColour, std::nullopt);
  EXPECT_EQ(b.globalColour, std::nullopt);
  EXPECT_EQ(b.fixtureColour, std::nullopt);
  // Fixture 4 has no channels, so its button is hidden and has no caption.
  EXPECT_FALSE(editor.FixtureButton(4).shown);
  EXPECT_TRUE(editor.FixtureButton(4).caption.empty());

  // Another step has its own step materials; global ones stay.
  editor.PreviousStep();
  EXPECT_EQ(editor.FixtureButton(2).stepMaterials, 1);  // the mark of step 1
  EXPECT_EQ(editor.FixtureButton(2).globalMaterials, 2);
  editor.SelectFixture(3);
  EXPECT_EQ(editor.FixtureButton(3).fixtureColour, kFixtureSelectedColour);
  EXPECT_EQ(editor.FixtureButton(2).fixtureColour, std::nullopt);
}

TEST_F(Editor, OpeningAProgram) {
  // The bass-step box belongs to programs 1..50.
  for (const auto& [p, shown] : std::vector<std::pair<int, bool>>{{1, true}, {50, true}, {51, false}, {151, false}}) {
    editor.Open(p, u"x");
    EXPECT_EQ(editor.BassStepShown(), shown) << p;
  }
  // Program 201 is refused, and the editor stays on the program opened before it, 151.
  EXPECT_FALSE(editor.Open(201, u"x"));
  EXPECT_EQ(editor.CurrentProgram(), 151);

  // First fixture with units and channels; kept between openings while it has channels.
  project.fixtures[1].channelCount = 3;  // channels but no units: never chosen
  // Cleared first, so the next lines show that Open itself makes the program editor active.
  console->activeEditor = ActiveEditor::kNone;
  EXPECT_TRUE(editor.Open(9, u"不带低音 - 9"));
  EXPECT_EQ(console->activeEditor, ActiveEditor::kProgram);
  EXPECT_EQ(editor.CurrentFixture(), 2);
  editor.SelectFixture(1);
  editor.Open(9, u"y");
  EXPECT_EQ(editor.CurrentFixture(), 1);  // chosen by the installer, and it has channels
  // Once it has no channels, fixture 1 is dropped in favour of the first fixture with units and
  // channels.
  project.fixtures[1].channelCount = 0;
  editor.Open(9, u"y");
  EXPECT_EQ(editor.CurrentFixture(), 2);
  editor.SelectFixture(3);
  editor.Open(9, u"z");
  EXPECT_EQ(editor.CurrentFixture(), 3);
  EXPECT_EQ(editor.Description(), u"z");

  // An empty program's slots 1..5 are cleared (steps 1..100); others stay.
  Program& p = program(9);
  p.globalMaterialSlot[5][5] = 3;
  p.globalMaterialSlot[5][6] = 3;
  p.SetStepMaterialSlot(100, 5, 1, 4);
  p.SetStepMaterialSlot(101, 5, 1, 4);
  editor.Open(9, u"z");
  EXPECT_EQ(p.globalMaterialSlot[5][5], 0);
  EXPECT_EQ(p.globalMaterialSlot[5][6], 3);
  EXPECT_EQ(p.StepMaterialSlot(100, 5, 1), 0);
  EXPECT_EQ(p.StepMaterialSlot(101, 5, 1), 4);
  // An empty program reports step 1 as current but shows 0 in the step box.
  EXPECT_EQ(editor.CurrentStep(), 1);
  EXPECT_EQ(editor.StepBoxText(), "0");

  // A program with steps opens on step 1, never left empty.
  Build(3);
  editor.Open(7, u"z");
  EXPECT_EQ(editor.CurrentStep(), 1);
  EXPECT_EQ(editor.StepBoxText(), "1");
}

TEST_F(Editor, BlinkOnlyWhileEmpty) {
  // While the program has no steps, each Blink call alternates between the colour and none; one
  // added step stops the blinking.
  editor.Open(7, u"");
  EXPECT_EQ(editor.Blink(), kEmptyBlinkColour);
  EXPECT_EQ(editor.Blink(), std::nullopt);
  EXPECT_EQ(editor.Blink(), kEmptyBlinkColour);
  editor.AddStep(false);
  EXPECT_EQ(editor.Blink(), std::nullopt);
  EXPECT_EQ(editor.Blink(), std::nullopt);
}

TEST_F(Editor, SettingsKeys) {
  struct Case {
    const char* demo;  // nullptr: no key
    bool enabled;
    const char* written;
  };
  // A missing demo key counts as enabled and is written as "1". Only "0" disables it; any other
  // text, empty included, is rewritten as "1".
  const Case cases[] = {{nullptr, true, "1"}, {"0", false, "0"}, {"1", true, "1"}, {"2", true, "1"}, {"", true, "1"}};
  for (const Case& c : cases) {
    // Removing the settings file gives each case a start with no keys at all.
    std::filesystem::remove(console->SettingsFile());
    if (c.demo) console->SetSetting(kDemoSettingKey, c.demo);
    editor.Load();
    EXPECT_EQ(editor.DemoEnabled(), c.enabled) << (c.demo ? c.demo : "none");
    EXPECT_EQ(console->Setting(kDemoSettingKey), c.written);
  }
  // Only "1" turns the bass simulation on; any other text leaves it off.
  const std::pair<const char*, bool> bass[] = {{"1", true}, {"0", false}, {"x", false}, {"", false}};
  for (const auto& [text, on] : bass) {
    console->SetSetting(kBassSimulationKey, text);
    editor.Load();
    EXPECT_EQ(editor.BassSimulation(), on) << text;
  }
  editor.SetBassSimulation(true);
  EXPECT_EQ(console->Setting(kBassSimulationKey), "1");
  editor.SetBassSimulation(false);
  EXPECT_EQ(console->Setting(kBassSimulationKey), "0");
}

TEST_F(Editor, BackCountRepeatCountAndBassStep) {
  // The setters write to the current step, which is step 5 here; with back count 3 the label
  // points at step 3.
  OpenAt(6, 5, 0);
  editor.SetBackCount(3);
  editor.SetRepeatCount(90);
  EXPECT_EQ(program().BackCount(5), 3);
  EXPECT_EQ(program().RepeatCount(5), 90);
  EXPECT_EQ(editor.BackJumpLabel(), "第\r\n3\r\n步");
  editor.SetBassStep(true);
  EXPECT_EQ(program().bassStep, 1);
  editor.SetBassStep(false);
  EXPECT_EQ(program().bassStep, 0);
}

// The lists offer only legal counts: a position past a list's end stores nothing.
TEST_F(Editor, CountsAreChosenFromTheirLists) {
  OpenAt(6, 5, 0);
  // Both counts start at 0 so the first case's effect is visible. Cases run in order, so a refused
  // position expects whatever value the previous case left.
  program().SetBackCount(5, 0);
  program().SetRepeatCount(5, 0);
  struct Case {
    void (ProgramEditor::*choose)(int);
    int index;
    int backCount, repeatCount;  // stored afterwards
  };
  // Repeat positions 0..20 store their own number, and positions 21..27 store 30..90 in tens.
  // Repeat positions 28 and -1, and back position 11, store nothing.
  const Case cases[] = {
      {&ProgramEditor::ChooseRepeatCount, 20, 0, 20},  // the last single step
      {&ProgramEditor::ChooseRepeatCount, 21, 0, 30},  // then tens
      {&ProgramEditor::ChooseRepeatCount, 27, 0, 90},
      {&ProgramEditor::ChooseRepeatCount, 28, 0, 90},  // past the end
      {&ProgramEditor::ChooseRepeatCount, -1, 0, 90},
      {&ProgramEditor::ChooseBackCount, 10, 10, 90},
      {&ProgramEditor::ChooseBackCount, 11, 10, 90},
      {&ProgramEditor::ChooseBackCount, 0, 0, 90},
  };
  for (const Case& c : cases) {
    (editor.*c.choose)(c.index);
    EXPECT_EQ(program().BackCount(5), c.backCount) << c.index;
    EXPECT_EQ(program().RepeatCount(5), c.repeatCount) << c.index;
  }
}

TEST(RunTimeKeys, EachCharacterHasOneMeaning) {
  // Digits, 0 and control code 3 pass through to the box, and Enter finishes the entry. a or A
  // asks to write every step, and everything else, Backspace included, is dropped.
  const std::pair<char32_t, RunTimeKey> cases[] = {
      {U'0', RunTimeKey::kPass},        {U'9', RunTimeKey::kPass},
      {0, RunTimeKey::kPass},           // arrows, Tab, Delete
      {3, RunTimeKey::kPass},           // Ctrl+C
      {U'\r', RunTimeKey::kFinishEntry}, {U'a', RunTimeKey::kToAllSteps},
      {U'A', RunTimeKey::kToAllSteps},  {8, RunTimeKey::kDrop},  // Backspace
      {U' ', RunTimeKey::kDrop},        {U'-', RunTimeKey::kDrop},
      {U'b', RunTimeKey::kDrop},        {U'时', RunTimeKey::kDrop},
  };
  for (const auto& [typed, action] : cases)
    EXPECT_EQ(RunTimeKeyAction(typed), action) << static_cast<std::uint32_t>(typed);
}

TEST_F(Editor, ProjectReplacedKeepsTheStepInside) {
  // From step 5, a replaced project with fewer steps moves the current step into range. An empty
  // program falls back to step 1 with 0 in the box.
  OpenAt(6, 5, 0);
  project.programs[7].stepCount = 2;
  editor.ProjectReplaced();
  EXPECT_EQ(editor.CurrentStep(), 2);
  project.programs[7].stepCount = 0;
  editor.ProjectReplaced();
  EXPECT_EQ(editor.CurrentStep(), 1);
  EXPECT_EQ(editor.StepBoxText(), "0");
}

}  // namespace
}  // namespace v860
