// The material window driven as an installer drives it: ticks in the channel list, typed
// entries that are refused, the wheel, undo and redo, and the window at 1366 x 768.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/ui/startup.h"
#include "app/ui/window_helpers.h"
#include "materials/ui/colour_picker.h"
#include "materials/ui/fader.h"
#include "materials/ui/material_window.h"
#include "materials/ui/xy_pad.h"
#include "support/console_room.h"

namespace v860 {
namespace {

using test::Click;
using test::ClickCheckIndicator;
using test::Find;
using test::Press;
using test::Q;
using test::Type;
using test::TypeOver;
using test::Wheel;
using ui::ControlName;

// The main window on the area a 1366 x 768 screen leaves beside a panel.
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768 - 32;

// Fixture 2 with `channels` channels and units at 1, 41, 81; material 3 opened from the
// fixture window, `steps` steps, channels 1..`selected` selected.
struct Room : test::ConsoleRoom {
  MaterialWindow* window = nullptr;

  explicit Room(int channels = 12, int steps = 0, int selected = 0)
      : ConsoleRoom(test::RoomOptions().Size({kScreenWidth, kScreenHeight}).Active()) {
    Fixture& fx = project().fixtures[2];
    fx.name = u"摇头";
    fx.channelCount = channels;
    fx.unitCount = 3;
    fx.unitAddress = {0, 1, 41, 81};
    Material& m = material();
    m.stepCount = steps;
    for (int s = 1; s <= steps; ++s) m.SetStepTime(s, 20);
    for (int c = 1; c <= selected; ++c) m.channelUsed[c] = 1;
    window = Owned<MaterialWindow>();
    EXPECT_EQ(OpenMaterialEditor(2, 3), window);
  }
  Material& material() { return project().MaterialAt(2, 3); }
  QLineEdit* Box(int channel) { return Find<QLineEdit>(window, ControlName("Text数值", channel)); }
  QLineEdit* TimeBox() { return Find<QLineEdit>(window, "Text时长"); }
  QListWidget* List() { return Find<QListWidget>(window, "List通道选择"); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(window, name); }
  // A click somewhere that takes no value: the name box.
  void ClickAway() { Click(Find<QLineEdit>(window, "Text素材名称")); }
};

TEST(MaterialInput, ChannelTicksByMouseAndSpaceStayOnAnEmptyMaterial) {
  Room room;
  QListWidget* list = room.List();
  ASSERT_EQ(list->count(), 12);
  // Every item carries a check box, ticked or not.
  for (int row = 0; row < list->count(); ++row) EXPECT_TRUE(list->item(row)->data(Qt::CheckStateRole).isValid()) << row;

  for (int row : {0, 1, 2}) ClickCheckIndicator(list, list->item(row));
  for (int row : {0, 1, 2}) EXPECT_EQ(list->item(row)->checkState(), Qt::Checked) << row;
  Click(room.Button("Command加一步"));
  EXPECT_EQ(room.material().stepCount, 1);
  for (int c = 1; c <= 12; ++c) EXPECT_EQ(room.material().channelUsed[c], c <= 3 ? 1 : 0) << c;
  EXPECT_EQ(room.Box(2)->palette().color(QPalette::Base), QColor(255, 255, 192));

  // A second click unticks; Space on the item clicked last ticks it again.
  ClickCheckIndicator(list, list->item(1));
  EXPECT_EQ(room.material().channelUsed[2], 0);
  Click(list->viewport(), list->visualItemRect(list->item(1)).center());
  ASSERT_EQ(list->currentRow(), 1);
  Press(list, Qt::Key_Space);
  EXPECT_EQ(room.material().channelUsed[2], 1);
  EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);

  // A remark preset renames an item without touching the ticks.
  test::DoubleClick(Find<QLineEdit>(room.window, ControlName("Text通道备注", 5)));
  Click(room.Button("Command通道备注(1)"));
  EXPECT_EQ(list->item(4)->text(), Q("5  X"));
  for (int c = 1; c <= 12; ++c) EXPECT_EQ(room.material().channelUsed[c], c <= 3 ? 1 : 0) << c;
}

TEST(MaterialInput, SelectAllAndRemarkPresetKeepTicksOfAnEmptyMaterial) {
  Room room;
  QListWidget* list = room.List();
  Click(room.Button("check_全选通道"));
  for (int row = 0; row < 12; ++row) EXPECT_EQ(list->item(row)->checkState(), Qt::Checked) << row;
  ClickCheckIndicator(list, list->item(4));
  test::DoubleClick(Find<QLineEdit>(room.window, ControlName("Text通道备注", 2)));
  Click(room.Button("Command通道备注(2)"));
  for (int c = 1; c <= 12; ++c) EXPECT_EQ(room.material().channelUsed[c], c == 5 ? 0 : 1) << c;
  for (int row = 0; row < 12; ++row)
    EXPECT_EQ(list->item(row)->checkState(), row == 4 ? Qt::Unchecked : Qt::Checked) << row;
}

// Typed key by key, 999 passes through 9 and 99 (stored and sent live as typed); refused at
// its end, the value from before the entry is stored again and shown, and the box is marked
// until it shows a stored value again. The entry leaves one undo step or none.
TEST(MaterialInput, RefusedEntryPutsBackTheValueFromBeforeIt) {
  struct Case {
    const char* typed;
    bool byEnter;
    int stored;
    bool refused;
  };
  const Case cases[] = {
      {"999", true, 7, true},
      {"999", false, 7, true},
      {"200", true, 200, false},
      {"", false, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.byEnter ? " Enter" : " click away"));
    Room room(12, 2, 3);
    QLineEdit* box = room.Box(2);
    TypeOver(box, Q("7"));
    room.ClickAway();
    ASSERT_EQ(room.material().Value(1, 1, 2), 7);
    History& history = room.app->console->history;
    const std::size_t steps = history.UndoCount();

    test::ClickToFocus(box);
    Press(box, Qt::Key_End);
    Press(box, Qt::Key_Home, Qt::ShiftModifier);
    Press(box, Qt::Key_Delete);
    Type(box, Q(c.typed));
    if (c.byEnter)
      Press(box, Qt::Key_Return);
    else
      room.ClickAway();
    EXPECT_EQ(room.material().Value(1, 1, 2), c.stored);
    EXPECT_EQ(box->text(), QString::number(c.stored));
    EXPECT_EQ(box->property("refused").toBool(), c.refused);
    EXPECT_LE(history.UndoCount(), steps + 1);
    if (c.refused && history.UndoCount() > steps) {
      // Undoing the entry changes nothing: no prefix stays behind it.
      const Material before = room.material();
      Press(room.window, Qt::Key_Z, Qt::ControlModifier);
      EXPECT_TRUE(room.material() == before);
    }
    // A new step shows stored values: the mark goes.
    Click(room.Button("Command下一步"));
    EXPECT_FALSE(box->property("refused").toBool());
  }
}

TEST(MaterialInput, RefusedTimeEntryPutsBackTheTimeAndTheAKeySaysWhy) {
  Room room(12, 2, 3);
  QLineEdit* time = room.TimeBox();
  ASSERT_EQ(time->text(), Q("20"));
  TypeOver(time, Q("300"));
  EXPECT_TRUE(time->property("refused").toBool());
  Press(time, Qt::Key_Return);
  EXPECT_EQ(room.material().StepTime(1), 20);
  EXPECT_EQ(time->text(), Q("20"));
  EXPECT_TRUE(time->property("refused").toBool());
  TypeOver(time, Q("45"));
  EXPECT_EQ(room.material().StepTime(1), 45);
  EXPECT_FALSE(time->property("refused").toBool());

  // "A" on a box whose text is refused: the user is told why nothing is asked or changed.
  TypeOver(time, Q("300"));
  room.dialogs.answers = {true};
  Press(time, Qt::Key_A);
  EXPECT_TRUE(room.dialogs.asked.empty());
  ASSERT_FALSE(room.dialogs.informed.empty());
  EXPECT_NE(room.dialogs.informed.back().find("0到250"), std::string::npos);
  EXPECT_EQ(room.material().StepTime(2), 20);
}

// The wheel changes a value box, the time box or a fader's box only while that box has the
// focus; elsewhere it scrolls the page and stores nothing.
TEST(MaterialInput, WheelChangesOnlyTheFocusedBox) {
  Room room(40, 1, 40);
  room.app->window->resize(900, 500);  // small enough for the page to scroll
  QApplication::processEvents();
  auto* page = Find<QScrollArea>(room.window, "Scroll素材");
  ASSERT_GT(page->verticalScrollBar()->maximum(), 0);
  TypeOver(room.Box(3), Q("100"));
  room.ClickAway();
  const Material before = room.material();
  const std::uint64_t sent = room.app->console->link.framesSent;
  const std::size_t queued = room.app->console->link.Queue().size();

  Fader* fader3 = Find<Fader>(room.window, ControlName("Picture推杆", 3));
  QWidget* unfocused[] = {room.Box(3), room.Box(4), room.TimeBox(), fader3};
  for (QWidget* w : unfocused) {
    page->verticalScrollBar()->setValue(0);
    Wheel(w, -1);
    EXPECT_TRUE(room.material() == before) << w->objectName().toStdString();
    EXPECT_GT(page->verticalScrollBar()->value(), 0) << w->objectName().toStdString();
  }
  EXPECT_EQ(room.app->console->link.framesSent, sent);
  EXPECT_EQ(room.app->console->link.Queue().size(), queued);

  // Focused by a click: the box under the wheel changes, not the last focused one.
  test::ClickToFocus(room.Box(3));
  Wheel(room.Box(3), 1);
  EXPECT_EQ(room.material().Value(1, 1, 3), 101);
  Wheel(room.Box(4), 1);
  EXPECT_EQ(room.material().Value(1, 1, 4), 0);
  EXPECT_EQ(room.material().Value(1, 1, 3), 101);
  // Over the fader of the focused box: that box, for fine-tuning after a drag.
  Wheel(fader3, -1);
  EXPECT_EQ(room.material().Value(1, 1, 3), 100);
  EXPECT_EQ(fader3->Value(), 100);
  // The time box by click, then the wheel.
  test::ClickToFocus(room.TimeBox());
  Wheel(room.TimeBox(), 1);
  EXPECT_EQ(room.material().StepTime(1), 21);
}

// A value typed into a channel that is not selected is a constant in every step and unit;
// an unrelated undo and its redo leave it as it is.
TEST(MaterialInput, UndoAndRedoKeepTheConstantsOfChannelsNotSelected) {
  Room room(12, 3, 2);
  TypeOver(room.Box(5), Q("100"));
  room.ClickAway();
  ASSERT_EQ(room.material().Value(3, 3, 5), 100);
  Type(Find<QLineEdit>(room.window, "Text素材名称"), Q("跑马"));
  const Material named = room.material();
  Press(room.window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(room.material().name.empty());
  for (int s = 1; s <= 3; ++s)
    for (int u = 1; u <= 20; ++u) ASSERT_EQ(room.material().Value(s, u, 5), 100) << s << " " << u;
  EXPECT_EQ(room.Box(5)->text(), Q("100"));
  Press(room.window, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(room.material() == named);
}

TEST(MaterialInput, RedoOfAddStepShowsTheAddedStep) {
  Room room(12, 4, 2);
  Click(room.Button("Command下一步"));
  Click(room.Button("Command加一步"));
  ASSERT_EQ(room.app->console->selection.step, 3);
  Press(room.window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(room.material().stepCount, 4);
  EXPECT_EQ(room.app->console->selection.step, 2);
  Press(room.window, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(room.material().stepCount, 5);
  EXPECT_EQ(room.app->console->selection.step, 3);
  EXPECT_EQ(Find<QComboBox>(room.window, "Combo当前步")->currentText(), Q("3"));
}

// The colour picker opens beside its button, not over the editor's corner; its close button
// and Escape close it.
TEST(MaterialInput, ColourPickerOpensBesideAndCloses) {
  Room room(12, 1, 3);
  QPushButton* open = room.Button("Command颜色生成");
  Click(open);
  QWidget* picker = room.window->ColourPicker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->isVisible());
  EXPECT_FALSE(picker->windowTitle().isEmpty());
  const QRect button(open->mapToGlobal(QPoint(0, 0)), open->size());
  EXPECT_FALSE(picker->frameGeometry().intersects(button));
  EXPECT_NE(picker->pos(), QPoint(0, 0));
  Press(picker, Qt::Key_Escape);
  EXPECT_FALSE(picker->isVisible());
  Click(open);
  ASSERT_TRUE(picker->isVisible());
  Click(Find<QPushButton>(picker, "Command关闭色盘"));
  EXPECT_FALSE(picker->isVisible());
}

// At 1366 x 768 the 40-channel editor, with the XY pad open too, needs no horizontal scroll.
TEST(MaterialInput, FortyChannelsFitA1366By768Screen) {
  Room room(40, 1, 40);
  room.project().fixtures[2].channelDescription[1] = u"X";
  room.project().fixtures[2].channelDescription[2] = u"Y";
  ASSERT_EQ(room.OpenMaterialEditor(2, 3), room.window);
  auto* page = Find<QScrollArea>(room.window, "Scroll素材");
  QApplication::processEvents();
  EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0) << page->widget()->minimumSizeHint().width();
  test::DoubleClick(room.window->xyPad());
  ASSERT_TRUE(room.window->xyPad()->IsOpen());
  QApplication::processEvents();
  EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0) << page->widget()->minimumSizeHint().width();
  for (const char* name : {"Command返回", "Command播放", "Combo复制步数"}) {
    QWidget* w = room.window->findChild<QWidget*>(Q(name));
    ASSERT_NE(w, nullptr) << name;
    const QRect shown(w->mapTo(page->viewport(), QPoint(0, 0)), w->size());
    EXPECT_TRUE(page->viewport()->rect().contains(shown.topLeft()) && shown.right() <= page->viewport()->width())
        << name;
  }
}

}  // namespace
}  // namespace v860
