// The console of a window test: started as the program starts it, in a program folder of its
// own, on the fake clock (console_ticks.h), its main window shown and its questions answered
// from a script. Window tests derive their room from it and add the records and windows they
// are about.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QTest>
#include <string>
#include <vector>

#include "app/ui/startup.h"
#include "app/user_dialogs.h"
#include "support/console_ticks.h"
#include "support/find_widget.h"
#include "support/input.h"
#include "support/temp_folder.h"

namespace v860::test {

struct RoomOptions {
  // The main window's size; empty: the size it gives itself.
  QSize size{1366, 768};
  // Wait until the main window is active: clicks give boxes the focus, and typed entries
  // begin and end with it, only in the active window.
  bool active = false;
  // Lines of set.ini written before start-up, after its version line; empty: a fresh folder.
  std::string settings;
  // A project file named on the command line; empty: none.
  QString projectFile;

  RoomOptions& Size(QSize s) {
    size = s;
    return *this;
  }
  RoomOptions& Active() {
    active = true;
    return *this;
  }
  RoomOptions& Settings(std::string lines) {
    settings = std::move(lines);
    return *this;
  }
  RoomOptions& ProjectFile(QString file) {
    projectFile = std::move(file);
    return *this;
  }
};

namespace detail {

inline QMenu* MenuHolding(QAction* entry) {
  for (QObject* holder : entry->associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(holder)) return menu;
  return nullptr;
}

inline void OpenMenu(QMenuBar* bar, QMenu* menu) {
  if (menu->isVisible()) return;
  QAction* own = menu->menuAction();
  if (bar->actions().contains(own)) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(own).center());
  } else {
    QMenu* outer = MenuHolding(own);
    ASSERT_NE(outer, nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenMenu(bar, outer));
    QTest::mouseClick(outer, Qt::LeftButton, {}, outer->actionGeometry(own).center());
  }
  ASSERT_TRUE(menu->isVisible()) << menu->objectName().toStdString();
}

}  // namespace detail

// A menu entry chosen as a person chooses it: an entry of the bar clicked there; an entry of
// a menu clicked in the opened menu (its own menu opened first).
inline void ChooseMenu(ConsoleApp& app, const char* name) {
  QAction* entry = app.window->findChild<QAction*>(Q(name));
  ASSERT_NE(entry, nullptr) << name;
  ASSERT_TRUE(entry->isVisible() && entry->isEnabled()) << name;
  QMenuBar* bar = app.window->menuBar();
  if (bar->actions().contains(entry)) {
    const QRect at = bar->actionGeometry(entry);
    ASSERT_FALSE(at.isEmpty()) << name << " is not on the menu bar";
    QTest::mouseClick(bar, Qt::LeftButton, {}, at.center());
    return;
  }
  QMenu* menu = detail::MenuHolding(entry);
  ASSERT_NE(menu, nullptr) << name << " is in no menu";
  ASSERT_NO_FATAL_FAILURE(detail::OpenMenu(bar, menu));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
}

// The material editor on `material` of `fixture`, entered as the installer enters it: 灯具,
// the fixture's button, the material in the list, 编辑素材. Returns the window shown then.
inline QWidget* OpenMaterialEditor(ConsoleApp& app, int fixture, int material) {
  ChooseMenu(app, "灯具");
  QWidget* fixtures = app.window->LastShown();
  if (!fixtures) {
    ADD_FAILURE() << "no fixture window";
    return nullptr;
  }
  Click(Find<QPushButton>(fixtures, Name("Command灯具", fixture)));
  auto* list = Find<QListWidget>(fixtures, "List素材");
  if (!list || list->count() < material) {
    ADD_FAILURE() << "no material " << material << " in the list";
    return nullptr;
  }
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(material - 1)).center());
  ClickButton(fixtures, "Command编辑素材");
  return app.window->LastShown();
}

class ConsoleRoom {
 public:
  // Nothing runs yet: a test may put files into `dir` before Start.
  ConsoleRoom() = default;
  explicit ConsoleRoom(const RoomOptions& options) { Start(options); }
  ConsoleRoom(const ConsoleRoom&) = delete;
  ConsoleRoom& operator=(const ConsoleRoom&) = delete;

  void Start(const RoomOptions& options = {}) {
    if (!options.settings.empty()) dir.Write("set.ini", "版本=20161111\r\n" + options.settings);
    StartOptions start;
    start.dialogs = &dialogs;
    start.clock = std::make_unique<FakeClock>();
    start.manualTicks = true;
    start.projectFile = options.projectFile;
    app = StartConsole(QString::fromStdString(dir.path().string()), std::move(start));
    if (!options.size.isEmpty()) app->window->resize(options.size);
    app->window->show();
    if (options.active) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(app->window.get()));
    }
  }

  Console& console() const { return *app->console; }
  Project& project() const { return app->console->project; }
  // The window in the main window's client area.
  QWidget* Shown() const { return app->window->LastShown(); }
  template <typename T>
  T* Owned() const {
    return FindOwned<T>(*app);
  }
  void Tick(int ms) { TickFor(*app, ms); }

  // What waits in the link's send queue, oldest first; the newest.
  std::vector<std::string> Queued() const { return {console().link.Queue().begin(), console().link.Queue().end()}; }
  std::string LastCommand() const { return console().link.Queue().empty() ? "" : console().link.Queue().back(); }

  void ChooseMenu(const char* name) { test::ChooseMenu(*app, name); }
  QWidget* OpenMaterialEditor(int fixture, int material) { return test::OpenMaterialEditor(*app, fixture, material); }

  TempFolder dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<ConsoleApp> app;
};

}  // namespace v860::test
