/*
 * Drives the global settings window the way a user would, through a console room started in the
 * active window, by choosing menus, combo entries, ticks and typed keys, then checks both the
 * widgets and the settings they write back. Each test starts its own room, opens the window
 * through the menu, and reads results from the console's project settings, its settings store, the
 * link's send queue or the scene window. Link replies are fed straight into the link and the fake
 * clock is ticked, so timing-dependent steps such as the learning flash happen at fixed points.
 */
#include "settings/ui/settings_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/ui/startup.h"
#include "link/link.h"
#include "link/link_replies.h"
#include "scenes/ui/scene_window.h"
#include "support/console_room.h"

namespace v860 {
namespace {

using test::Find;
using test::Name;
using test::Q;
using test::Tick;

using test::Choose;

// The room keeps the settings window it finds at start-up, so each test can check that opening the
// menu shows that same window.
struct Room : test::ConsoleRoom {
  SettingsWindow* window = nullptr;

  void Start() {
    // Focus moves between boxes (and leaving a box restores it) only in the active window.
    ConsoleRoom::Start(test::RoomOptions().Active());
    // The window exists before it is opened; Open only brings it into the main window's client
    // area.
    window = FindSettingsWindow(*app);
  }
  void Open() { ChooseMenu("全局设置"); }
  GlobalSettings& settings() { return console().project.settings; }
};

// Values stored out of range are shown normalised when the window opens, and every named control
// and frame is present.
TEST(SettingsWindow, OpensNormalisedWithEveryControl) {
  Room room;
  room.Start();
  ASSERT_NE(room.window, nullptr);
  // A duration of 0 is shown as 20 and labelled 2.0 seconds, so the label is the value in tenths
  // of a second.
  room.settings().climaxDuration = 0;
  // Scene 41 selects the last of the 42 entries, which is not one of the numbered scenes.
  room.settings().powerOnScene = 41;
  room.settings().infraredCode[3] = "1A 2B 3C 4D";
  room.Open();
  SettingsWindow* w = room.window;
  EXPECT_EQ(room.app->window->LastShown(), w);
  EXPECT_EQ(w->objectName(), Q("Form全局设置"));
  // Opening the settings window leaves no editor active.
  EXPECT_EQ(room.console().activeEditor, ActiveEditor::kNone);

  EXPECT_EQ(Find<QComboBox>(w, Q("Combo高潮持续时间"))->currentText(), Q("20"));
  EXPECT_EQ(Find<QLabel>(w, Q("Label高潮持续时间"))->text(), Q("2.0秒"));
  auto* powerOn = Find<QComboBox>(w, Q("Combo开机场景"));
  ASSERT_EQ(powerOn->count(), 42);
  EXPECT_EQ(powerOn->itemText(0), Q("[1]动感"));
  EXPECT_EQ(powerOn->itemText(39), Q("[40]"));  // named by the remarks file written at first start
  EXPECT_EQ(powerOn->currentText(), Q("全开"));
  auto* micTime = Find<QComboBox>(w, Q("Combo摇麦时间"));
  // Entry 0 means continuous detection and entries 1 to 250 are seconds, which gives 251 entries.
  ASSERT_EQ(micTime->count(), 251);
  EXPECT_EQ(micTime->itemText(0), Q("持续检测"));
  EXPECT_EQ(micTime->itemText(250), Q("250秒"));
  EXPECT_EQ(Find<QLineEdit>(w, Name("Text红外", 3))->text(), Q("1A 2B 3C 4D"));
  EXPECT_EQ(Find<QLabel>(w, Name("Label红外", 14))->text(), Q("静音"));
  EXPECT_EQ(Find<QCheckBox>(w, Q("Check1"))->text(), Q("V-860老款"));
  EXPECT_EQ(Find<QComboBox>(w, Q("Combo空调选择"))->count(), 101);
  EXPECT_EQ(Find<QComboBox>(w, Q("Combo烟机"))->count(), 31);
  EXPECT_EQ(Find<QComboBox>(w, Q("Combo860T阀门"))->itemText(2), Q("三线三通阀"));
  EXPECT_EQ(Find<QComboBox>(w, Q("Combo自动备份"))->itemText(6), Q("30分钟"));
  EXPECT_EQ(Find<QLineEdit>(w, Q("Text进入快拍"))->toolTip(), Q("默认21，数值越大，越容易进入快拍"));
  for (const char* frame : {"Frame摇麦设置", "Frame开机场景", "Frame声控持续时间", "Frame高潮持续时间", "Frame快拍程序",
                            "Frame音效器控制", "Frame继电器常开", "Frame空调选择", "Frame烟机", "FrameV860空调排风",
                            "Frame排风1", "Frame排风2", "Frame860T", "Frame墙板场景", "Frame参数文件自动备份"})
    EXPECT_NE(w->findChild<QGroupBox*>(Q(frame)), nullptr) << frame;
  EXPECT_EQ(Find<QGroupBox>(w, Q("Frame继电器常开"))->title(), Q("调试时继电器常开(如调试时打开照明灯)"));
  for (const char* name :
       {"Command空调测试", "Check清除手动设置继电器", "Check开启快拍程序", "Check开启场景独立时间", "Combo关联VOD场景"})
    EXPECT_NE(w->findChild<QWidget*>(Q(name)), nullptr) << name;
  // Fast beat off: its thresholds and warning are hidden.
  EXPECT_FALSE(Find<QLineEdit>(w, Q("Text进入快拍"))->isVisible());
  EXPECT_FALSE(Find<QLabel>(w, Q("Label快拍警告"))->isVisible());

  // The window fits the laptop screen without scrolling.
  auto* scroll = Find<QScrollArea>(w, QStringLiteral("scrollArea"));
  // The pending layout events are run first, so the scroll bars show their final state.
  QApplication::processEvents();
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}

TEST(SettingsWindow, BoxesStoreAndFollowEachOther) {
  Room room;
  room.Start();
  room.Open();
  SettingsWindow* w = room.window;
  // The scene window is found as well, because fast beat and scene-independent time also change
  // what it shows.
  SceneWindow* scenes = FindSceneWindow(*room.app);

  // Entry 5 stores 30, and the label follows as 3.0 seconds.
  Choose(Find<QComboBox>(w, Q("Combo高潮持续时间")), 5);
  EXPECT_EQ(room.settings().climaxDuration, 30);
  EXPECT_EQ(Find<QLabel>(w, Q("Label高潮持续时间"))->text(), Q("3.0秒"));
  Choose(Find<QComboBox>(w, Q("Combo摇麦模式")), 1);
  EXPECT_EQ(room.settings().micShakeMode, 1);
  Choose(Find<QComboBox>(w, Q("Combo860T排风")), 1);
  EXPECT_EQ(room.settings().exhaust860T, 1);

  auto* fan1PowerOn = Find<QComboBox>(w, Q("Combo排风1开机"));
  // Only the fan 1 power-on box is visible at first. Choosing entry 1 for fan 1's channel then
  // hides it.
  EXPECT_TRUE(fan1PowerOn->isVisible());
  EXPECT_FALSE(Find<QComboBox>(w, Q("Combo排风2开机"))->isVisible());
  Choose(Find<QComboBox>(w, Q("Combo排风1通道")), 1);
  EXPECT_EQ(room.settings().exhaustFan1Channel, 1);
  EXPECT_FALSE(fan1PowerOn->isVisible());

  // Scene-independent time: the global box goes, each scene shows its own.
  auto* voice = Find<QComboBox>(w, Q("Combo声控持续时间"));
  EXPECT_TRUE(voice->isVisible());
  Tick(Find<QCheckBox>(w, Q("Check开启场景独立时间")));
  EXPECT_EQ(room.settings().sceneIndependentTime, 1);
  EXPECT_FALSE(voice->isVisible());
  EXPECT_FALSE(Find<QLabel>(w, Q("Label声控持续时间"))->isVisible());

  // Fast beat: thresholds here, the fast-beat frame and the slow-beat caption there.
  Tick(Find<QCheckBox>(w, Q("Check开启快拍程序")));
  EXPECT_EQ(room.settings().fastBeatEnabled, 1);
  auto* enter = Find<QLineEdit>(w, Q("Text进入快拍"));
  EXPECT_TRUE(enter->isVisible());
  EXPECT_EQ(enter->text(), Q("21"));
  EXPECT_EQ(Find<QGroupBox>(scenes, Q("Frame低音程序"))->title(), Q("慢拍程序"));
  // Focus and typed entries work only because the room waits for the active window.
  enter->setFocus();
  enter->selectAll();
  // Each key is stored as it is typed. Return then sets the box to the stored value.
  QTest::keyClicks(enter, Q("4x"));
  EXPECT_EQ(room.settings().fastBeatEnterLevel, 4);  // "4" was stored, "4x" ignored
  QTest::keyClick(enter, Qt::Key_Return);
  EXPECT_EQ(enter->text(), Q("4"));
  enter->selectAll();
  QTest::keyClicks(enter, Q("300"));
  // Moving the focus to the exit box ends the entry. The 300 typed is stored and shown as 30.
  Find<QLineEdit>(w, Q("Text退出快拍"))->setFocus();
  EXPECT_EQ(room.settings().fastBeatEnterLevel, 30);
  EXPECT_EQ(enter->text(), Q("30"));

  // The scene window is shown first, since widgets of a hidden window never report visible.
  room.app->window->MenuAction(Q("场景"))->trigger();
  EXPECT_TRUE(Find<QGroupBox>(scenes, Q("Frame快拍程序"))->isVisible());
  EXPECT_TRUE(Find<QComboBox>(scenes, Q("Combo声控持续时间"))->isVisible());
}

TEST(SettingsWindow, KeptOnRelaysBackupAndAirConTest) {
  Room room;
  room.Start();
  room.Open();
  SettingsWindow* w = room.window;
  // Box 3 maps to index 2 of the kept-on relays, and the setting is written under its own key as
  // "1".
  Tick(Find<QCheckBox>(w, Name("Check继电器常开", 3)));
  EXPECT_EQ(room.console().Setting("3继电器常开"), "1");
  EXPECT_TRUE(room.console().keptOnRelays[2]);
  KeptOnRelays three{};
  three[2] = true;
  EXPECT_EQ(room.LastCommand(), BlankFrameCommand(three));
  // The offset skips two leading characters and then 514 bytes at two hex characters each, so 2 +
  // 1028 = 1030 is where byte 515 starts.
  EXPECT_EQ(room.LastCommand().substr(2 + 514 * 2, 2), "FF");  // byte 515

  // The stored setting is the entry index itself, while the period is derived from it.
  Choose(Find<QComboBox>(w, Q("Combo自动备份")), 3);
  EXPECT_EQ(room.console().Setting("参数文件自动备份"), "3");
  EXPECT_EQ(room.console().autoBackup.period, 120);

  Choose(Find<QComboBox>(w, Q("Combo空调选择")), 2);
  // The test command is built from the air-conditioner entry chosen just before.
  QTest::mouseClick(Find<QPushButton>(w, Q("Command空调测试")), Qt::LeftButton);
  EXPECT_EQ(room.LastCommand(), "AC0245");
}

TEST(SettingsWindow, InfraredLearningFlashesWithoutHoldingTheWindow) {
  Room room;
  room.Start();
  room.Open();
  SettingsWindow* w = room.window;
  auto* box = Find<QLineEdit>(w, Name("Text红外", 2));
  // The learning reply is only taken by the infrared box that has the focus, so box 2 is focused
  // and events are run before the check.
  box->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(box->hasFocus());

  // Keys outside hex digits and space are dropped.
  QTest::keyClicks(box, Q("1g2 x"));
  EXPECT_EQ(box->text(), Q("12 "));
  EXPECT_EQ(room.settings().infraredCode[2], "12 ");

  // The learning reply arrives through the link's reply dispatch; the flash is shown at once
  // and goes on the ticks that follow.
  room.console().link.TakeReceived(BuildFrame(Bytes{0x60, 0x00, 0xFF, 0x01, 0xFE, 0xFE}));
  EXPECT_EQ(box->text(), Q("00 FF 80 7F "));
  EXPECT_EQ(room.settings().infraredCode[2], "00 FF 80 7F ");
  EXPECT_TRUE(box->styleSheet().contains(QStringLiteral("0, 192, 0")));
  // The flash is cleared by ticks on the fake clock; 2000 ms is only the upper limit.
  EXPECT_TRUE(test::TickUntil(
      *room.app, [&] { return box->styleSheet().isEmpty(); }, 2000));

  // A wrong checksum byte changes nothing; neither does a reply while no box has the focus.
  room.console().link.TakeReceived(BuildFrame(Bytes{0x60, 0x01, 0x02, 0x03, 0x04, 0x00}));
  EXPECT_EQ(box->text(), Q("00 FF 80 7F "));
  // Focus moves to a combo, so no infrared box holds it when the next reply arrives.
  Find<QComboBox>(w, Q("Combo烟机"))->setFocus();
  QApplication::processEvents();
  room.console().link.TakeReceived(BuildFrame(Bytes{0x60, 0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(room.settings().infraredCode[2], "00 FF 80 7F ");
}

TEST(SettingsWindow, WallPanelMappingAndTheFirstStartRemarksFile) {
  Room room;
  room.Start();
  room.Open();
  SettingsWindow* w = room.window;
  // The remarks file is written into the room's folder at first start, and it supplies the scene
  // names shown on the buttons and labels.
  EXPECT_TRUE(std::filesystem::exists(room.dir / "场景备注.txt"));
  EXPECT_EQ(Find<QPushButton>(w, Name("Command墙板场景", 4))->text(), Q("[4]抒情"));
  EXPECT_EQ(Find<QPushButton>(w, Name("Command墙板场景", 13))->text(), Q("[13]"));
  EXPECT_EQ(Find<QLabel>(w, Name("LabelVod场景", 2))->text(), Q("[2]柔和"));
  auto* vod = Find<QComboBox>(w, Q("Combo关联VOD场景"));
  // Entry 0 means no scene, followed by 30 scene entries.
  ASSERT_EQ(vod->count(), 31);
  EXPECT_EQ(vod->itemText(0), Q("无"));

  // Clicking a wall-panel button highlights it and its VOD label, clears the other buttons, and
  // loads its mapping into the combo.
  QTest::mouseClick(Find<QPushButton>(w, Name("Command墙板场景", 2)), Qt::LeftButton);
  EXPECT_TRUE(Find<QPushButton>(w, Name("Command墙板场景", 2))->styleSheet().contains(QStringLiteral("128, 255, 128")));
  EXPECT_TRUE(Find<QPushButton>(w, Name("Command墙板场景", 1))->styleSheet().isEmpty());
  EXPECT_TRUE(Find<QLabel>(w, Name("LabelVod场景", 2))->styleSheet().contains(QStringLiteral("0, 0, 255")));
  EXPECT_EQ(vod->currentIndex(), 2);
  Choose(vod, 5);
  EXPECT_EQ(room.console().project.wallPanelToVodScene[2], 5);
  EXPECT_EQ(Find<QLabel>(w, Name("LabelVod场景", 2))->text(), Q("[5]"));
  // Entry 0 removes the mapping, and the label then shows the empty text.
  Choose(vod, 0);
  EXPECT_EQ(Find<QLabel>(w, Name("LabelVod场景", 2))->text(), Q("空"));

  // The selection survives leaving and coming back.
  room.app->window->MenuAction(Q("场景"))->trigger();
  room.Open();
  EXPECT_TRUE(Find<QPushButton>(w, Name("Command墙板场景", 2))->styleSheet().contains(QStringLiteral("128, 255, 128")));
}

// Answering no to the exit question keeps the program open and shows the settings window in the
// main window.
TEST(SettingsWindow, NoToTheExitQuestionOpensTheWindow) {
  Room room;
  room.Start();
  room.app->window->MenuAction(Q("场景"))->trigger();
  // The scripted dialogs answer the single expected question with no.
  room.dialogs.answers = {false};
  room.app->window->close();
  EXPECT_EQ(room.dialogs.asked, std::vector<std::string>{"要关闭程序吗？"});
  EXPECT_TRUE(room.app->window->isVisible());
  EXPECT_EQ(room.app->window->LastShown(), room.window);
  EXPECT_NE(room.console().autoBackup.period, 0);  // the backup interval was read first
}

TEST(SettingsWindow, RedrawsWhenTheProjectIsReplaced) {
  Room room;
  room.Start();
  room.Open();
  room.console().project.settings.climaxDuration = 90;
  room.console().project.settings.infraredCode[1] = "01 02 03 04 ";
  // The replace callbacks are called directly, as replacing a project would. The window must
  // redraw from the changed settings without being reopened.
  for (auto& redraw : room.console().onProjectReplaced) redraw();
  EXPECT_EQ(Find<QComboBox>(room.window, Q("Combo高潮持续时间"))->currentText(), Q("90"));
  EXPECT_EQ(Find<QLineEdit>(room.window, Name("Text红外", 1))->text(), Q("01 02 03 04 "));
}

}  // namespace
}  // namespace v860
