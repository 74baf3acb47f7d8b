/*
 * Exercises the console's undo history through its user interface: each test edits a record in a
 * material, program, scene, fixture or settings window, moves the user elsewhere, then undoes or
 * redoes through the 编辑 menu or the keyboard. It then checks that the changed record's window
 * comes back up, showing the record as it was or as edited. The Room fixture fills fixture 2 and
 * material 3 and opens the material editor, so each test starts there with nothing to undo. Menu
 * helpers open the menu with a real click, so the actions' enabled state and text are read as the
 * user sees them. The last tests cover undo keys in a value box and the exit prompt for unsaved
 * work.
 */
#include "history/ui/history_ui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "app/ui/startup.h"
#include "app/ui/window_helpers.h"
#include "fixtures/ui/fixture_window.h"
#include "materials/ui/material_window.h"
#include "programs/ui/program_window.h"
#include "scenes/ui/scene_window.h"
#include "settings/ui/settings_window.h"
#include "support/console_ticks.h"
#include "support/find_widget.h"
#include "support/input.h"
#include "support/temp_folder.h"
#include "support/console_room.h"

namespace v860 {
namespace {

using test::Q;

template <typename T>
T* Find(QObject* parent, const QString& name) {
  // A missing child is reported with its name, but the test goes on and the caller gets null.
  T* w = parent->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name.toStdString();
  return w;
}

// Joins the gtest fixture to test::ConsoleRoom, which supplies Start, project, Owned, ChooseMenu,
// Shown, dialogs and dir used below.
struct Room : ::testing::Test, test::ConsoleRoom {
  MaterialWindow* materials = nullptr;

  // Fixture 2 with 6 channels and 3 units; material 3 of 4 steps shown in its editor.
  void SetUp() override {
    Start();
    Project& p = project();
    p.fixtures[2].name = u"摇头";
    p.fixtures[2].channelCount = 6;
    p.fixtures[2].unitCount = 3;
    p.fixtures[2].unitAddress = {0, 1, 7, 13};
    Material& m = p.MaterialAt(2, 3);
    m.stepCount = 4;
    // Channels are counted from 1, so all six channels of the fixture are marked used.
    for (int c = 1; c <= 6; ++c) m.channelUsed[c] = 1;
    for (int s = 1; s <= 4; ++s) {
      m.SetStepTime(s, 10);
      // Channel 1 of unit 1 holds 10, 20, 30 and 40 in steps 1 to 4; the first test relies on step
      // 3's 30 coming back after its deletion is undone.
      m.SetValue(s, 1, 1, static_cast<std::uint8_t>(10 * s));
    }
    materials = Owned<MaterialWindow>();
    // A different window here would make every later check on materials meaningless, so the test
    // stops.
    ASSERT_EQ(OpenMaterialEditor(2, 3), materials);
  }
  QAction* Action(const char* name) { return Find<QAction>(app->window.get(), Q(name)); }
  // The menu shows the history's state as the user opens it: a click on 编辑 in the menu bar.
  QMenu* OpenEditMenu() {
    QMenuBar* bar = app->window->menuBar();
    auto* menu = Find<QMenu>(bar, Q("编辑"));
    // Clicks the centre of the menu's title in the bar, so whatever runs when the menu opens has
    // run before the actions are read.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    EXPECT_TRUE(menu->isVisible());
    return menu;
  }
  void CloseMenu(QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); }
  // 编辑 → 撤销, as the user picks it.
  void UndoInMenu() {
    QMenu* menu = OpenEditMenu();
    // Stops before clicking a disabled entry, which would do nothing and let later checks fail for
    // the wrong reason.
    ASSERT_TRUE(Action("撤销")->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Action("撤销")).center());
    // The menu closing shows the click picked the entry.
    EXPECT_FALSE(menu->isVisible());
  }
  void RedoInMenu() {
    QMenu* menu = OpenEditMenu();
    ASSERT_TRUE(Action("重做")->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Action("重做")).center());
    EXPECT_FALSE(menu->isVisible());
  }
  // Triggers the main window's action directly, without opening the menu bar.
  void Open(const char* menuEntry) { app->window->MenuAction(Q(menuEntry))->trigger(); }
};

TEST_F(Room, UndoInTheEditMenuShowsTheEditedMaterialAndStep) {
  QMenu* menu = OpenEditMenu();
  // Both actions start disabled because SetUp recorded no edit.
  EXPECT_FALSE(Action("撤销")->isEnabled());
  EXPECT_FALSE(Action("重做")->isEnabled());
  EXPECT_EQ(Action("撤销")->text(), Q("撤销"));
  CloseMenu(menu);

  // The combo lists steps 1 to 4 from index 0, so index 2 is step 3.
  test::Choose(Find<QComboBox>(materials, Q("Combo当前步")), 2);  // step 3
  ASSERT_EQ(app->console->selection.step, 3);
  QTest::mouseClick(Find<QPushButton>(materials, Q("Command删除一步")), Qt::LeftButton);
  ASSERT_EQ(project().MaterialAt(2, 3).stepCount, 3);
  test::TickFor(*app, 20);
  // The trailing * marks unsaved work once the ticks have refreshed the title.
  EXPECT_EQ(app->window->windowTitle(), Q("V-860 A29[未连接] *"));

  // Elsewhere now: the scene window, another fixture selected.
  ChooseMenu("场景");
  // Changed directly, so the undo has to put fixture 2 back itself.
  app->console->selection.fixture = 1;
  ASSERT_NE(app->window->LastShown(), materials);

  menu = OpenEditMenu();
  // With a record to undo, the action's text carries the command's name.
  EXPECT_EQ(Action("撤销")->text(), Q("撤销 删除一步"));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Action("撤销")).center());
  EXPECT_EQ(project().MaterialAt(2, 3).stepCount, 4);
  EXPECT_EQ(project().MaterialAt(2, 3).Value(3, 1, 1), 30);
  EXPECT_EQ(app->window->LastShown(), materials);
  EXPECT_EQ(app->console->selection.fixture, 2);
  EXPECT_EQ(app->console->selection.material, 3);
  EXPECT_EQ(app->console->selection.step, 3);
  EXPECT_EQ(Find<QComboBox>(materials, Q("Combo当前步"))->currentText(), Q("3"));
  EXPECT_EQ(Find<QLineEdit>(materials, Q("Text数值(1)"))->text(), Q("30"));
  menu = OpenEditMenu();
  EXPECT_EQ(Action("重做")->text(), Q("重做 删除一步"));
  // The single edit has been undone, so nothing is left to undo.
  EXPECT_FALSE(Action("撤销")->isEnabled());
  CloseMenu(menu);
  test::TickFor(*app, 20);
  // Back at the saved state, the title drops its *.
  EXPECT_EQ(app->window->windowTitle(), Q("V-860 A29[未连接]"));

  ChooseMenu("重做");
  EXPECT_EQ(project().MaterialAt(2, 3).stepCount, 3);
  EXPECT_EQ(app->window->LastShown(), materials);
}

// Programs, scenes and fixtures: the window of the record comes up on it, wherever the user is.
TEST_F(Room, UndoShowsTheProgramSceneOrFixtureThatChanged) {
  ProgramWindow* programs = FindProgramWindow(*app);
  SceneWindow* scenes = FindSceneWindow(*app);
  FixtureWindow* fixtures = FindFixtureWindow(*app);
  ASSERT_TRUE(programs && scenes && fixtures);

  ChooseMenu("场景");
  test::RightClick(Find<QPushButton>(scenes, ui::ControlName("Command程序", 5)));
  ASSERT_EQ(Shown(), programs);
  // The undo below takes back only the typed run time: the program keeps 2 steps and returns to
  // 30.
  programs->model().AddStep(false);
  programs->model().AddStep(false);
  programs->model().TypeRunTime("44");
  ChooseMenu("灯具");
  QElapsedTimer timer;
  timer.start();
  UndoInMenu();
  // Stores how long the undo, including bringing up the program window, took as a test property.
  RecordProperty("undo_with_view_ms", static_cast<int>(timer.elapsed()));
  EXPECT_EQ(app->window->LastShown(), programs);
  EXPECT_EQ(programs->model().CurrentProgram(), 5);
  EXPECT_EQ(programs->model().CurrentStep(), 2);
  EXPECT_EQ(programs->model().RunTime(), 30);

  ChooseMenu("场景");
  test::ClickButton(scenes, ui::ControlName("Command普通场景", 4));
  test::Pick(Find<QComboBox>(scenes, ui::ControlName("Combo调光", 1)), 7);
  // Leaving scene 4 means the undo has to bring scene 4 back.
  test::ClickButton(scenes, ui::ControlName("Command普通场景", 1));
  ChooseMenu("灯具");
  UndoInMenu();
  EXPECT_EQ(app->window->LastShown(), scenes);
  EXPECT_EQ(scenes->model().CurrentScene(), 4);
  EXPECT_EQ(project().scenes[4].relayLevels[13], 0);

  // Selecting fixture 2 first makes the rename below apply to it.
  app->console->selection.fixture = 2;
  ChooseMenu("灯具");
  test::TypeOver(Find<QLineEdit>(fixtures, Q("Text灯具名称")), Q("换名"));
  test::ClickButton(fixtures, ui::ControlName("Command灯具", 1));
  ChooseMenu("场景");
  UndoInMenu();
  EXPECT_EQ(app->window->LastShown(), fixtures);
  EXPECT_EQ(fixtures->model().EditedFixture(), 2);
  // The undo restores the name set in SetUp.
  EXPECT_EQ(project().fixtures[2].name, u"摇头");
}

// Each kind of record: edited in its window, then the user goes elsewhere; Ctrl+Z brings
// the window up on the record as it was, 编辑 → 重做 on the record as edited. Each window
// registers its own view of the record: one that is missing leaves the user where they are.
TEST_F(Room, UndoAndRedoBringUpTheWindowOfEachKindOfRecord) {
  FixtureWindow* fixtures = FindFixtureWindow(*app);
  ProgramWindow* programs = FindProgramWindow(*app);
  SceneWindow* scenes = FindSceneWindow(*app);
  SettingsWindow* settings = FindSettingsWindow(*app);
  ASSERT_TRUE(fixtures && programs && scenes && settings);
  struct Case {
    const char* kind;
    QWidget* window;
    std::function<void()> edit;       // through the window, as the user does
    std::function<void()> elsewhere;  // another window, another record
    std::function<QString()> shown;   // the record the window shows and its edited value
    QString before, after;
  };
  // Cases run in order on one history, so each one's undo and redo reach only its own, most recent
  // edit.
  const Case cases[] = {
      {"material", materials,
       [&] { test::TypeOver(Find<QLineEdit>(materials, Q("Text数值(1)")), Q("77")); },
       [&] {
         Open("灯具");
         test::ClickButton(fixtures, ui::ControlName("Command灯具", 1));
       },
       [&] {
         const EditorSelection& s = app->console->selection;
         return QStringLiteral("%1.%2 %3").arg(s.fixture).arg(s.material).arg(
             Find<QLineEdit>(materials, Q("Text数值(1)"))->text());
       },
       Q("2.3 10"), Q("2.3 77")},
      {"fixture", fixtures,
       [&] {
         Open("灯具");
         test::ClickButton(fixtures, ui::ControlName("Command灯具", 2));
         test::TypeOver(Find<QLineEdit>(fixtures, Q("Text灯具名称")), Q("换名"));
       },
       [&] {
         test::ClickButton(fixtures, ui::ControlName("Command灯具", 1));
         Open("场景");
       },
       [&] {
         return QStringLiteral("%1 %2").arg(fixtures->model().EditedFixture()).arg(
             Find<QLineEdit>(fixtures, Q("Text灯具名称"))->text());
       },
       Q("2 摇头"), Q("2 换名")},
      {"program", programs,
       [&] {
         Open("场景");
         test::RightClick(Find<QPushButton>(scenes, ui::ControlName("Command程序", 5)));
         ASSERT_EQ(app->window->LastShown(), programs);
         test::ClickButton(programs, Q("Command加一步"));
       },
       [&] {
         Open("场景");
         test::RightClick(Find<QPushButton>(scenes, ui::ControlName("Command程序", 6)));
         Open("灯具");
       },
       [&] {
         return QStringLiteral("%1 %2").arg(programs->model().CurrentProgram()).arg(programs->model().StepCount());
       },
       Q("5 0"), Q("5 1")},
      {"scene", scenes,
       [&] {
         Open("场景");
         test::ClickButton(scenes, ui::ControlName("Command普通场景", 4));
         test::Pick(Find<QComboBox>(scenes, ui::ControlName("Combo调光", 1)), 7);
       },
       [&] {
         test::ClickButton(scenes, ui::ControlName("Command普通场景", 1));
         Open("灯具");
       },
       [&] {
         return QStringLiteral("%1 %2").arg(scenes->model().CurrentScene()).arg(
             Find<QComboBox>(scenes, ui::ControlName("Combo调光", 1))->currentIndex());
       },
       Q("4 0"), Q("4 7")},
      {"global settings", settings,
       [&] {
         Open("全局设置");
         test::Tick(Find<QCheckBox>(settings, Q("Check开启场景独立时间")));
       },
       [&] { Open("灯具"); },
       [&] { return Find<QCheckBox>(settings, Q("Check开启场景独立时间"))->isChecked() ? Q("on") : Q("off"); },
       Q("off"), Q("on")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    c.edit();
    EXPECT_EQ(c.shown(), c.after);
    c.elsewhere();
    // The window must be gone before the undo, or seeing it afterwards would prove nothing.
    ASSERT_NE(app->window->LastShown(), c.window);
    test::TickFor(*app, 100);

    // Ctrl+Z goes to the main window, not to any box in the record's window.
    QTest::keyClick(app->window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(app->window->LastShown(), c.window);
    EXPECT_EQ(c.shown(), c.before);
    // Leaving again makes the redo bring the window up too.
    c.elsewhere();
    test::TickFor(*app, 100);

    RedoInMenu();
    EXPECT_EQ(app->window->LastShown(), c.window);
    EXPECT_EQ(c.shown(), c.after);
    test::TickFor(*app, 100);
  }
}

TEST_F(Room, UndoKeysActInAValueBoxOnTheHistory) {
  auto* box = Find<QLineEdit>(materials, Q("Text数值(2)"));
  test::TypeOver(box, Q("77"));
  ASSERT_EQ(project().MaterialAt(2, 3).Value(1, 1, 2), 77);

  // Ctrl+Z in the box undoes through the history: the value returns to 0, not to a partly typed
  // "7".
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(project().MaterialAt(2, 3).Value(1, 1, 2), 0);
  EXPECT_EQ(box->text(), Q("0"));
  EXPECT_FALSE(app->console->history.CanUndo());  // the box's own undo did not retype "7"

  QTest::keyClick(box, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(project().MaterialAt(2, 3).Value(1, 1, 2), 77);
  // Ctrl+Shift+Z redoes as Ctrl+Y does: after the undo to 0, it restores 77.
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(project().MaterialAt(2, 3).Value(1, 1, 2), 77);
  EXPECT_EQ(box->text(), Q("77"));
}

// Unsaved work at exit is saved, given up or kept: 保存 whose file dialog is cancelled and
// 取消 stay, 保存 to a file and 不保存 end the console.
TEST_F(Room, TheExitAsksToSaveUnsavedChanges) {
  // With nothing unsaved, only the plain close question is asked; answering no keeps the console
  // open.
  dialogs.answers = {false};  // No: the console goes on
  app->window->close();
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"要关闭程序吗？"});
  EXPECT_TRUE(dialogs.askedSave.empty());

  // Renaming the material leaves unsaved work, so each exit below asks the save question instead.
  test::TypeOver(Find<QLineEdit>(materials, Q("Text素材名称")), Q("新名字"));
  struct Case {
    SaveAnswer answer;
    std::optional<std::string> file;
    bool quits;
  };
  // 保存 to a file comes last: the work is saved then.
  for (const Case& c : {Case{SaveAnswer::kCancel, {}, false}, Case{SaveAnswer::kSave, std::nullopt, false},
                        Case{SaveAnswer::kDiscard, {}, true}, Case{SaveAnswer::kSave, "room", true}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    dialogs.asked.clear();
    dialogs.askedSave.clear();
    dialogs.saveAnswers = {c.answer};
    dialogs.files.clear();
    // For 保存, the file is either dir/room or nullopt, which stands for a cancelled file dialog.
    if (c.answer == SaveAnswer::kSave) dialogs.files = {c.file ? std::optional((dir / *c.file).string()) : c.file};
    // Shown again before each close so every case starts from an open window.
    app->window->show();
    app->window->close();
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.askedSave, std::vector<std::string>{kExitUnsavedQuestion});
    // Only the case with a file writes room.V01; the earlier cases leave no file.
    EXPECT_EQ(std::filesystem::exists(dir / "room.V01"), c.file.has_value());
    EXPECT_EQ(app->window->isHidden(), c.quits);
  }
}

}  // namespace
}  // namespace v860
