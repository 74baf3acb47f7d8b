#include "materials/ui/material_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <iostream>

#include "app/key_value.h"
#include "app/ui/startup.h"
#include "app/ui/window_helpers.h"
#include "fixtures/ui/fixture_window.h"
#include "support/console_room.h"

namespace v860 {
namespace {

using ui::ControlName;

using test::Find;
using test::Q;

using test::TypeOver;

using test::ClickButton;

// Check and option boxes take clicks on their box and caption, at the left.
void ClickBox(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

struct Room : test::ConsoleRoom {
  FixtureWindow* fixtures = nullptr;
  MaterialWindow* window = nullptr;

  // Fixture 2: `channels` channels described ch1.., 4 units at 1, 41, 81, 0; material 3 of
  // `steps` steps of 2 s, channel 1 selected when it has steps, entered from the fixture
  // window on its last step.
  void Start(int channels = 12, int steps = 0) {
    ConsoleRoom::Start(test::RoomOptions().Active());
    Project& p = project();
    p.fixtures[2].name = u"摇头";
    p.fixtures[2].channelCount = channels;
    p.fixtures[2].unitCount = 4;
    p.fixtures[2].unitAddress = {0, 1, 41, 81, 0};
    for (int c = 1; c <= channels; ++c) p.fixtures[2].channelDescription[c] = u"ch" + Utf16(std::to_string(c));
    Material& m = material();
    m.stepCount = steps;
    for (int s = 1; s <= steps; ++s) m.SetStepTime(s, 20);
    if (steps > 0) m.channelUsed[1] = 1;
    window = qobject_cast<MaterialWindow*>(OpenMaterialEditor(2, 3));
    fixtures = FindFixtureWindow(*app);
    ASSERT_NE(window, nullptr);
    for (int s = 1; s < steps; ++s) ClickButton(window, "Command下一步");
  }
  Material& material() { return project().MaterialAt(2, 3); }
  QLineEdit* Value(int channel) { return Find<QLineEdit>(window, ControlName("Text数值", channel)); }
};

TEST(MaterialWindow, EnteredFromTheFixtureWindowItShowsTheFixturesChannels) {
  Room room;
  room.Start();
  MaterialWindow* w = room.window;
  Console& console = room.console();
  EXPECT_EQ(room.Shown(), w);
  EXPECT_EQ(console.activeEditor, ActiveEditor::kMaterial);
  EXPECT_EQ(Find<QLabel>(w, "Label灯具类型")->text(), Q("摇头"));
  EXPECT_EQ(Find<QLabel>(w, "Label总步数")->text(), Q("共0步"));
  // First start wrote the quick-remark presets.
  EXPECT_EQ(ReadKeyValue(room.dir / "set.ini", "通道备注3"), "X微调");

  TypeOver(Find<QLineEdit>(w, "Text素材名称"), Q("跑马"));
  EXPECT_EQ(room.material().name, u"跑马");

  // Rows and the channel list follow the 12 channels.
  auto* list = Find<QListWidget>(w, "List通道选择");
  ASSERT_EQ(list->count(), 12);
  EXPECT_EQ(list->item(11)->text(), Q("12  ch12"));
  EXPECT_TRUE(room.Value(12)->isVisible());
  EXPECT_FALSE(room.Value(13)->isVisible());
  EXPECT_FALSE(Find<QCheckBox>(w, ControlName("Check渐变", 13))->isVisible());
  EXPECT_EQ(Find<QLineEdit>(w, ControlName("Text通道备注", 5))->text(), Q("ch5"));
}

// Typed values, their keys (- + C V X), a refused entry, constants of channels not selected,
// fades.
TEST(MaterialWindow, ValueBoxesAndTheirKeys) {
  Room room;
  room.Start();
  MaterialWindow* w = room.window;
  auto* list = Find<QListWidget>(w, "List通道选择");
  ClickButton(w, "Command加一步");
  EXPECT_EQ(room.material().stepCount, 1);
  EXPECT_EQ(Find<QLabel>(w, "Label总步数")->text(), Q("共1步"));
  test::ClickCheckIndicator(list, list->item(0));
  test::ClickCheckIndicator(list, list->item(1));
  EXPECT_EQ(room.material().channelUsed[1], 1);
  auto* value1 = room.Value(1);
  auto* value2 = room.Value(2);
  EXPECT_EQ(value1->palette().color(QPalette::Base), QColor(255, 255, 192));
  EXPECT_EQ(room.Value(3)->palette().color(QPalette::Base), QColor(192, 192, 192));

  TypeOver(value1, Q("120"));
  EXPECT_EQ(room.material().Value(1, 1, 1), 120);
  QTest::keyClick(value1, Qt::Key_Minus);
  EXPECT_EQ(room.material().Value(1, 1, 1), 119);
  QTest::keyClick(value1, Qt::Key_Plus);
  QTest::keyClick(value1, Qt::Key_C);
  test::ClickToFocus(value2);
  QTest::keyClick(value2, Qt::Key_V);
  EXPECT_EQ(value2->text(), Q("120"));
  EXPECT_EQ(room.material().Value(1, 1, 2), 120);
  test::ClickToFocus(value1);
  QTest::keyClick(value1, Qt::Key_X);
  QTest::keyClick(value1, Qt::Key_Backspace);
  EXPECT_EQ(value1->text(), Q("120"));
  // Refused when the entry ends: the value from before it (not the typed 30) stays.
  TypeOver(value1, Q("300"));
  QTest::keyClick(value1, Qt::Key_Return);
  EXPECT_EQ(room.material().Value(1, 1, 1), 120);
  EXPECT_EQ(value1->text(), Q("120"));
  // A channel not selected: the same value in every unit.
  TypeOver(room.Value(3), Q("7"));
  EXPECT_EQ(room.material().Value(1, 20, 3), 7);
  ClickBox(Find<QCheckBox>(w, ControlName("Check渐变", 1)));
  EXPECT_EQ(room.material().Fade(1, 1, 1), 1);
}

// Copy-and-add, the navigation buttons, the "," and "." keys, the step list, deleting,
// copying and pasting a step.
TEST(MaterialWindow, StepsAreAddedWalkedCopiedAndDeleted) {
  Room room;
  room.Start(12, 1);
  MaterialWindow* w = room.window;
  Console& console = room.console();
  auto* value1 = room.Value(1);
  TypeOver(value1, Q("120"));
  TypeOver(room.Value(3), Q("7"));
  ClickBox(Find<QCheckBox>(w, ControlName("Check渐变", 1)));

  ClickButton(w, "Command复制并加一步");
  ClickButton(w, "Command加一步");
  EXPECT_EQ(room.material().stepCount, 3);
  EXPECT_EQ(console.selection.step, 3);
  EXPECT_EQ(value1->text(), Q("0"));
  EXPECT_EQ(room.Value(3)->text(), Q("7"));
  auto* steps = Find<QComboBox>(w, "Combo当前步");
  EXPECT_EQ(steps->count(), 3);
  QTest::keyClick(value1, Qt::Key_Comma);
  EXPECT_EQ(console.selection.step, 2);
  EXPECT_EQ(value1->text(), Q("120"));
  EXPECT_TRUE(Find<QCheckBox>(w, ControlName("Check渐变", 1))->isChecked());
  QTest::keyClick(Find<QPushButton>(w, "Command加一步"), Qt::Key_Period);
  EXPECT_EQ(console.selection.step, 3);
  ClickButton(w, "Command上一步");
  EXPECT_EQ(steps->currentIndex(), 1);
  ClickButton(w, "Command下一步");
  EXPECT_EQ(steps->currentText(), Q("3"));
  ClickButton(w, "Command删除一步");
  EXPECT_EQ(room.material().stepCount, 2);
  ClickButton(w, "Command上一步");
  ClickButton(w, "Command复制步");
  ClickButton(w, "Command下一步");
  ClickButton(w, "Command粘贴步");
  EXPECT_EQ(room.material().Value(2, 1, 1), 120);
}

// The step time by its scroll bar, its box and label, and A for every step.
TEST(MaterialWindow, StepTimeByScrollBarBoxAndKey) {
  Room room;
  room.Start(12, 2);
  MaterialWindow* w = room.window;
  auto* scroll = Find<QScrollBar>(w, "HScrol时长");
  EXPECT_EQ(scroll->minimum(), 1);
  scroll->setValue(55);
  EXPECT_EQ(room.material().StepTime(2), 55);
  EXPECT_EQ(Find<QLabel>(w, "Label时长显示")->text(), Q("5.5秒"));
  auto* time = Find<QLineEdit>(w, "Text时长");
  EXPECT_EQ(time->text(), Q("55"));
  TypeOver(time, Q("0"));
  EXPECT_EQ(room.material().StepTime(2), 10);
  EXPECT_EQ(time->text(), Q("10"));
  EXPECT_EQ(room.material().StepTime(1), 20);
  room.dialogs.answers = {true};
  QTest::keyClick(time, Qt::Key_A);
  EXPECT_EQ(room.dialogs.asked.back(), "是否把该时间覆盖到所有步？");
  EXPECT_EQ(room.material().StepTime(1), 10);
}

// Call mode 2 forces trigger 0, shows the separator box and disables the triggers.
TEST(MaterialWindow, CallModeTwoTakesTheTriggersAndShowsTheSeparator) {
  Room room;
  room.Start(12, 2);
  MaterialWindow* w = room.window;
  ClickBox(Find<QRadioButton>(w, ControlName("Option触发", 4)));
  EXPECT_EQ(room.material().triggerMode, 4);
  EXPECT_TRUE(Find<QRadioButton>(w, ControlName("Option触发", 4))->styleSheet().contains("255, 0, 0"));
  auto* separator = Find<QCheckBox>(w, "Check分隔标记");
  EXPECT_FALSE(separator->isVisible());
  ClickBox(Find<QRadioButton>(w, ControlName("Option调用模式", 2)));
  EXPECT_EQ(room.material().callMode, 2);
  EXPECT_EQ(room.material().triggerMode, 0);
  EXPECT_TRUE(separator->isVisible());
  EXPECT_FALSE(Find<QRadioButton>(w, ControlName("Option触发", 5))->isEnabled());
  EXPECT_FALSE(Find<QRadioButton>(w, ControlName("Option触发", 2))->isVisible());
  ClickBox(separator);
  EXPECT_EQ(room.material().StepSeparator(2), 1);
}

// Unit buttons are captioned with their addresses (unit 4, at 0, hidden); a right click
// links a unit, odd / even / all choose units; then whole rows: to 255, to 0, copied and
// pasted, and every channel selected.
TEST(MaterialWindow, UnitsLinkedChosenAndWholeRows) {
  Room room;
  room.Start(12, 2);
  MaterialWindow* w = room.window;
  Console& console = room.console();
  auto* value1 = room.Value(1);
  auto* unit2 = Find<QPushButton>(w, ControlName("Command灯具个数", 2));
  EXPECT_EQ(unit2->text(), Q("41"));
  EXPECT_FALSE(Find<QPushButton>(w, ControlName("Command灯具个数", 4))->isVisible());
  QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(4, 4), unit2->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(unit2, &right);
  EXPECT_TRUE(unit2->styleSheet().contains("128, 255, 255"));
  TypeOver(value1, Q("33"));
  EXPECT_EQ(room.material().Value(2, 2, 1), 33);
  ClickBox(Find<QCheckBox>(w, "Check联动时完全同步"));
  EXPECT_EQ(ReadKeyValue(room.dir / "set.ini", "联动时完全同步"), "1");
  ClickButton(w, "Command双数");
  EXPECT_EQ(console.selection.unit, 2);
  EXPECT_TRUE(unit2->styleSheet().contains("0, 255, 0"));
  ClickButton(w, "Command单数");
  ClickButton(w, "Command全选");
  QTest::mouseClick(Find<QPushButton>(w, ControlName("Command灯具个数", 3)), Qt::LeftButton);
  EXPECT_EQ(console.selection.unit, 3);
  EXPECT_TRUE(unit2->styleSheet().contains("255, 255, 192"));

  ClickButton(w, "Command变255");
  EXPECT_EQ(value1->text(), Q("255"));
  EXPECT_EQ(room.material().Value(2, 3, 12), 255);
  ClickButton(w, "Command复制当前通道");
  ClickButton(w, "Command当前通道归0");
  EXPECT_EQ(room.material().Value(2, 3, 1), 0);
  ClickButton(w, "Command粘贴当前通道");
  EXPECT_EQ(room.material().Value(2, 3, 1), 255);
  auto* list = Find<QListWidget>(w, "List通道选择");
  ClickButton(w, "check_全选通道");
  EXPECT_EQ(list->item(11)->checkState(), Qt::Checked);
  EXPECT_EQ(room.material().channelUsed[12], 1);
}

// A double click on a remark opens the panel; a preset, or text typed there, becomes the
// fixture's description.
TEST(MaterialWindow, ChannelRemarksFromThePanel) {
  Room room;
  room.Start();
  MaterialWindow* w = room.window;
  auto* list = Find<QListWidget>(w, "List通道选择");
  auto* remark3 = Find<QLineEdit>(w, ControlName("Text通道备注", 3));
  auto* panel = Find<QGroupBox>(w, "Frame便捷通道备注");
  EXPECT_FALSE(panel->isVisible());
  QTest::mouseDClick(remark3, Qt::LeftButton);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(Find<QLineEdit>(w, "Text通道备注快捷编辑")->text(), Q("ch3"));
  EXPECT_EQ(Find<QPushButton>(w, ControlName("Command通道备注", 14))->text(), Q("G"));
  ClickButton(w, "Command通道备注(14)");
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(remark3->text(), Q("G"));
  EXPECT_EQ(room.project().fixtures[2].channelDescription[3], u"G");
  QTest::mouseDClick(remark3, Qt::LeftButton);
  TypeOver(Find<QLineEdit>(w, "Text通道备注快捷编辑"), Q("绿"));
  EXPECT_EQ(room.project().fixtures[2].channelDescription[3], u"绿");
  EXPECT_EQ(list->item(2)->text(), Q("3  绿"));
  ClickButton(w, "Command便捷通道备注");
  EXPECT_FALSE(panel->isVisible());
}

// Save, a refused open that leaves everything as it was, deleting the material (its empty
// step count blinks), the saved file read back, and 返回.
TEST(MaterialWindow, FilesDeletionAndReturn) {
  Room room;
  room.Start(12, 2);
  MaterialWindow* w = room.window;
  Console& console = room.console();
  TypeOver(Find<QLineEdit>(w, "Text素材名称"), Q("跑马"));
  room.dialogs.files = {(room.dir / "m").string()};
  ClickButton(w, "Command保存");
  EXPECT_TRUE(std::filesystem::exists(room.dir / "m.sc10"));
  room.dir.Write("bad.sc10", "\x17\x03\x31");
  const Material before = room.material();
  room.dialogs.files = {(room.dir / "bad.sc10").string()};
  ClickButton(w, "Command打开");
  EXPECT_EQ(room.dialogs.informed.back(), "文件版本不符！！！");
  EXPECT_TRUE(room.material() == before);

  room.dialogs.answers = {true};
  ClickButton(w, "Command删除素材");
  EXPECT_EQ(room.material().stepCount, 0);
  EXPECT_EQ(Find<QLineEdit>(w, "Text素材名称")->text(), QString());
  // The blink comes from the 200 ms tier while the window is shown.
  auto* count = Find<QLabel>(w, "Label总步数");
  room.Tick(200);
  const QString a = count->styleSheet();
  room.Tick(200);
  const QString b = count->styleSheet();
  EXPECT_TRUE((a + b).contains("255, 128, 255"));
  EXPECT_NE(a, b);

  // The saved file comes back through the material-library entry.
  ASSERT_TRUE(console.loadMaterialFromFile);
  EXPECT_TRUE(console.loadMaterialFromFile(room.dir / "m.sc10"));
  EXPECT_EQ(room.material().stepCount, 2);
  EXPECT_EQ(Find<QLineEdit>(w, "Text素材名称")->text(), Q("跑马"));
  EXPECT_FALSE(console.loadMaterialFromFile(room.dir / "bad.sc10"));

  ClickButton(w, "Command返回");
  EXPECT_EQ(room.Shown(), room.fixtures);
  EXPECT_EQ(console.activeEditor, ActiveEditor::kNone);
  EXPECT_EQ(Find<QListWidget>(room.fixtures, "List素材")->item(2)->text(), Q("03 -   < 跑马 >"));
}

TEST(MaterialWindow, LegacyRowsAndTheProjectReplaced) {
  Room room;
  room.Start(40);
  MaterialWindow* w = room.window;
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(Find<QLineEdit>(w, ControlName("Text数值", 40))->isVisible());
  // 打开老文件, cancelled: 20 rows.
  room.dialogs.files = {std::nullopt};
  ClickButton(w, "Command打开老文件");
  EXPECT_TRUE(Find<QLineEdit>(w, ControlName("Text数值", 20))->isVisible());
  EXPECT_FALSE(Find<QLineEdit>(w, ControlName("Text数值", 21))->isVisible());
  EXPECT_EQ(Find<QListWidget>(w, "List通道选择")->count(), 20);
  // Whole-row edits say, once, that channels 21..40 are left as they are.
  ClickButton(w, "Command变255");
  ClickButton(w, "Command粘贴当前通道");
  EXPECT_EQ(std::count(room.dialogs.informed.begin(), room.dialogs.informed.end(), std::string(kLegacyRowsKept)), 1);
  room.dialogs.files = {std::nullopt};
  ClickButton(w, "Command打开");
  EXPECT_TRUE(Find<QLineEdit>(w, ControlName("Text数值", 21))->isVisible());
  EXPECT_EQ(Find<QListWidget>(w, "List通道选择")->count(), 40);

  // A replaced project is redrawn at once.
  room.project().MaterialAt(2, 3).name = u"新";
  room.project().MaterialAt(2, 3).stepCount = 4;
  room.console().ProjectReplaced();
  EXPECT_EQ(Find<QLabel>(w, "Label总步数")->text(), Q("共4步"));
  EXPECT_EQ(Find<QLineEdit>(w, "Text素材名称")->text(), Q("新"));
  room.project().fixtures[2].unitCount = 0;
  room.console().ProjectReplaced();
  EXPECT_EQ(room.app->window->LastShown(), room.fixtures);
}

// Step navigation of a full 350-step material redraws the 40 rows without new widgets.
TEST(MaterialWindow, StepNavigationRedrawTime) {
  Room room;
  room.Start(40);
  MaterialWindow* w = room.window;
  ASSERT_NE(w, nullptr);
  Material& m = room.material();
  m.stepCount = 350;
  for (int c = 1; c <= 40; c += 2) m.channelUsed[c] = 1;
  for (int s = 1; s <= 350; ++s)
    for (int u = 1; u <= 20; ++u)
      for (int c = 1; c <= 40; ++c) {
        m.SetValue(s, u, c, static_cast<std::uint8_t>(s + u + c));
        m.SetFade(s, u, c, static_cast<std::uint8_t>((s + c) % 2));
      }
  ASSERT_EQ(room.OpenMaterialEditor(2, 3), w);
  auto* value1 = Find<QLineEdit>(w, ControlName("Text数值", 1));
  auto* next = Find<QPushButton>(w, "Command下一步");
  const int widgets = static_cast<int>(w->findChildren<QWidget*>().size());
  QApplication::processEvents();
  // Processor time of this thread, so that other work on the machine does not count.
  const auto cpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  const double start = cpuMs();
  constexpr int kSteps = 200;
  // The button's own handler and the paint that follows; no mouse simulation.
  for (int i = 0; i < kSteps; ++i) {
    next->click();
    QApplication::processEvents();
  }
  const double perStep = (cpuMs() - start) / kSteps;
  std::cout << "step navigation redraw: " << perStep << " ms per step (40 rows, 350 steps)\n";
  EXPECT_EQ(room.app->console->selection.step, kSteps + 1);
  EXPECT_EQ(value1->text(), QString::number((kSteps + 1 + 1 + 1) % 256));
  EXPECT_EQ(w->findChild<QLineEdit*>(ControlName("Text数值", 1)), value1);
  EXPECT_EQ(static_cast<int>(w->findChildren<QWidget*>().size()), widgets);
  // One frame (16 ms) in a plain build; the sanitizers make everything about three times slower.
#ifdef __SANITIZE_ADDRESS__
  constexpr double kFrameMs = 48.0;
#else
  constexpr double kFrameMs = 16.0;
#endif
  EXPECT_LT(perStep, kFrameMs);
  // The window fits at 1366 x 768 without scrolling sideways.
  EXPECT_LE(w->findChild<QWidget*>(Q("Frame素材内容"))->minimumSizeHint().width(), 1366);
  std::cout << "content size hint: " << w->findChild<QWidget*>(Q("Frame素材内容"))->sizeHint().width() << " x "
            << w->findChild<QWidget*>(Q("Frame素材内容"))->sizeHint().height() << "\n";
}

}  // namespace
}  // namespace v860
