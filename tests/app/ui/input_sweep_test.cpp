// Every window the console builds, swept as a careless hand would: the wheel rolled over every
// control that does not have the focus changes nothing and sends nothing, and every check box
// and checkable item toggles by a click on its indicator.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <functional>

#include "app/ui/startup.h"
#include "app/ui/wheel_focus.h"
#include "device/ui/device_windows.h"
#include "device/ui/live_output_owner.h"
#include "doorplate/ui/door_plate_window.h"
#include "fixtures/ui/fixture_window.h"
#include "ipc/message.h"
#include "ipc/ui/receive_window.h"
#include "link/ui/link_windows.h"
#include "materials/ui/material_window.h"
#include "programs/ui/program_window.h"
#include "scenes/ui/scene_window.h"
#include "settings/ui/settings_window.h"
#include "support/console_room.h"

namespace v860 {
namespace {

using test::Q;

// A room with a fixture, a material with steps, a program and a scene that uses it.
struct Room : test::ConsoleRoom {
  Room() : ConsoleRoom(test::RoomOptions().Size({1366, 736})) {
    Project& p = project();
    Fixture& fx = p.fixtures[2];
    fx.name = u"摇头";
    fx.channelCount = 8;
    fx.unitCount = 3;
    fx.unitAddress = {0, 1, 9, 17};
    fx.channelDescription[1] = u"X";
    fx.channelDescription[2] = u"Y";
    Material& m = p.MaterialAt(2, 3);
    m.name = u"跑马";
    m.stepCount = 3;
    for (int s = 1; s <= 3; ++s) m.SetStepTime(s, 20);
    m.channelUsed[1] = m.channelUsed[2] = 1;
    p.programs[1].stepCount = 2;
    p.programs[1].SetStepMaterialSlot(1, 2, 1, 3);
    p.scenes[1].noBassPrograms[1] = 1;
  }

  // A window that floats over the main window, shown by the last click.
  static QWidget* FloatingWindow(const QWidget* main) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != main && w->isVisible() && !qobject_cast<QMenu*>(w)) return w;
    return nullptr;
  }

  // Each window as the installer reaches it; `visit` runs on the shown window.
  void EveryWindow(const std::function<void(QWidget*)>& visit, bool withLinkWindows) {
    const auto shown = [&](const char* what) {
      SCOPED_TRACE(what);
      QWidget* w = Shown();
      ASSERT_NE(w, nullptr);
      visit(w);
    };
    const auto floating = [&](const char* what) {
      SCOPED_TRACE(what);
      QWidget* w = FloatingWindow(app->window.get());
      ASSERT_NE(w, nullptr);
      visit(w);
      w->close();
    };
    ChooseMenu("灯具");
    shown("fixtures");
    OpenMaterialEditor(2, 3);
    shown("materials");
    test::ClickButton(Shown(), "Command素材模板");
    floating("quick call");
    ChooseMenu("场景");
    shown("scenes");
    // A right click on a program's button edits it.
    test::RightClick(test::Find<QWidget>(Shown(), test::Name("Command程序", 1)));
    shown("programs");
    ChooseMenu("全局设置");
    shown("settings");
    ChooseMenu("门牌灯");
    shown("door plate");
    if (QAction* ola = app->window->findChild<QAction*>(Q("DMX输出(OLA)")); ola && ola->isEnabled()) {
      ChooseMenu("DMX输出(OLA)");
      floating("OLA");
    }
    // The material-library program asks to see the receive window.
    if (auto* receive = FindOwned<ReceiveWindow>(*app); receive && receive->channel.onMessage) {
      receive->channel.onMessage(WrapMessage(MessageBody(kShowWindow), 2));
      floating("receive");
    }
    // The windows that only show what the controller does.
    std::vector<QWidget*> others;
    if (auto* host = FindLiveOutput(*app)) others = {host->demoWindow.get(), host->testWindow.get()};
    if (auto* w = FindOwned<DownloadWindow>(*app)) others.push_back(w);
    if (auto* w = FindOwned<UpgradeWindow>(*app)) others.push_back(w);
    if (withLinkWindows)
      if (auto* links = FindOwned<LinkWindows>(*app))
        for (QWidget* w : std::initializer_list<QWidget*>{links->serialWindow.get(), links->wifiWindow.get(),
                                                          links->tcpipWindow.get()})
          others.push_back(w);
    for (QWidget* w : others) {
      if (!w) continue;
      app->window->ShowInMainWindow(w);
      shown(w->objectName().toUtf8().constData());
    }
  }
};

// Held by guarded pointers: a click may rebuild part of a window.
std::vector<QPointer<QWidget>> Shown(QWidget* window) {
  std::vector<QPointer<QWidget>> widgets;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->isVisible() && w->isEnabled() && !w->visibleRegion().isEmpty()) widgets.push_back(w);
  return widgets;
}

TEST(InputSweep, TheWheelOverAControlWithoutFocusChangesNothing) {
  Room room;
  Console& console = *room.app->console;
  int boxes = 0;
  room.EveryWindow(
      [&](QWidget* window) {
        // Showing may normalise what it shows; the wheel may not change anything after that.
        const Project before = room.project();
        const std::string settings = room.dir.Read("set.ini");
        const std::size_t queued = console.link.Queue().size();
        const std::uint64_t sent = console.link.framesSent;
        const std::size_t steps = console.history.UndoCount();
        for (QWidget* w : Shown(window)) {
          if (!w) continue;
          if (WheelValueBox(w) == w) ++boxes;
          for (int notches : {1, -1, 2}) {
            if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
            test::Wheel(w, notches);
          }
          const std::string name = (w->metaObject()->className() + std::string(" ")) + w->objectName().toStdString();
          ASSERT_TRUE(room.project() == before) << name;
          ASSERT_EQ(room.dir.Read("set.ini"), settings) << name;
          ASSERT_EQ(console.link.Queue().size(), queued) << name;
          ASSERT_EQ(console.link.framesSent, sent) << name;
          ASSERT_EQ(console.history.UndoCount(), steps) << name;
          ASSERT_TRUE(room.dialogs.asked.empty()) << name;
        }
      },
      true);
  // The sweep went over the drop-downs, spin boxes and scroll bars it is about.
  EXPECT_GT(boxes, 20);
}

// A value box takes the focus by a click, never by the wheel.
TEST(InputSweep, ValueBoxesTakeTheFocusByClickNotByTheWheel) {
  Room room;
  room.EveryWindow(
      [&](QWidget* window) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
          w->ensurePolished();
          if (WheelValueBox(w) != w) continue;
          EXPECT_NE(w->focusPolicy(), Qt::WheelFocus) << w->objectName().toStdString();
          if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
            EXPECT_TRUE(w->focusPolicy() & Qt::ClickFocus) << w->objectName().toStdString();
          }
        }
      },
      true);
}

TEST(InputSweep, EveryCheckIndicatorTogglesByAClick) {
  Room room;
  room.dialogs.defaultAnswer = false;
  int clicked = 0;
  room.EveryWindow(
      [&](QWidget* window) {
        for (QWidget* w : Shown(window)) {
          // An earlier click may have hidden or disabled it.
          if (!w || !w->isVisible() || !w->isEnabled()) continue;
          const std::string name = w->objectName().toStdString();
          if (auto* box = qobject_cast<QCheckBox*>(w)) {
            const bool before = box->isChecked();
            test::ClickCheckIndicator(box);
            EXPECT_NE(box->isChecked(), before) << name;
            test::ClickCheckIndicator(box);
            EXPECT_EQ(box->isChecked(), before) << name;
            ++clicked;
          } else if (auto* option = qobject_cast<QRadioButton*>(w); option && !option->isChecked()) {
            test::ClickCheckIndicator(option);
            EXPECT_TRUE(option->isChecked()) << name;
            ++clicked;
          } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            // A check list: one of its items carries a check state; then every item must.
            bool checkList = false;
            for (int row = 0; row < list->count(); ++row)
              checkList = checkList || list->item(row)->data(Qt::CheckStateRole).isValid();
            for (int row = 0; checkList && row < list->count(); ++row) {
              QListWidgetItem* item = list->item(row);
              if (!(item->flags() & Qt::ItemIsUserCheckable) || item->isHidden()) continue;
              const Qt::CheckState before = item->checkState();
              test::ClickCheckIndicator(list, item);
              EXPECT_NE(list->item(row)->checkState(), before) << name << " " << row;
              test::ClickCheckIndicator(list, list->item(row));
              EXPECT_EQ(list->item(row)->checkState(), before) << name << " " << row;
              ++clicked;
            }
          } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
              if (!(*it)->data(0, Qt::CheckStateRole).isValid() || (*it)->isHidden()) continue;
              const Qt::CheckState before = (*it)->checkState(0);
              test::ClickCheckIndicator(tree, *it);
              EXPECT_NE((*it)->checkState(0), before) << name;
              ++clicked;
            }
          }
        }
      },
      false);
  EXPECT_GT(clicked, 20);
}

}  // namespace
}  // namespace v860
