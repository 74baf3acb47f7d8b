#include "materials/material_editor.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/key_value.h"
#include "materials/live_side.h"
#include "support/offline_console.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

// A 12-channel fixture of 4 units at 1, 13, 25, 0 (unit 4 not placed), material 3 chosen.
struct Editor : ::testing::Test, test::OfflineConsole {
  MaterialEditor editor{*console};
  MaterialLiveSide live{editor};

  void SetUp() override {
    Fixture& fx = project.fixtures[2];
    fx.name = u"摇头";
    fx.channelCount = 12;
    fx.unitCount = 4;
    fx.unitAddress = {0, 1, 13, 25, 0};
    for (int c = 1; c <= 12; ++c) fx.channelDescription[c] = u"ch" + Utf16(std::to_string(c));
    console->selection.fixture = 2;
    console->selection.material = 3;
  }
  Material& m() { return project.MaterialAt(2, 3); }
  // Steps 1..n with time 10 + s and value s at channel 1 of unit 1; channels 1, 2 selected.
  void Steps(int n) {
    m().stepCount = n;
    m().channelUsed[1] = 1;
    m().channelUsed[2] = 1;
    for (int s = 1; s <= n; ++s) {
      m().SetStepTime(s, static_cast<std::uint8_t>(10 + s % 200));
      m().SetValue(s, 1, 1, static_cast<std::uint8_t>(s % 256));
    }
    editor.Enter();
  }
  std::vector<int> Column(int unit = 1, int channel = 1) {
    std::vector<int> v;
    for (int s = 1; s <= m().stepCount; ++s) v.push_back(m().Value(s, unit, channel));
    return v;
  }
};

TEST_F(Editor, EnteringNormalisesAndSetsTheEditorState) {
  m().triggerMode = 4;
  m().callMode = 12;  // out of range: becomes 0
  m().stepCount = 2;
  m().SetStepTime(1, 0);  // shown: becomes 10
  m().channelUsed[1] = 1;
  m().SetValue(2, 7, 3, 99);  // channel 3 not selected: its constant 0 reaches every step
  console->selection.unit = 5;
  editor.Enter();
  EXPECT_EQ(m().triggerMode, 4);
  EXPECT_EQ(m().callMode, 0);
  EXPECT_EQ(editor.EditedStep(), 1);
  EXPECT_EQ(editor.EditedUnit(), 1);
  EXPECT_EQ(m().StepTime(1), 10);
  EXPECT_EQ(m().Value(2, 7, 3), 0);
  EXPECT_EQ(console->activeEditor, ActiveEditor::kMaterial);
  EXPECT_EQ(editor.StepCountCaption(), "共2步");

  // An empty material loses its modes and shows step 0.
  m().stepCount = 0;
  m().triggerMode = 5;
  m().callMode = 3;
  editor.Enter();
  EXPECT_EQ(editor.EditedStep(), 0);
  EXPECT_EQ(m().triggerMode, 0);
  EXPECT_EQ(m().callMode, 0);
}

TEST_F(Editor, AddInsertAndDeleteStepArithmetic) {
  // Empty material, 加一步: step 1 with the last time.
  editor.Enter();
  editor.SetTime(37);
  EXPECT_TRUE(editor.AddStep(false));
  EXPECT_EQ(m().stepCount, 1);
  EXPECT_EQ(editor.EditedStep(), 1);
  EXPECT_EQ(m().StepTime(1), 37);

  // 3 steps, edited 1, 加一步: 1, new, old 2, old 3; moved steps keep time and separator.
  Steps(3);
  m().SetStepSeparator(2, 1);
  editor.SetTime(44);  // step 1 takes 44, and it is the last time
  editor.AddStep(false);
  EXPECT_EQ(m().stepCount, 4);
  EXPECT_EQ(editor.EditedStep(), 2);
  EXPECT_EQ(Column(), (std::vector<int>{1, 0, 2, 3}));
  EXPECT_EQ(m().StepTime(2), 44);
  EXPECT_EQ(m().StepTime(3), 12);
  EXPECT_EQ(m().StepSeparator(3), 1);
  EXPECT_EQ(m().StepSeparator(2), 0);

  // 复制并加一步 on step 3: the copy takes everything of step 3, time included.
  editor.ChooseStep(3);
  editor.AddStep(true);
  EXPECT_EQ(Column(), (std::vector<int>{1, 0, 2, 2, 3}));
  EXPECT_EQ(m().StepSeparator(4), 1);
  EXPECT_EQ(m().StepTime(4), 12);
  // Appending with copy copies the step before it.
  editor.ChooseStep(5);
  editor.AddStep(true);
  EXPECT_EQ(Column(), (std::vector<int>{1, 0, 2, 2, 3, 3}));

  // Steps 1..3 with separators 0, 0, 1: deleting step 2 leaves 0, 1.
  Steps(3);
  m().SetStepSeparator(3, 1);
  editor.ChooseStep(2);
  editor.DeleteStep();
  EXPECT_EQ(m().stepCount, 2);
  EXPECT_EQ(editor.EditedStep(), 2);
  EXPECT_EQ(m().StepSeparator(1), 0);
  EXPECT_EQ(m().StepSeparator(2), 1);
  EXPECT_EQ(Column(), (std::vector<int>{1, 3}));
  // Deleting the last step moves back; deleting the only step empties the material.
  editor.DeleteStep();
  EXPECT_EQ(m().stepCount, 1);
  EXPECT_EQ(editor.EditedStep(), 1);
  editor.DeleteStep();
  EXPECT_EQ(m().stepCount, 0);
  EXPECT_EQ(editor.EditedStep(), 0);
  EXPECT_FALSE(editor.DeleteStep());
}

TEST_F(Editor, TheStepLimit) {
  const struct {
    int steps;
    bool added;
  } cases[] = {{344, true}, {345, false}, {350, false}};
  for (const auto& c : cases) {
    dialogs.informed.clear();
    Steps(c.steps);
    EXPECT_EQ(editor.AddStep(false), c.added) << c.steps;
    EXPECT_EQ(m().stepCount, c.added ? c.steps + 1 : c.steps);
    if (!c.added) {
      EXPECT_EQ(dialogs.informed, std::vector<std::string>{"已经达到350步最大值"});
    }
  }
}

TEST_F(Editor, PasteSteps) {
  struct Case {
    int steps, copied, count, edited;
    int stepsAfter, countShown;
    std::vector<int> column;  // channel 1 of unit 1 after the paste
    bool refused;
  };
  const Case cases[] = {
      // Nothing copied yet: nothing pasted.
      {3, 0, 1, 2, 3, 1, {1, 2, 3}, true},
      // Copied 2, count 3, edited 3 of 4: grows to 5, steps 3..5 take the former 2..4.
      {4, 2, 3, 3, 5, 3, {1, 2, 2, 3, 4}, false},
      // Overlap backwards: the source is read before anything is written.
      {4, 3, 2, 2, 4, 2, {1, 3, 4, 4}, false},
      // The count is cut to the step count.
      {2, 1, 50, 2, 3, 2, {1, 1, 2}, false},
      // A target range past step 350 is refused.
      {350, 340, 20, 340, 350, 20, {}, true},
  };
  for (const Case& c : cases) {
    dialogs.informed.clear();
    Steps(c.steps);
    if (c.copied > 0) {
      editor.ChooseStep(c.copied);
      editor.CopyStep();
    }
    editor.ChooseStep(c.edited);
    editor.SetPasteCount(c.count);
    const Material before = m();
    EXPECT_EQ(editor.PasteSteps(), !c.refused);
    EXPECT_EQ(m().stepCount, c.stepsAfter);
    EXPECT_EQ(editor.PasteCount(), c.countShown);
    if (!c.column.empty()) {
      EXPECT_EQ(Column(), c.column) << c.steps << " " << c.copied;
    }
    if (c.refused) {
      EXPECT_TRUE(m() == before);
    }
    if (c.steps == 350) {
      EXPECT_EQ(dialogs.informed, std::vector<std::string>{"粘贴的步将超过350步最大值，没有粘贴！"});
    }
  }
}

TEST_F(Editor, StepTimes) {
  Steps(3);
  const struct {
    const char* typed;
    bool taken;
    int stored;
  } cases[] = {{"0", true, 10}, {"250", true, 250}, {"300", false, 250},
               {"7", true, 7},  {"x", false, 7},    {"", false, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(editor.TimeTyped(c.typed), c.taken) << c.typed;
    EXPECT_EQ(m().StepTime(1), c.stored) << c.typed;
  }
  EXPECT_EQ(editor.LastTime(), 7);
  editor.SetTime(400);
  EXPECT_EQ(m().StepTime(1), 250);

  // A: every step takes the box's number as it is, after a Yes.
  dialogs.answers = {false, true};
  EXPECT_FALSE(editor.TimeToAllSteps("0"));
  EXPECT_EQ(m().StepTime(2), 12);
  EXPECT_TRUE(editor.TimeToAllSteps("0"));
  EXPECT_EQ(dialogs.asked.back(), "是否把该时间覆盖到所有步？");
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(m().StepTime(s), 0);
  // Viewing a step whose time is 0 stores 10.
  editor.NextStep();
  EXPECT_EQ(m().StepTime(2), 10);
  EXPECT_EQ(m().StepTime(3), 0);

  editor.CopyTime("42");
  EXPECT_EQ(editor.TimeClipboard(), 42);

  dialogs.answers = {true};
  editor.SetSeparator(true);
  EXPECT_EQ(m().StepSeparator(2), 1);
  EXPECT_TRUE(editor.SeparatorToAllSteps(true));
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(m().StepSeparator(s), 1);
}

TEST_F(Editor, ModeInterlock) {
  Steps(1);
  struct Case {
    int trigger, call;  // before
    bool callClick;
    int option;
    int triggerAfter, callAfter;
  };
  const Case cases[] = {
      {4, 0, true, 2, 0, 2},   // call mode 2 forces trigger 0
      {4, 0, true, 0, 4, 0},   // call mode 0 keeps the trigger
      {0, 0, false, 6, 6, 0},  // trigger with call mode 0
      {0, 3, false, 5, 0, 3},  // trigger while call mode is not 0: 0 instead
  };
  for (const Case& c : cases) {
    m().triggerMode = c.trigger;
    m().callMode = c.call;
    if (c.callClick)
      editor.CallModeClicked(c.option);
    else
      editor.TriggerClicked(c.option);
    EXPECT_EQ(m().triggerMode, c.triggerAfter);
    EXPECT_EQ(m().callMode, c.callAfter);
  }
  m().callMode = 2;
  EXPECT_TRUE(editor.SeparatorBoxShown());
  EXPECT_FALSE(editor.TriggerEnabled(4));
  EXPECT_TRUE(editor.TriggerEnabled(0));
  m().callMode = 5;
  EXPECT_FALSE(editor.SeparatorBoxShown());
}

TEST_F(Editor, ConstantsOfChannelsNotSelected) {
  Steps(5);  // channels 1 and 2 selected
  // Typing 100 into box 3 sets channel 3 of every step and all 20 units.
  EXPECT_TRUE(editor.EnterValue(3, "100"));
  for (int s = 1; s <= 5; ++s)
    for (int u = 1; u <= 20; ++u) ASSERT_EQ(m().Value(s, u, 3), 100) << s << " " << u;
  // A selected channel keeps its own value per step.
  EXPECT_TRUE(editor.EnterValue(1, "77"));
  EXPECT_EQ(Column(), (std::vector<int>{77, 2, 3, 4, 5}));
  // Refused texts leave the model alone.
  for (const char* typed : {"256", "-1", "", "1a"}) EXPECT_FALSE(editor.EnterValue(1, typed)) << typed;
  EXPECT_EQ(m().Value(1, 1, 1), 77);
  // A channel unselected later takes the value its box shows, in every step, at the next entry.
  m().SetValue(1, 1, 2, 9);
  editor.SetChannelUsed(2, false);
  editor.EnterValue(1, "78");
  for (int s = 1; s <= 5; ++s) EXPECT_EQ(m().Value(s, 4, 2), 9);
  // A new entry into the editor drops the constants: channel 3 returns to 0.
  editor.Enter();
  EXPECT_EQ(m().Value(4, 20, 3), 0);
  EXPECT_EQ(editor.Constant(3), 0);
}

TEST_F(Editor, ConstantsStoreNothingForZeros) {
  // A sparse material: opening it and entering values must not make it dense.
  m().stepCount = 350;
  m().channelUsed[1] = 1;
  m().SetValue(200, 1, 1, 5);
  editor.Enter();
  editor.ChooseStep(200);
  editor.EnterValue(1, "6");
  std::size_t cells = 0;
  for (int s = 1; s <= 350; ++s)
    if (const MaterialStep* step = m().FindStep(s)) cells += step->StoredCells();
  EXPECT_LE(cells, 1u);
}

TEST_F(Editor, LinkedUnits) {
  struct Case {
    bool fullSync;
    int channel4Unit2, channel1Unit5;  // after typing 50 into channel 4 of unit 1
  };
  for (const Case c : {Case{false, 50, 0}, Case{true, 50, 33}}) {
    Steps(3);
    m().channelUsed[4] = 1;
    editor.SetFullSync(c.fullSync);
    EXPECT_EQ(ReadKeyValue(dir / "set.ini", "联动时完全同步"), c.fullSync ? "1" : "0");
    editor.EnterValue(1, "33");
    editor.RightClickUnit(2);
    editor.RightClickUnit(5);
    editor.RightClickUnit(1);  // the edited unit is never linked
    EXPECT_TRUE(editor.Linked(2));
    EXPECT_FALSE(editor.Linked(1));
    EXPECT_EQ(editor.UnitColour(1), kUnitEditedColour);
    EXPECT_EQ(editor.UnitColour(2), kUnitLinkedColour);
    EXPECT_EQ(editor.UnitColour(3), kUnitOtherColour);
    editor.EnterValue(4, "50");
    EXPECT_EQ(m().Value(1, 2, 4), c.channel4Unit2);
    EXPECT_EQ(m().Value(1, 5, 4), 50);
    EXPECT_EQ(m().Value(1, 5, 1), c.channel1Unit5);
    EXPECT_EQ(m().Value(2, 5, 4), 0);  // the edited step only
    EXPECT_EQ(m().Value(1, 3, 4), 0);
    // Fades follow the same way.
    editor.SetFade(4, true);
    EXPECT_EQ(m().Fade(1, 2, 4), 1);
    // Recording stops the links.
    editor.recording = true;
    editor.EnterValue(4, "60");
    EXPECT_EQ(m().Value(1, 2, 4), 50);
    editor.recording = false;
  }

  // 全选, then a click on unit 3 drops every link; 单数 / 双数.
  editor.LinkAll();
  for (int u = 2; u <= 20; ++u) EXPECT_TRUE(editor.Linked(u));
  EXPECT_EQ(editor.EditedUnit(), 1);
  editor.ClickUnit(3);
  for (int u = 1; u <= 20; ++u) EXPECT_FALSE(editor.Linked(u));
  EXPECT_EQ(editor.EditedUnit(), 3);
  editor.LinkOdd();
  EXPECT_EQ(editor.EditedUnit(), 1);
  EXPECT_TRUE(editor.Linked(19));
  EXPECT_FALSE(editor.Linked(2));
  editor.LinkEven();
  EXPECT_EQ(editor.EditedUnit(), 2);
  EXPECT_TRUE(editor.Linked(20));
  EXPECT_FALSE(editor.Linked(3));
}

TEST_F(Editor, ChannelRowsListAndUnitButtons) {
  Steps(1);
  for (int c = 1; c <= 40; ++c) EXPECT_EQ(editor.ChannelRowShown(c), c <= 12) << c;
  EXPECT_EQ(editor.ChannelListItem(12), u"12  ch12");
  EXPECT_TRUE(editor.ChannelChecked(1));
  EXPECT_FALSE(editor.ChannelChecked(3));
  EXPECT_EQ(editor.ChannelColour(1), kChannelSelectedColour);
  EXPECT_EQ(editor.ChannelColour(3), kChannelUnselectedColour);
  editor.SetChannelUsed(3, true);
  EXPECT_EQ(m().channelUsed[3], 1);
  EXPECT_FALSE(editor.SelectAllToggle());
  editor.SelectAllChannels();
  for (int c = 1; c <= 12; ++c) EXPECT_EQ(m().channelUsed[c], 1);
  EXPECT_EQ(m().channelUsed[13], 0);
  editor.SelectAllChannels();
  for (int c = 1; c <= 12; ++c) EXPECT_EQ(m().channelUsed[c], 0);
  editor.SelectAllChannels();
  editor.Leave();
  EXPECT_FALSE(editor.SelectAllToggle());

  // Unit 4 has address 0, 5 is beyond the unit count.
  EXPECT_TRUE(editor.UnitButtonShown(3));
  EXPECT_EQ(editor.UnitCaption(3), 25);
  EXPECT_FALSE(editor.UnitButtonShown(4));
  EXPECT_EQ(editor.UnitCaption(4), 0);
  EXPECT_FALSE(editor.UnitButtonShown(5));

  editor.SetLegacy20(true);
  EXPECT_EQ(editor.ChannelRows(), 20);
  EXPECT_FALSE(editor.ChannelRowShown(21));
}

// Ticked one by one before the first step is added, the channels stay ticked and shown so.
TEST_F(Editor, TicksOfAnEmptyMaterialStayAsSet) {
  editor.Enter();
  ASSERT_EQ(editor.StepCount(), 0);
  for (int c : {1, 2, 3}) editor.SetChannelUsed(c, true);
  editor.SetChannelUsed(2, false);
  for (int c = 1; c <= 12; ++c) {
    EXPECT_EQ(m().channelUsed[c], c == 1 || c == 3 ? 1 : 0) << c;
    EXPECT_EQ(editor.ChannelChecked(c), c == 1 || c == 3) << c;
  }
  EXPECT_EQ(editor.ChannelColour(3), kChannelSelectedColour);
  editor.AddStep(false);
  EXPECT_EQ(m().channelUsed[3], 1);
}

TEST_F(Editor, ValueAidsAndFadesToAllSteps) {
  Steps(3);
  editor.EnterValue(1, "0");
  EXPECT_EQ(editor.NudgedValue(1, -1), 0);
  editor.EnterValue(1, "255");
  EXPECT_EQ(editor.NudgedValue(1, 1), 255);
  EXPECT_EQ(editor.NudgedValue(1, -1), 254);
  editor.CopyValue(1);
  EXPECT_EQ(editor.ValueClipboard(), 255);

  // ↑255 reaches the shown rows only; 复制通道 / 粘贴通道.
  editor.EnterAllValues(255);
  EXPECT_EQ(m().Value(1, 1, 12), 255);
  EXPECT_EQ(m().Value(3, 7, 12), 255);  // not selected: every step and unit
  EXPECT_EQ(m().Value(1, 1, 13), 0);
  editor.CopyChannels();
  editor.EnterAllValues(0);
  EXPECT_EQ(m().Value(1, 1, 2), 0);
  editor.PasteChannels();
  EXPECT_EQ(m().Value(1, 1, 2), 255);

  // A on fade box 7: every step, all 20 units, also those above the unit count.
  dialogs.answers = {true};
  EXPECT_TRUE(editor.FadeToAllSteps(7, true));
  EXPECT_EQ(dialogs.asked.back(), "是否覆盖到所有步？");
  for (int s = 1; s <= 3; ++s)
    for (int u = 1; u <= 20; ++u) ASSERT_EQ(m().Fade(s, u, 7), 1);
}

TEST_F(Editor, DeleteMaterialAndBlink) {
  Steps(3);
  m().name = u"素材";
  dialogs.answers = {false, true};
  EXPECT_FALSE(editor.DeleteMaterial());
  EXPECT_EQ(m().stepCount, 3);
  EXPECT_TRUE(editor.DeleteMaterial());
  EXPECT_EQ(dialogs.asked.back(), "要删除素材吗？");
  EXPECT_EQ(m().stepCount, 0);
  EXPECT_EQ(editor.EditedStep(), 0);
  EXPECT_TRUE(m().name.empty());
  EXPECT_EQ(m().Value(1, 1, 1), 0);

  // Empty: the label alternates; with steps it stays normal.
  const auto first = editor.Blink(), second = editor.Blink();
  EXPECT_NE(first, second);
  EXPECT_TRUE(first == kEmptyBlinkColour || second == kEmptyBlinkColour);
  editor.AddStep(false);
  EXPECT_FALSE(editor.Blink().has_value());
  EXPECT_FALSE(editor.Blink().has_value());
}

TEST_F(Editor, RemarksAndThePresetsOnFirstStart) {
  editor.LoadSettings();
  const auto ini = dir / "set.ini";
  EXPECT_EQ(ReadKeyValue(ini, "快速通道备注"), "1");
  const auto& builtIn = BuiltInRemarkPresets();
  for (int i = 1; i <= kRemarkPresets; ++i) {
    EXPECT_EQ(ReadKeyValue(ini, "通道备注" + std::to_string(i)), builtIn[i]) << i;
    EXPECT_EQ(editor.RemarkPreset(i), Utf16(builtIn[i]));
  }
  EXPECT_EQ(editor.RemarkPreset(1), u"X");
  EXPECT_EQ(editor.RemarkPreset(27), u"光圈");
  EXPECT_TRUE(editor.RemarkPreset(36).empty());
  // The next start reads what set.ini holds.
  WriteKeyValue(ini, "通道备注2", "倾斜");
  MaterialEditor again(*console);
  again.LoadSettings();
  EXPECT_EQ(again.RemarkPreset(2), u"倾斜");

  Steps(1);
  EXPECT_EQ(editor.FocusRemark(5), u"ch5");
  editor.SetRemark(u"频闪");
  EXPECT_EQ(project.fixtures[2].channelDescription[5], u"频闪");
  editor.ChooseRemarkPreset(13);
  EXPECT_EQ(project.fixtures[2].channelDescription[5], u"R");
}

TEST_F(Editor, FilesThroughTheDialogs) {
  Steps(2);
  m().name = u"闪";
  dialogs.files = {(dir / "a").string()};
  ASSERT_TRUE(editor.SaveFile());
  ASSERT_TRUE(std::filesystem::exists(dir / "a.sc10"));
  const Material saved = m();

  // A refused file tells why and changes nothing.
  dir.Write("bad.sc10", std::string("\x17\x03\x31", 3));
  m().SetValue(1, 1, 1, 200);
  const Material before = m();
  dialogs.files = {(dir / "bad.sc10").string()};
  EXPECT_FALSE(editor.OpenFile(false));
  EXPECT_EQ(dialogs.informed.back(), "文件版本不符！！！");
  EXPECT_TRUE(m() == before);

  // 打开老文件 and 打开 choose the mode even when the dialog is cancelled.
  dialogs.files = {std::nullopt, std::nullopt};
  EXPECT_FALSE(editor.OpenFile(true));
  EXPECT_TRUE(editor.Legacy20());
  EXPECT_FALSE(editor.OpenFile(false));
  EXPECT_FALSE(editor.Legacy20());
  EXPECT_TRUE(editor.ReadFile(dir / "a.sc10"));
  EXPECT_TRUE(m() == saved);

  // A name over 255 characters is refused on saving.
  m().name = Text(256, u'名');
  dialogs.files = {(dir / "b").string()};
  EXPECT_FALSE(editor.SaveFile());
  EXPECT_EQ(dialogs.informed.back(), "素材名称有256个字符，超过255个字符，不能保存！");
  EXPECT_FALSE(std::filesystem::exists(dir / "b.sc10"));
}

// The writes of the XY pad and the colour picker: value entry for several boxes at once.
TEST_F(Editor, SeveralValuesAtOnceFollowLinksAndConstants) {
  Steps(3);  // channels 1 and 2 selected, 3.. not
  editor.ChooseStep(2);
  editor.RightClickUnit(3);  // unit 3 linked
  EXPECT_TRUE(editor.SetValues({{1, 40}, {3, 90}, {13, 7}, {2, 300}}, "XY"));
  EXPECT_EQ(m().Value(2, 1, 1), 40);
  EXPECT_EQ(m().Value(2, 3, 1), 40);                                     // the linked unit follows
  EXPECT_EQ(m().Value(1, 1, 1), 1);                                      // other steps keep their own values
  EXPECT_EQ(m().Value(2, 1, 2), 0);                                      // out of range: skipped
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(m().Value(s, 20, 3), 90) << s;  // a constant
  EXPECT_EQ(m().Value(2, 1, 13), 0);                                     // no row 13 on a 12-channel fixture
  EXPECT_FALSE(editor.SetValues({{13, 7}, {0, 1}}, "XY"));

  // 播放 keeps the constants; entering again drops them; the return puts them back.
  editor.SaveConstants();
  editor.Enter();
  EXPECT_EQ(m().Value(3, 5, 3), 0);
  editor.ReturnFromDemo();
  EXPECT_EQ(m().Value(3, 5, 3), 90);
  EXPECT_EQ(editor.Constant(3), 90);
}

TEST_F(Editor, WheelNumbersStayWithinTheirBoxes) {
  using Live = MaterialLiveSide;
  Steps(1);
  struct Case {
    int target;
    int stored;
    bool up;
    std::optional<int> number;
  };
  const Case cases[] = {
      {1, 255, true, std::nullopt},  {1, 255, false, 254}, {1, 0, false, std::nullopt},    {1, 0, true, 1},
      {100, 1, false, std::nullopt}, {100, 1, true, 2},    {100, 250, true, std::nullopt}, {100, 250, false, 249},
      {13, 0, true, std::nullopt},  // no row 13: the wheel does nothing
  };
  for (const Case& c : cases) {
    live.SetWheelTarget(c.target);
    if (c.target == Live::kTimeBox)
      editor.SetTime(c.stored);
    else if (c.target <= 12)
      editor.EnterValue(c.target, std::to_string(c.stored));
    EXPECT_EQ(live.WheelTarget(), c.target);
    EXPECT_EQ(live.WheelNumber(c.up), c.number) << c.target << " " << c.stored << " " << c.up;
  }
  live.SetWheelTarget(41);  // not a box: the target stays
  EXPECT_EQ(live.WheelTarget(), 13);

  // A notch stores its number as a key does: the typed entry ends and a new one begins,
  // so a refused text afterwards restores the wheel's number, not the value before it.
  live.SetWheelTarget(2);
  editor.EnterValue(2, 40);
  editor.BeginValueEntry(2);
  EXPECT_EQ(live.TurnWheel(true), 2);
  EXPECT_EQ(m().Value(1, 1, 2), 41);
  EXPECT_FALSE(editor.FinishValueEntry(2, "4x"));
  EXPECT_EQ(m().Value(1, 1, 2), 41);
  live.SetWheelTarget(Live::kTimeBox);
  editor.SetTime(250);
  EXPECT_EQ(live.TurnWheel(true), 0);  // at the end: nothing changes
  EXPECT_EQ(live.TurnWheel(false), Live::kTimeBox);
  EXPECT_EQ(m().StepTime(1), 249);
}

TEST_F(Editor, PadAndPickerChannelsComeFromTheShownRemarks) {
  Fixture& fx = project.fixtures[2];
  struct Case {
    std::vector<std::pair<int, const char16_t*>> remarks;
    int x, y;
  };
  const Case cases[] = {
      {{{3, u"x"}, {5, u"Y"}}, 3, 5},
      {{{3, u"X"}, {4, u"x"}, {5, u"y"}}, 4, 5},  // the last one counts
      {{{3, u"x"}}, 3, 0},
      {{{3, u"x"}, {13, u"y"}}, 3, 0},  // row 13 is not shown on 12 channels
      {{{3, u" x"}, {5, u"y"}}, 0, 5},
  };
  for (const Case& c : cases) {
    for (int ch = 1; ch <= 40; ++ch) fx.channelDescription[ch].clear();
    for (const auto& [ch, text] : c.remarks) fx.channelDescription[ch] = text;
    const XyChannels got = live.XyPadChannels();
    EXPECT_EQ(got.x, c.x);
    EXPECT_EQ(got.y, c.y);
  }
  for (int ch = 1; ch <= 40; ++ch) fx.channelDescription[ch].clear();
  for (int ch = 1; ch <= 6; ++ch) fx.channelDescription[ch] = Text(1, u"RGB"[(ch - 1) % 3]);
  fx.channelDescription[11] = u"r";  // a group that no B closes writes nothing
  EXPECT_EQ(live.ColourPickWrites({255, 128, 0}),
            (std::vector<std::pair<int, int>>{{1, 255}, {2, 128}, {3, 0}, {4, 255}, {5, 128}, {6, 0}}));
}

TEST_F(Editor, PadAndPickerStoreIntoTheirChannels) {
  Steps(1);
  Fixture& fx = project.fixtures[2];
  for (int ch = 1; ch <= 40; ++ch) fx.channelDescription[ch].clear();
  EXPECT_TRUE(live.DragXyPad(10, 20).empty());  // no x and y remarks: nothing to move
  fx.channelDescription[4] = u"X";
  fx.channelDescription[7] = u"y";
  fx.channelDescription[8] = u"xy";
  for (int ch : {4, 7}) EXPECT_TRUE(live.MovesXyPad(ch)) << ch;
  for (int ch : {1, 8, 0, 41}) EXPECT_FALSE(live.MovesXyPad(ch)) << ch;
  EXPECT_EQ(live.DragXyPad(10, 20), (std::vector<std::pair<int, int>>{{4, 10}, {7, 20}}));
  EXPECT_EQ(m().Value(1, 1, 4), 10);
  EXPECT_EQ(m().Value(1, 1, 7), 20);

  for (int ch = 1; ch <= 3; ++ch) fx.channelDescription[ch] = Text(1, u"RGB"[ch - 1]);
  EXPECT_EQ(live.PickColour({9, 8, 7}), (std::vector<std::pair<int, int>>{{1, 9}, {2, 8}, {3, 7}}));
  EXPECT_EQ(m().Value(1, 1, 3), 7);
}

TEST(BoxKeys, EachKeyOfTheNumberBoxes) {
  struct Case {
    char32_t typed;
    BoxKey value, time;
  };
  const Case cases[] = {
      {U'7', BoxKey::kPass, BoxKey::kPass},     {U'0', BoxKey::kPass, BoxKey::kPass},
      {13, BoxKey::kPass, BoxKey::kPass},       {0, BoxKey::kPass, BoxKey::kPass},  // Enter, keys typing none
      {1, BoxKey::kPass, BoxKey::kPass},                                            // Ctrl+A
      {8, BoxKey::kDrop, BoxKey::kDrop},                                            // Backspace
      {U'x', BoxKey::kDrop, BoxKey::kDrop},     {U' ', BoxKey::kDrop, BoxKey::kDrop},
      {U'数', BoxKey::kDrop, BoxKey::kDrop},    {U'c', BoxKey::kCopy, BoxKey::kCopy},
      {U'C', BoxKey::kCopy, BoxKey::kCopy},     {3, BoxKey::kCopy, BoxKey::kCopy},     // Ctrl+C
      {U'v', BoxKey::kPaste, BoxKey::kPaste},   {22, BoxKey::kPaste, BoxKey::kPaste},  // Ctrl+V
      {U'-', BoxKey::kDown, BoxKey::kDrop},     {U'+', BoxKey::kUp, BoxKey::kDrop},
      {U'=', BoxKey::kUp, BoxKey::kDrop},       {U'a', BoxKey::kDrop, BoxKey::kAllSteps},
      {U'A', BoxKey::kDrop, BoxKey::kAllSteps},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueBoxKey(c.typed), c.value) << static_cast<std::uint32_t>(c.typed);
    EXPECT_EQ(TimeBoxKey(c.typed), c.time) << static_cast<std::uint32_t>(c.typed);
  }
  EXPECT_EQ(StepKey(U','), -1);
  EXPECT_EQ(StepKey(U'.'), 1);
  EXPECT_EQ(StepKey(U'a'), 0);
  EXPECT_TRUE(AllStepsKey(U'a'));
  EXPECT_TRUE(AllStepsKey(U'A'));
  EXPECT_FALSE(AllStepsKey(1));
}

TEST_F(Editor, WholeValuesFromKeysReplaceTheTypedEntry) {
  Steps(2);
  // Typed "1", "12", then "-": 11 is stored and a new entry begins with it.
  editor.BeginValueEntry(1);
  editor.EnterValue(1, "1");
  editor.EnterValue(1, "12");
  EXPECT_TRUE(editor.ReplaceValueEntry(1, editor.NudgedValue(1, -1)));
  EXPECT_EQ(m().Value(1, 1, 1), 11);
  // A refused text now goes back to 11, the value the new entry began with.
  EXPECT_FALSE(editor.FinishValueEntry(1, "999"));
  EXPECT_EQ(m().Value(1, 1, 1), 11);
  EXPECT_FALSE(editor.ReplaceValueEntry(41, 5));  // no such box

  // The time clipboard: a number the box refuses stores nothing.
  editor.BeginTimeEntry();
  EXPECT_TRUE(editor.ReplaceTimeEntry(0));
  EXPECT_EQ(m().StepTime(1), 10);  // 0 shows as 10
  EXPECT_FALSE(editor.ReplaceTimeEntry(255));
  EXPECT_EQ(m().StepTime(1), 10);
  EXPECT_FALSE(editor.FinishTimeEntry("255"));
  EXPECT_EQ(m().StepTime(1), 10);

  // The redraw for a unit makes it the edited one; a number no unit has keeps it.
  editor.RedrawUnit(3);
  EXPECT_EQ(editor.EditedUnit(), 3);
  editor.RedrawUnit(21);
  EXPECT_EQ(editor.EditedUnit(), 3);
}

}  // namespace
}  // namespace v860
