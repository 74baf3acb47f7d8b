#include "history/history.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "app/atomic_file.h"
#include "app/console.h"
#include "fixtures/fixture_editor.h"
#include "fixtures/fixture_file.h"
#include "materials/material_editor.h"
#include "materials/material_file.h"
#include "programs/program_editor.h"
#include "programs/program_file.h"
#include "project/image_writer.h"
#include "project/project_files.h"
#include "scenes/scene_editor.h"
#include "settings/settings_editor.h"
#include "support/offline_console.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

Bytes ImageOf(const Project& project) {
  Project copy = project;  // the writer fills items and address lists in
  const WriteResult result = WriteImage(copy, ImageStamp{u"C:\\v860", {2024, 1, 2, 3, 4, 5}});
  EXPECT_TRUE(result.ok()) << result.field;
  return result.image;
}

std::uint64_t Fingerprint(const Bytes& image) {
  std::uint64_t h = 1469598103934665603ull;
  for (const std::uint8_t b : image) h = (h ^ b) * 1099511628211ull;
  return h;
}

std::string PathText(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// A console with every editor, on a fake clock; questions are answered Yes.
struct Editors : ::testing::Test, test::OfflineConsole {
  History& history = console->history;
  FixtureEditor fixtures{*console};
  MaterialEditor materials{*console};
  ProgramEditor programs{*console};
  SceneEditor scenes{*console};
  SettingsEditor settings{*console};

  void SetUp() override { dialogs.defaultAnswer = true; }

  // Fixture 2: 6 channels, 3 units; material 1 with `steps` steps on channels 1..3.
  void SmallMaterial(int steps) {
    Fixture& fx = project.fixtures[2];
    fx.name = u"摇头";
    fx.channelCount = 6;
    fx.unitCount = 3;
    fx.unitAddress = {0, 1, 7, 13};
    Material& m = project.MaterialAt(2, 1);
    m.stepCount = steps;
    for (int c = 1; c <= 3; ++c) m.channelUsed[c] = 1;
    for (int s = 1; s <= steps; ++s) {
      m.SetStepTime(s, 10);
      m.SetValue(s, 1, 1, static_cast<std::uint8_t>(s));
    }
    console->selection = {2, 1, 1, 1};
  }
};

// A project with defined fixtures, materials, programs and scenes, some of them not yet
// normalised (zero step times, modes out of range) as files from older versions hold them.
void RandomProject(Project& p, std::mt19937& rng) {
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int f = 1; f <= 3; ++f) {
    Fixture& fx = p.fixtures[f];
    fx.name = u"灯" + Utf16(std::to_string(f));
    fx.channelCount = pick(2, 10);
    fx.unitCount = pick(1, 4);
    for (int u = 1; u <= fx.unitCount; ++u) fx.unitAddress[u] = pick(1, 480);
    for (int c = 1; c <= fx.channelCount; ++c) fx.channelDescription[c] = u"c" + Utf16(std::to_string(c));
    for (int m = 1; m <= 4; ++m) {
      Material& mat = p.MaterialAt(f, m);
      mat.name = u"素材" + Utf16(std::to_string(m));
      mat.stepCount = pick(0, 6);
      mat.triggerMode = pick(0, 12);
      mat.callMode = pick(0, 12);
      for (int c = 1; c <= fx.channelCount; ++c) mat.channelUsed[c] = static_cast<std::int16_t>(pick(0, 1));
      for (int s = 1; s <= mat.stepCount; ++s) {
        mat.SetStepTime(s, static_cast<std::uint8_t>(pick(0, 3) == 0 ? 0 : pick(1, 250)));
        for (int u = 1; u <= fx.unitCount; ++u)
          for (int c = 1; c <= fx.channelCount; ++c) mat.SetValue(s, u, c, static_cast<std::uint8_t>(pick(0, 255)));
      }
    }
  }
  for (int i = 1; i <= 4; ++i) {
    Program& prog = p.programs[i];
    prog.stepCount = pick(0, 5);
    for (int s = 1; s <= prog.stepCount; ++s) {
      prog.SetRunTime(s, static_cast<std::uint8_t>(pick(0, 1) ? 0 : pick(1, 250)));
      prog.SetStepMaterialSlot(s, pick(1, 3), 1, static_cast<std::uint8_t>(pick(1, 4)));
    }
  }
  for (int s = 1; s <= 4; ++s) {
    p.scenes[s].noBassPrograms[1] = pick(0, 60);  // above 50: cleared when the scene is shown
    p.scenes[s].voiceControlDuration = pick(0, 1) * 30;
  }
  p.settings.fastBeatEnterLevel = pick(0, 255);
}

// Random editor operations, as the windows call them.
struct Operations {
  Editors& e;
  std::mt19937& rng;
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  std::string number(int max) { return pick(0, 9) == 0 ? "x" : std::to_string(pick(0, max)); }

  void Run() {
    Console& c = *e.console;
    switch (pick(0, 5)) {
      case 0: {  // the material editor on a material of fixture 1..3
        if (pick(0, 3) == 0) {
          c.selection.fixture = pick(1, 3);
          c.selection.material = pick(1, 4);
          e.materials.Enter();
          return;
        }
        if (c.selection.fixture < 1 || c.selection.material < 1) return;
        const int ch = std::max(1, c.project.fixtures[c.selection.fixture].channelCount);
        switch (pick(0, 17)) {
          case 0:
            e.materials.EnterValue(pick(1, ch), number(255));
            break;
          case 1:
            e.materials.TimeTyped(number(250));
            break;
          case 2:
            e.materials.AddStep(pick(0, 1) == 1);
            break;
          case 3:
            e.materials.DeleteStep();
            break;
          case 4:
            e.materials.ChooseStep(pick(1, 6));
            break;
          case 5:
            e.materials.NextStep();
            break;
          case 6:
            e.materials.ClickUnit(pick(1, 4));
            break;
          case 7:
            e.materials.RightClickUnit(pick(1, 4));
            break;
          case 8:
            e.materials.SetChannelUsed(pick(1, ch), pick(0, 1) == 1);
            break;
          case 9:
            e.materials.SetFade(pick(1, ch), pick(0, 1) == 1);
            break;
          case 10:
            e.materials.CopyStep();
            e.materials.SetPasteCount(pick(1, 3));
            e.materials.PasteSteps();
            break;
          case 11:
            if (pick(0, 1) == 0)
              e.materials.TriggerClicked(pick(0, 7));
            else
              e.materials.CallModeClicked(pick(0, 4));
            break;
          case 12:
            e.materials.SetName(u"名" + Utf16(std::to_string(pick(0, 99))));
            break;
          case 13:
            e.materials.FocusRemark(pick(1, ch));
            e.materials.ChooseRemarkPreset(pick(1, 36));
            break;
          case 14:
            e.materials.EnterAllValues(pick(0, 1) * 255);
            break;
          case 15:
            e.materials.TimeToAllSteps(number(250));
            break;
          case 16:
            e.materials.FadeToAllSteps(pick(1, ch), pick(0, 1) == 1);
            break;
          default:
            if (pick(0, 4) == 0) e.materials.DeleteMaterial();
            break;
        }
        return;
      }
      case 1:  // the fixture editor
        c.selection.fixture = pick(1, 4);
        switch (pick(0, 7)) {
          case 0:
            e.fixtures.SetName(u"F" + Utf16(std::to_string(pick(0, 9))));
            break;
          case 1:
            e.fixtures.SetChannelCount(pick(0, 12));
            break;
          case 2:
            e.fixtures.SetUnitCount(pick(0, 4));
            break;
          case 3:
            e.fixtures.SetAddress(pick(1, 4), number(513));
            break;
          case 4:
            e.fixtures.SetDescription(pick(1, 12), u"d" + Utf16(std::to_string(pick(0, 9))));
            break;
          case 5:
            e.fixtures.DeleteChosenMaterials({pick(1, 4), pick(1, 4)});
            break;
          case 6:
            e.fixtures.DefineChannels();
            break;
          default:
            if (pick(0, 5) == 0) e.fixtures.DeleteFixture();
            break;
        }
        return;
      case 2:  // the program editor
        if (pick(0, 4) == 0) return void(e.programs.Open(pick(1, 4), u""));
        switch (pick(0, 10)) {
          case 0:
            e.programs.AddStep(pick(0, 1) == 1);
            break;
          case 1:
            e.programs.DeleteStep();
            break;
          case 2:
            e.programs.TypeRunTime(number(250));
            break;
          case 3:
            e.programs.SetBackCount(pick(0, 10));
            break;
          case 4:
            e.programs.SetRepeatCount(pick(0, 10));
            break;
          case 5:
            e.programs.SelectMaterials(pick(0, 1) == 1, {pick(0, 3), pick(4, 8)});
            break;
          case 6:
            e.programs.SelectFixture(pick(1, 3));
            break;
          case 7:
            e.programs.Copy();
            e.programs.Paste(pick(1, 3));
            break;
          case 8:
            e.programs.NextStep();
            break;
          case 9:
            e.programs.SetBassStep(pick(0, 1) == 1);
            break;
          default:
            e.programs.GoToStep(pick(1, 5));
            break;
        }
        return;
      case 3:  // the scene editor
        if (e.scenes.CurrentScene() < 1) return e.scenes.Enter();
        if (pick(0, 3) == 0) return e.scenes.SelectScene(pick(1, 5));
        switch (pick(0, 6)) {
          case 0:
            e.scenes.ChooseProgram(pick(1, 151));
            break;
          case 1:
            e.scenes.SetRelay(pick(1, 10), pick(0, 1) == 1);
            break;
          case 2:
            e.scenes.SetDimmer(pick(1, 2), pick(0, 9));
            break;
          case 3:
            e.scenes.SetMicEffect(pick(1, 6), pick(0, 1) == 1);
            break;
          case 4:
            e.scenes.SetVoiceDuration(pick(1, 90));
            break;
          case 5:
            e.scenes.SetStepMode(pick(0, 2));
            break;
          default:
            e.scenes.SetDmxControl(pick(0, 1) == 1);
            break;
        }
        return;
      case 4:  // the room settings
        if (pick(0, 3) == 0) return e.settings.Enter();
        switch (pick(0, 5)) {
          case 0:
            e.settings.SetMicShakeTime(pick(0, 250));
            break;
          case 1:
            e.settings.SetPowerOnScene(pick(0, 41));
            break;
          case 2:
            e.settings.SetFastBeatEnterLevel(number(255));
            break;
          case 3:
            e.settings.SetInfraredText(pick(1, 14), "1A 2B 3C " + std::to_string(pick(10, 99)));
            break;
          case 4:
            e.settings.SelectWallPanel(pick(1, 13));
            e.settings.SetWallPanelVod(pick(0, 30));
            break;
          default:
            e.settings.SetFastBeatEnabled(pick(0, 1) == 1);
            break;
        }
        return;
      default:  // time passes: repeated entries merge only within the pause
        e.clock.Advance(pick(0, 2500));
        return;
    }
  }
};

class RandomEditing : public Editors, public ::testing::WithParamInterface<unsigned> {};

// Each operation is one editor call, as one click or entry. The image is noted whenever
// the count of steps changes, so that every undo and redo on the way is checked, not only
// the two ends: a change that misses its record shows up in the step it belongs to.
TEST_P(RandomEditing, EveryUndoAndRedoGivesTheImageOfItsPlace) {
  std::mt19937 rng(GetParam());
  RandomProject(project, rng);
  const Project start = project;
  const Bytes startImage = ImageOf(project);
  std::vector<std::uint64_t> at{Fingerprint(startImage)};  // image at each count of steps
  Operations ops{*this, rng};
  for (int i = 0; i < 500; ++i) {
    ops.Run();
    // Showing a record before the first step normalises it; the first step keeps that too.
    if (history.UndoCount() == 0) continue;
    at.resize(history.UndoCount() + 1, 0);
    at[history.UndoCount()] = Fingerprint(ImageOf(project));
  }
  ASSERT_LT(history.StepCount(), history.limits().steps);
  ASSERT_GT(history.StepCount(), 20u);
  const Project end = project;
  const Bytes endImage = ImageOf(project);

  while (history.Undo()) ASSERT_EQ(Fingerprint(ImageOf(project)), at[history.UndoCount()]) << history.UndoCount();
  EXPECT_EQ(ImageOf(project), startImage);
  EXPECT_TRUE(project == start);
  while (history.Redo()) ASSERT_EQ(Fingerprint(ImageOf(project)), at[history.UndoCount()]) << history.UndoCount();
  EXPECT_EQ(ImageOf(project), endImage);
  EXPECT_TRUE(project == end);
  // And back once more: swapping leaves every step as good as it was.
  while (history.Undo()) {
  }
  EXPECT_EQ(ImageOf(project), startImage);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEditing, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

TEST_F(Editors, RepeatedEntriesOfOneValueMergeUntilAPause) {
  SmallMaterial(3);
  materials.Enter();
  // Typing "1", "12", "123" into box 1, then "4" into box 2.
  for (const char* text : {"1", "12", "123"}) {
    ASSERT_TRUE(materials.EnterValue(1, text));
    clock.Advance(300);
  }
  EXPECT_EQ(history.StepCount(), 1u);
  EXPECT_EQ(history.UndoDescription(), "修改数值");
  materials.EnterValue(2, "4");
  EXPECT_EQ(history.StepCount(), 2u);
  // Back in box 1 right away: another control came between.
  materials.EnterValue(1, "50");
  EXPECT_EQ(history.StepCount(), 3u);
  // A pause of a second ends the run.
  clock.Advance(1000);
  materials.EnterValue(1, "60");
  EXPECT_EQ(history.StepCount(), 4u);
  // The same box on another step is another step.
  clock.Advance(10);
  materials.NextStep();
  materials.EnterValue(1, "70");
  EXPECT_EQ(history.StepCount(), 5u);

  history.Undo();
  history.Undo();
  EXPECT_EQ(project.MaterialAt(2, 1).Value(1, 1, 1), 50);
  history.Undo();
  history.Undo();
  EXPECT_EQ(project.MaterialAt(2, 1).Value(1, 1, 1), 123);
  EXPECT_EQ(project.MaterialAt(2, 1).Value(1, 1, 2), 0);
  history.Undo();
  EXPECT_EQ(project.MaterialAt(2, 1).Value(1, 1, 1), 1);  // as before the first keystroke
  // After an undo, an entry never joins a step that can be redone or was undone.
  history.Redo();
  materials.EnterValue(1, "9");
  EXPECT_EQ(history.StepCount(), 2u);
  // Refused text and an unchanged value make no step.
  clock.Advance(2000);
  EXPECT_FALSE(materials.EnterValue(1, "300"));
  materials.EnterValue(1, "9");
  EXPECT_EQ(history.StepCount(), 2u);
}

// A value typed key by key and refused at its end: the value from before the entry is stored
// again, however slowly it was typed, and the entry leaves one step that changes nothing.
TEST_F(Editors, ARefusedTypedEntryLeavesNoTypedPrefixBehind) {
  programs.Open(3, u"");
  programs.AddStep(false);
  fixtures.Enter();
  SmallMaterial(2);
  materials.Enter();
  struct Box {
    const char* name;
    std::function<void()> begin;
    std::function<bool(const char*)> type;
    std::function<bool(const char*)> finish;
    std::function<int()> stored;
    const char* refused;  // typed key by key; its prefixes are taken
  };
  const Box boxes[] = {
      {"address", [&] { fixtures.BeginAddressEntry(2); }, [&](const char* t) { return fixtures.SetAddress(2, t); },
       [&](const char* t) { return fixtures.FinishAddressEntry(2, t); },
       [&] { return project.fixtures[2].unitAddress[2]; }, "600"},
      {"value", [&] { materials.BeginValueEntry(5); }, [&](const char* t) { return materials.EnterValue(5, t); },
       [&](const char* t) { return materials.FinishValueEntry(5, t); },
       [&] { return int{project.MaterialAt(2, 1).Value(1, 3, 5)}; }, "999"},
      {"time", [&] { materials.BeginTimeEntry(); }, [&](const char* t) { return materials.TimeTyped(t); },
       [&](const char* t) { return materials.FinishTimeEntry(t); },
       [&] { return int{project.MaterialAt(2, 1).StepTime(1)}; }, "300"},
      {"run time", [&] { programs.BeginRunTimeEntry(); }, [&](const char* t) { return programs.TypeRunTime(t); },
       [&](const char* t) { return programs.FinishRunTimeEntry(t); },
       [&] { return int{project.programs[3].RunTime(1)}; }, "500"},
  };
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.name);
    clock.Advance(5000);
    const int before = box.stored();
    const Project start = project;
    const std::size_t steps = history.UndoCount();
    box.begin();
    std::string typed;
    for (const char* k = box.refused; *k; ++k) {
      typed += *k;
      box.type(typed.c_str());
      clock.Advance(1500);  // slower than the merge pause
    }
    EXPECT_NE(box.stored(), before);  // a prefix is stored while typing
    EXPECT_FALSE(box.finish(typed.c_str()));
    EXPECT_EQ(box.stored(), before);
    EXPECT_TRUE(project == start);
    EXPECT_LE(history.UndoCount(), steps + 1);
    while (history.UndoCount() > steps) history.Undo();
    EXPECT_TRUE(project == start);

    // A taken entry stays, as one step.
    clock.Advance(5000);
    box.begin();
    box.type("1");
    clock.Advance(1500);
    box.type("12");
    EXPECT_TRUE(box.finish("12"));
    EXPECT_EQ(box.stored(), 12);
    EXPECT_EQ(history.UndoCount(), steps + 1);
  }
}

// Undo shows the place a change started from; redo the place it left the editor on.
TEST_F(Editors, RedoShowsWhereTheChangeLeftTheEditor) {
  SmallMaterial(4);
  materials.Enter();
  materials.ChooseStep(2);
  materials.AddStep(false);
  ASSERT_EQ(console->selection.step, 3);
  const auto undone = history.Undo();
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->place.step, 2);
  const auto redone = history.Redo();
  ASSERT_TRUE(redone);
  EXPECT_EQ(redone->place, (HistoryPlace{Touch::Material(2, 1), 3, 1}));
}

// Showing a material again after an undo changes nothing in it, and its constants (values of
// channels not selected) carry on into the next edit.
TEST_F(Editors, ShowingAgainAfterUndoKeepsTheConstants) {
  SmallMaterial(3);
  materials.Enter();
  ASSERT_TRUE(materials.EnterValue(5, "100"));  // channel 5 is not selected
  clock.Advance(2000);
  materials.SetName(u"跑马");
  history.Undo();
  const Project unnamed = project;
  materials.ShowAgain(3, 2);
  EXPECT_TRUE(project == unnamed);
  EXPECT_EQ(console->selection.step, 3);
  EXPECT_EQ(console->selection.unit, 2);
  EXPECT_EQ(project.MaterialAt(2, 1).Value(2, 3, 5), 100);
  // The next edit and a redraw keep the constant.
  clock.Advance(2000);
  ASSERT_TRUE(materials.EnterValue(1, "9"));
  materials.ChooseStep(1);
  for (int s = 1; s <= 3; ++s)
    for (int u = 1; u <= kUnits; ++u) ASSERT_EQ(project.MaterialAt(2, 1).Value(s, u, 5), 100) << s << " " << u;
  history.Undo();
  EXPECT_TRUE(project == unnamed);
  history.Redo();
  EXPECT_EQ(project.MaterialAt(2, 1).Value(3, 2, 1), 9);
  EXPECT_EQ(project.MaterialAt(2, 1).Value(1, 2, 5), 100);
}

TEST_F(Editors, ShowingAndNavigatingMakeNoStepButUndoGivesTheRecordBack) {
  SmallMaterial(4);
  Material& m = project.MaterialAt(2, 1);
  m.SetStepTime(2, 0);     // shown as 1.0 s: stored when step 2 is shown
  m.SetValue(3, 2, 5, 9);  // channel 5 is not selected: entering clears it
  m.triggerMode = 14;
  const Bytes start = ImageOf(project);
  materials.Enter();
  materials.NextStep();
  EXPECT_EQ(m.StepTime(2), 10);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.Dirty());
  programs.Open(3, u"");
  scenes.Enter();
  settings.Enter();
  EXPECT_FALSE(history.CanUndo());
  materials.EnterValue(1, "200");
  ASSERT_EQ(history.StepCount(), 1u);
  // Navigation after the step joins it.
  materials.ChooseStep(4);
  history.Undo();
  EXPECT_EQ(ImageOf(project), start);
}

TEST_F(Editors, UndoTellsWhereTheChangeWasMade) {
  SmallMaterial(3);
  materials.Enter();
  materials.ChooseStep(3);
  console->selection.unit = 2;
  materials.DeleteStep();
  materials.ChooseStep(1);
  const auto restored = history.Undo();
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->description, "删除一步");
  EXPECT_EQ(restored->place, (HistoryPlace{Touch::Material(2, 1), 3, 2}));
  EXPECT_EQ(project.MaterialAt(2, 1).stepCount, 3);
  const auto again = history.Redo();
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->undone);
  EXPECT_EQ(project.MaterialAt(2, 1).stepCount, 2);

  programs.Open(4, u"");
  programs.AddStep(false);
  programs.AddStep(false);
  programs.TypeRunTime("77");
  const auto program = history.Undo();
  ASSERT_TRUE(program);
  EXPECT_EQ(program->place, (HistoryPlace{Touch::Program(4), 2, 0}));
}

// Windows follow the project through these announcements: every change that reached the
// project is told once, with each record it changed, and nothing else is.
TEST_F(Editors, EveryCommitUndoAndRedoIsAnnouncedWithItsRecords) {
  using Cause = RecordChanges::Cause;
  SmallMaterial(3);
  project.MaterialAt(2, 1).SetStepTime(2, 0);  // shown as 1.0 s: stored when step 2 is shown
  std::vector<RecordChanges> told;
  console->onRecordsChanged.push_back([&](const RecordChanges& c) { told.push_back(c); });
  materials.Enter();
  told.clear();
  const Touch material = Touch::Material(2, 1);
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<RecordChanges> want;  // none: the project did not change
    int pauseMs = 2000;               // before it: long enough to end a run of entries
  };
  const Case cases[] = {
      {"a typed value", [&] { materials.EnterValue(1, "40"); },
       {{Cause::kCommit, {material}, {material, 1, 1}}}},
      {"the next key, merged into its step", [&] { materials.EnterValue(1, "41"); },
       {{Cause::kCommit, {material}, {material, 1, 1}}}, 300},
      {"the same value again", [&] { materials.EnterValue(1, "41"); }, {}},
      {"a refused value", [&] { materials.EnterValue(2, "300"); }, {}},
      {"a normalisation while showing a step", [&] { materials.NextStep(); },
       {{Cause::kCommit, {material}, {material, 0, 0}}}},
      {"a fixture's name", [&] { fixtures.SetName(u"换名"); },
       {{Cause::kCommit, {Touch::Fixture(2)}, {Touch::Fixture(2), 1, 0}}}},
      {"a global setting", [&] { settings.SetMicShakeTime(5); },
       {{Cause::kCommit, {Touch::Settings()}, {Touch::Settings(), 0, 0}}}},
      {"undo", [&] { history.Undo(); }, {{Cause::kUndo, {Touch::Settings()}, {Touch::Settings(), 0, 0}}}},
      {"redo", [&] { history.Redo(); }, {{Cause::kRedo, {Touch::Settings()}, {Touch::Settings(), 0, 0}}}},
      {"redo with nothing to redo", [&] { history.Redo(); }, {}},
      {"deleting step 2 of 3: redo shows where it left the editor",
       [&] {
         materials.DeleteStep();
         history.Undo();
         told.clear();
         history.Redo();
       },
       {{Cause::kRedo, {material}, {material, 2, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock.Advance(c.pauseMs);
    told.clear();
    c.act();
    ASSERT_EQ(told.size(), c.want.size());
    for (std::size_t i = 0; i < told.size(); ++i) {
      EXPECT_EQ(told[i].cause, c.want[i].cause);
      EXPECT_EQ(told[i].records, c.want[i].records);
      EXPECT_EQ(told[i].place, c.want[i].place);
    }
  }
  // A group names its members, and only those the change left different.
  told.clear();
  ASSERT_TRUE(fixtures.DeleteAllMaterials());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].records, (std::vector<Touch>{material}));
  // Switched off, the history tells nothing.
  history.SetEnabled(false);
  told.clear();
  fixtures.SetName(u"不记录");
  EXPECT_TRUE(told.empty());
}

TEST_F(Editors, TheHistoryIsBoundedInStepsAndBytes) {
  SmallMaterial(2);
  materials.Enter();
  history.SetLimits({5, std::size_t{64} << 20});
  for (int i = 1; i <= 8; ++i) {
    clock.Advance(2000);
    materials.EnterValue(1, std::to_string(i));
  }
  EXPECT_EQ(history.StepCount(), 5u);
  while (history.Undo()) {
  }
  EXPECT_EQ(project.MaterialAt(2, 1).Value(1, 1, 1), 3);  // the oldest three were dropped

  // Bytes: a material of 350 full steps costs its step storage in each step that changed it.
  history.Clear();
  history.SetLimits({});
  Fixture& fx = project.fixtures[5];
  fx.channelCount = kChannels;
  fx.unitCount = kUnits;
  for (int u = 1; u <= kUnits; ++u) fx.unitAddress[u] = u;
  Material& big = project.MaterialAt(5, 1);
  big.stepCount = kMaterialSteps;
  for (int c = 1; c <= 10; ++c) big.channelUsed[c] = 1;
  for (int s = 1; s <= kMaterialSteps; ++s) big.StepAt(s).Reserve(kUnits, kChannels);
  console->selection = {5, 1, 1, 1};
  materials.Enter();
  history.Clear();
  const std::size_t stepBytes = big.StepBytes();
  ASSERT_GT(stepBytes, std::size_t{500'000});
  history.SetLimits({1000, 3 * stepBytes + stepBytes / 2});
  for (int i = 1; i <= 6; ++i) {
    clock.Advance(2000);
    materials.EnterValue(1, std::to_string(i));
    EXPECT_LE(history.Bytes(), history.limits().bytes);
  }
  EXPECT_EQ(history.StepCount(), 3u);
  // A name change shares the steps with the project: it costs next to nothing.
  const std::size_t before = history.Bytes();
  clock.Advance(2000);
  materials.SetName(u"大");
  EXPECT_LT(history.Bytes() - before, std::size_t{4096});
  // Until the project copies the steps it shared with a kept name (the editor entered again,
  // a step chosen): from then on the kept ones are the history's alone, and count.
  const std::pair<const char*, std::function<void(int)>> kCopies[] = {
      {"editor entered again", [&](int) { materials.Enter(); }},
      {"step chosen", [&](int i) { materials.ChooseStep(1 + i % 2); }},
  };
  for (const auto& [what, copy] : kCopies) {
    history.Clear();
    history.SetLimits({1000, 3 * stepBytes + stepBytes / 2});
    for (int i = 0; i < 8; ++i) {
      clock.Advance(2000);
      materials.SetName(Utf16(what + std::to_string(i)));
      copy(i);
      EXPECT_LE(history.Bytes(), history.limits().bytes) << what;
    }
    EXPECT_LE(history.StepCount(), 4u) << what;
    EXPECT_GE(history.StepCount(), 3u) << what;
  }
  // One step above the bound alone is kept: the last change can always be undone.
  history.SetLimits({1000, stepBytes / 2});
  clock.Advance(2000);
  materials.EnterValue(1, "99");
  EXPECT_EQ(history.StepCount(), 1u);
  history.Undo();
  EXPECT_EQ(big.Value(1, 1, 1), 6);
}

TEST_F(Editors, SavePointsFollowUndoAndRedo) {
  SmallMaterial(2);
  materials.Enter();
  EXPECT_FALSE(history.Dirty());
  EXPECT_EQ(console->Caption(), "V-860 A29[未连接]");
  materials.EnterValue(1, "5");
  EXPECT_TRUE(history.Dirty());
  EXPECT_EQ(console->Caption(), "V-860 A29[未连接] *");
  dialogs.files = {PathText(dir.path() / "a.V01")};
  ASSERT_EQ(SaveProject(*console), FileOutcome::kDone);
  EXPECT_FALSE(history.Dirty());
  // An entry right after saving is a step of its own.
  materials.EnterValue(1, "6");
  EXPECT_TRUE(history.Dirty());
  EXPECT_EQ(history.StepCount(), 2u);
  history.Undo();
  EXPECT_FALSE(history.Dirty());
  history.Undo();
  EXPECT_TRUE(history.Dirty());
  history.Redo();
  EXPECT_FALSE(history.Dirty());
  // A new step after undoing below the save point: the saved state is out of reach.
  history.Undo();
  materials.EnterValue(1, "7");
  history.Undo();
  EXPECT_TRUE(history.Dirty());
}

TEST_F(Editors, LoadingAProjectFileIsOneUndoableStep) {
  std::mt19937 rng(7);
  RandomProject(project, rng);
  dialogs.files = {PathText(dir.path() / "other.V01")};
  Project other;
  other.fixtures[9].name = u"另一个";
  other.fixtures[9].channelCount = 3;
  std::string reason;
  ASSERT_TRUE(WriteProjectFile(dir.path() / "other.V01", ImageOf(other), &reason)) << reason;
  materials.SetName(u"未保存");
  const Bytes before = ImageOf(project);

  dialogs.files = {PathText(dir.path() / "other.V01")};
  ASSERT_EQ(LoadProject(*console), FileOutcome::kDone);
  EXPECT_EQ(project.fixtures[9].name, u"另一个");
  EXPECT_FALSE(history.Dirty());  // as its file holds it
  EXPECT_EQ(history.UndoDescription(), "读取电脑文件");
  const Bytes loaded = ImageOf(project);
  // The whole replaced project is kept and counted.
  EXPECT_GT(history.Bytes(), sizeof(Project));

  const auto restored = history.Undo();
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->place.record, Touch::Project());
  EXPECT_EQ(ImageOf(project), before);
  EXPECT_TRUE(history.Dirty());
  history.Redo();
  EXPECT_EQ(ImageOf(project), loaded);
  EXPECT_FALSE(history.Dirty());

  // A refused file leaves no step.
  ASSERT_TRUE(WriteFileAtomically(dir.path() / "bad.V01", "not an image"));
  dialogs.files = {PathText(dir.path() / "bad.V01")};
  const std::size_t steps = history.StepCount();
  EXPECT_NE(LoadProject(*console), FileOutcome::kDone);
  EXPECT_EQ(history.StepCount(), steps);
}

TEST_F(Editors, LoadingRecordFilesIsUndoable) {
  SmallMaterial(3);
  materials.Enter();
  const std::filesystem::path fixtureFile = dir.path() / "f.dj10", materialFile = dir.path() / "m.sc10",
                              programFile = dir.path() / "p.cx10";
  ASSERT_EQ(SaveFixtureFile(fixtureFile, project, 2), "");
  ASSERT_EQ(SaveMaterialFile(materialFile, project.MaterialAt(2, 1), project.fixtures[2]), "");
  project.programs[6].stepCount = 2;
  project.programs[6].SetRunTime(1, 40);
  ASSERT_EQ(SaveProgramFile(programFile, project.programs[6]), "");

  // Choosing the slot comes first: showing a record may normalise it.
  struct Case {
    const char* description;
    std::function<void()> choose;
    std::function<bool()> load;
  };
  const Case cases[] = {
      {"读取灯具文件", [&] { console->selection.fixture = 4; }, [&] { return fixtures.LoadLibraryFile(fixtureFile); }},
      {"打开素材文件",
       [&] {
         console->selection = {2, 7, 1, 1};
       },
       [&] { return materials.ReadFile(materialFile); }},
      {"读取程序文件", [&] { programs.Open(8, u""); },
       [&] {
         dialogs.files = {PathText(programFile)};
         return programs.LoadFile();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    c.choose();
    const Project before = project;
    ASSERT_TRUE(c.load());
    EXPECT_EQ(history.UndoDescription(), c.description);
    const Project after = project;
    EXPECT_FALSE(before == after);
    history.Undo();
    EXPECT_TRUE(project == before);
    history.Redo();
    EXPECT_TRUE(project == after);
  }
}

}  // namespace
}  // namespace v860
