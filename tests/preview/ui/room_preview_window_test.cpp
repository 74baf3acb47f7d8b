// The room preview as a person uses it: opened from the 设备 menu or its shortcut, beside
// the editors, following the frames the console builds on scheduler ticks of a fake clock.
#include "preview/ui/room_preview_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/ui/startup.h"
#include "app/ui/window_helpers.h"
#include "fixtures/ui/fixture_window.h"
#include "materials/ui/material_window.h"
#include "support/console_ticks.h"
#include "support/find_widget.h"
#include "support/input.h"
#include "support/temp_folder.h"
#include "support/console_room.h"

namespace v860 {
namespace {

using test::Find;
using test::Q;
using ui::ControlName;

// Fixture 2 "帕灯": R G B on units at 1, 11, 21; fixture 4 "光束": dimmer and white on units
// at 100 and 0 (no lamp). Material 3 of fixture 2 has two steps of three ticks: red, then
// green; program 7 plays it in its step 1.
struct Room : test::ConsoleRoom {
  RoomPreviewWindow* preview = nullptr;

  Room() : ConsoleRoom(test::RoomOptions()) {
    preview = Owned<RoomPreviewWindow>();
    Project& p = project();
    Fixture& par = p.fixtures[2];
    par.name = u"帕灯";
    par.channelCount = 3;
    par.unitCount = 3;
    par.unitAddress = {0, 1, 11, 21};
    par.channelDescription[1] = u"R";
    par.channelDescription[2] = u"g";
    par.channelDescription[3] = u"蓝";
    Fixture& beam = p.fixtures[4];
    beam.name = u"光束";
    beam.channelCount = 2;
    beam.unitCount = 2;
    beam.unitAddress = {0, 100, 0};
    beam.channelDescription[1] = u"调光";
    beam.channelDescription[2] = u"W";
    Material& m = p.MaterialAt(2, 3);
    m.name = u"红绿";
    m.stepCount = 2;
    for (int c = 1; c <= 3; ++c) m.channelUsed[c] = 1;
    for (int s = 1; s <= 2; ++s) m.SetStepTime(s, 3);
    for (int u = 1; u <= 3; ++u) {
      m.SetValue(1, u, 1, 255);
      m.SetValue(2, u, 2, 255);
    }
    p.programs[7].stepCount = 1;
    p.programs[7].SetRunTime(1, 30);
    p.programs[7].SetStepMaterialSlot(1, 2, 1, 3);
  }
  // Lets `ms` pass in 5 ms scheduler ticks.
  void Run(int ms) { Tick(ms); }

  void OpenFromMenu() { ChooseMenu("房间预览"); }

  // Types an address for a unit in the fixture window, as the installer does.
  void TypeAddress(int fixture, int unit, const char* address) {
    app->window->MenuAction(Q("灯具"))->trigger();
    FixtureWindow* fixtures = FindFixtureWindow(*app);
    QTest::mouseClick(Find<QPushButton>(fixtures, ControlName("Command灯具", fixture)), Qt::LeftButton);
    test::TypeOver(Find<QComboBox>(fixtures, ControlName("Combo地址", unit))->lineEdit(), Q(address));
  }

  // The colour painted at each lamp, read from a grab of the window.
  std::vector<QColor> Painted() {
    const QImage shot = preview->grab().toImage();
    std::vector<QColor> colours;
    for (int i = 0; i < static_cast<int>(preview->Layout().lamps.size()); ++i)
      colours.push_back(shot.pixelColor(preview->LampPoint(i) * shot.devicePixelRatio()));
    return colours;
  }
};

const QColor kDark(0, 0, 0), kRed(255, 0, 0), kGreen(0, 255, 0);

TEST(RoomPreview, OpensBesideTheEditorsAndFollowsALiveEdit) {
  Room room;
  // Open the material editor on material 3 of fixture 2, as the installer does.
  room.ChooseMenu("灯具");
  FixtureWindow* fixtures = FindFixtureWindow(*room.app);
  QTest::mouseClick(Find<QPushButton>(fixtures, ControlName("Command灯具", 2)), Qt::LeftButton);
  auto* list = Find<QListWidget>(fixtures, "List素材");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
  QTest::mouseClick(Find<QPushButton>(fixtures, "Command编辑素材"), Qt::LeftButton);
  auto* editor = room.app->window->findChild<MaterialWindow*>(Q("Form素材"));
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(room.app->window->LastShown(), editor);

  room.OpenFromMenu();
  ASSERT_TRUE(room.preview->isVisible());
  EXPECT_TRUE(room.preview->isWindow());
  EXPECT_EQ(room.preview->windowTitle(), Q("房间预览"));
  // The editor stays where it was and keeps sending.
  EXPECT_EQ(room.app->window->LastShown(), editor);
  EXPECT_EQ(room.app->console->activeEditor, ActiveEditor::kMaterial);
  // Lamps: fixture 2 units 1..3, fixture 4 unit 1.
  ASSERT_EQ(room.preview->Layout().lamps.size(), 4u);
  // Opened at the size of its lamps, a row for each fixture: not as tall as one lamp a row.
  EXPECT_GT(room.preview->LampPoint(1).x(), room.preview->LampPoint(0).x());
  EXPECT_LE(room.preview->height(), room.preview->LampPoint(3).y() + 30);

  room.Run(110);
  EXPECT_EQ(room.Painted(), (std::vector<QColor>{kRed, kRed, kRed, kDark}));

  // Type a blue level for the edited unit: the next live frame shows it.
  auto* blue = Find<QLineEdit>(editor, ControlName("Text数值", 3));
  QTest::mouseClick(blue, Qt::LeftButton);
  QTest::keyClick(blue, Qt::Key_End);
  QTest::keyClick(blue, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClicks(blue, QStringLiteral("128"));
  QTest::keyClick(blue, Qt::Key_Return);
  room.Run(110);
  std::vector<QColor> want;
  const Material& m = room.project().MaterialAt(2, 3);
  for (int u = 1; u <= 3; ++u) want.emplace_back(m.Value(1, u, 1), m.Value(1, u, 2), m.Value(1, u, 3));
  want.push_back(kDark);
  EXPECT_EQ(m.Value(1, 1, 3), 128);
  EXPECT_EQ(room.Painted(), want);
}

TEST(RoomPreview, ShortcutOpensItAndTheProgramDemoPlaysOnIt) {
  Room room;
  room.app->window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(room.app->window.get()));
  QTest::keyClick(room.app->window.get(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(room.preview->isVisible());
  // Beside the editors: below the main window's menu bar, on the screen.
  const QWidget* client = room.app->window->centralWidget();
  EXPECT_GE(room.preview->geometry().top(), client->mapToGlobal(QPoint(0, 0)).y());
  const QRect area = room.preview->screen()->availableGeometry(), at = room.preview->frameGeometry();
  EXPECT_TRUE(area.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << " in "
                                 << area.width() << "x" << area.height();
  // Escape closes it, the shortcut opens and closes it.
  QTest::keyClick(room.preview, Qt::Key_Escape);
  EXPECT_FALSE(room.preview->isVisible());
  QTest::keyClick(room.app->window.get(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(room.preview->isVisible());
  QTest::keyClick(room.preview, Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(room.preview->isVisible());
  QTest::keyClick(room.app->window.get(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(room.preview->isVisible());

  // The scene editor's right click opens program 7 and starts its demo.
  room.ChooseMenu("场景");
  test::RightClick(test::Find<QWidget>(room.Shown(), test::Name("Command程序", 7)));
  room.Run(110);  // tick 1: red
  EXPECT_EQ(room.Painted(), (std::vector<QColor>{kRed, kRed, kRed, kDark}));
  room.Run(330);  // tick 4: the material's second step
  EXPECT_EQ(room.Painted(), (std::vector<QColor>{kGreen, kGreen, kGreen, kDark}));

  // Leaving the program stops its frames; a fixture given an address gets its lamp with no
  // frame sent.
  room.app->console->activeEditor = ActiveEditor::kNone;
  room.TypeAddress(4, 2, "200");
  room.Run(200);
  ASSERT_EQ(room.preview->Layout().lamps.size(), 5u);
  EXPECT_EQ(room.Painted(), (std::vector<QColor>{kGreen, kGreen, kGreen, kDark, kDark}));
}

// Fixture edits send no frame: the preview hears of them as they are made and undone, and
// takes them within one 200 ms tick; while nothing changes it asks for no tick at all.
TEST(RoomPreview, FollowsFixtureEditsAndTheirUndoAndSleepsBetween) {
  Room room;
  room.OpenFromMenu();
  ASSERT_TRUE(room.preview->isVisible());
  ASSERT_EQ(room.preview->Layout().lamps.size(), 4u);
  Scheduler& scheduler = room.app->console->scheduler;
  room.Run(200);
  EXPECT_EQ(scheduler.NextDueMs(), kDueNever);

  room.TypeAddress(4, 2, "200");
  ASSERT_EQ(room.project().fixtures[4].unitAddress[2], 200);
  room.Run(200);
  EXPECT_EQ(room.preview->Layout().lamps.size(), 5u);
  EXPECT_EQ(room.Painted().size(), 5u);
  EXPECT_EQ(scheduler.NextDueMs(), kDueNever);

  QTest::keyClick(room.app->window.get(), Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(room.project().fixtures[4].unitAddress[2], 0);
  room.Run(200);
  EXPECT_EQ(room.preview->Layout().lamps.size(), 4u);
  EXPECT_EQ(scheduler.NextDueMs(), kDueNever);

  // Closed, it takes nothing; opened again, it shows the fixtures as they are.
  QTest::keyClick(room.preview, Qt::Key_Escape);
  ASSERT_FALSE(room.preview->isVisible());
  QTest::keyClick(room.app->window.get(), Qt::Key_Y, Qt::ControlModifier);
  room.Run(200);
  EXPECT_EQ(room.preview->Layout().lamps.size(), 4u);
  EXPECT_EQ(scheduler.NextDueMs(), kDueNever);
  room.OpenFromMenu();
  EXPECT_EQ(room.preview->Layout().lamps.size(), 5u);
}

}  // namespace
}  // namespace v860
