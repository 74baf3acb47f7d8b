/*
 * Builds the 编辑 menu with its undo and redo items and keeps their captions and enabled state in
 * step with the project history. It also routes Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z through an
 * application-wide event filter. One refresh lambda is shared by four callers: the menu's
 * aboutToShow, both items' triggered handlers, the key filter and a 50 ms scheduler tier that is
 * due only while the menu is stale. ConnectHistory needs app.window and app.console in place, and
 * app.owned keeps the filter alive.
 */
#include "app/ui/install.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "history/ui/history_ui.h"

namespace v860 {

namespace {

enum class KeyAction { kNone, kUndo, kRedo };

// The modifiers must match exactly once the keypad flag is masked out, so Ctrl+Alt+Z or Shift+Z
// gives kNone and the key passes on untouched.
KeyAction ActionOf(const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  if (key.key() == Qt::Key_Z && mods == Qt::ControlModifier) return KeyAction::kUndo;
  if (key.key() == Qt::Key_Y && mods == Qt::ControlModifier) return KeyAction::kRedo;
  if (key.key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier)) return KeyAction::kRedo;
  return KeyAction::kNone;
}

// Takes the undo keys before a text box does (its own undo would only retype a value the
// model already stored, as a new step).
class UndoKeys : public QObject {
 public:
  UndoKeys(ConsoleApp& app, std::function<void()> refresh) : app_(app), refresh_(std::move(refresh)) {}

  // Both the ShortcutOverride and the KeyPress of an undo key are consumed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets whose top-level window is the main window are filtered, so keys in other
    // windows keep their own handling.
    if (!widget || !app_.window || widget->window() != app_.window.get()) return false;
    const KeyAction action = ActionOf(*static_cast<QKeyEvent*>(event));
    if (action == KeyAction::kNone) return false;
    // Accepting the override keeps Qt from firing a shortcut, so the key arrives as a press;
    // returning true keeps the focused widget from seeing either event.
    event->accept();
    // The override only claims the key; the press that follows acts once.
    if (type == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      if (action == KeyAction::kUndo)
        UndoAndShow(app_);
      else
        RedoAndShow(app_);
      // The menu is refreshed right after the step, so its captions name the next undo and redo.
      refresh_();
    }
    return true;
  }

 private:
  ConsoleApp& app_;
  std::function<void()> refresh_;
};

}  // namespace

// The caption and the description are joined as UTF-8 bytes before the conversion to QString.
QString UndoMenuText(const History& history) {
  const std::string d = history.UndoDescription();
  return QString::fromUtf8(d.empty() ? std::string(kUndoCaption) : std::string(kUndoCaption) + " " + d);
}

QString RedoMenuText(const History& history) {
  const std::string d = history.RedoDescription();
  return QString::fromUtf8(d.empty() ? std::string(kRedoCaption) : std::string(kRedoCaption) + " " + d);
}

// While a transfer refuses the step, history is not touched and false is returned.
bool UndoAndShow(ConsoleApp& app) {
  if (app.console->RefusedDuringTransfer()) return false;
  const std::optional<Restored> restored = app.console->history.Undo();
  if (restored) app.console->ShowRecord(restored->place);
  return restored.has_value();
}

bool RedoAndShow(ConsoleApp& app) {
  if (app.console->RefusedDuringTransfer()) return false;
  const std::optional<Restored> restored = app.console->history.Redo();
  if (restored) app.console->ShowRecord(restored->place);
  return restored.has_value();
}

void ConnectHistory(ConsoleApp& app) {
  MainWindow& window = *app.window;
  Console& console = *app.console;
  // An undone load or upload: every editor redraws the project it gave back.
  console.SetRecordView(Touch::Kind::kProject, [&console](const HistoryPlace&) { console.ProjectReplaced(); });
  // The title carries padding spaces; the object names give the menu, its action and both items
  // fixed names apart from that title.
  QMenu* menu = window.menuBar()->addMenu(QStringLiteral("  编辑  "));
  menu->setObjectName(QStringLiteral("编辑"));
  menu->menuAction()->setObjectName(QStringLiteral("编辑"));
  QAction* undo = menu->addAction(QString::fromUtf8(kUndoCaption));
  undo->setObjectName(QStringLiteral("撤销"));
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redo = menu->addAction(QString::fromUtf8(kRedoCaption));
  redo->setObjectName(QStringLiteral("重做"));
  redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  // The key filter below acts on the keys; the shortcuts are shown in the menu.
  undo->setShortcutContext(Qt::WidgetShortcut);
  redo->setShortcutContext(Qt::WidgetShortcut);

  const History& history = app.console->history;
  const auto refresh = [undo = QPointer<QAction>(undo), redo = QPointer<QAction>(redo), &history] {
    if (!undo || !redo) return;
    const QString undoText = UndoMenuText(history), redoText = RedoMenuText(history);
    if (undo->text() != undoText) undo->setText(undoText);
    if (redo->text() != redoText) redo->setText(redoText);
    if (undo->isEnabled() != history.CanUndo()) undo->setEnabled(history.CanUndo());
    if (redo->isEnabled() != history.CanRedo()) redo->setEnabled(history.CanRedo());
  };
  // The initial captions and enabled state are set before the menu is first shown.
  refresh();
  // Opening the menu refreshes it again before it is drawn.
  QObject::connect(menu, &QMenu::aboutToShow, menu, refresh);
  // Choosing a menu item runs the same step and refresh as the key filter.
  QObject::connect(undo, &QAction::triggered, &window, [&app, refresh] {
    UndoAndShow(app);
    refresh();
  });
  QObject::connect(redo, &QAction::triggered, &window, [&app, refresh] {
    RedoAndShow(app);
    refresh();
  });
  // The menu follows every step the editors make; the tier sleeps while it shows the history.
  const auto stale = [undo = QPointer<QAction>(undo), redo = QPointer<QAction>(redo), &history] {
    // Once either action is destroyed, stale returns false, so the tier never calls refresh again.
    return undo && redo &&
           (undo->isEnabled() != history.CanUndo() || redo->isEnabled() != history.CanRedo() ||
            undo->text() != UndoMenuText(history) || redo->text() != RedoMenuText(history));
  };
  // The tier runs refresh only when history has changed behind the menu's back; at all other times
  // it reports kDueNever.
  app.console->scheduler.Add(Tier::k50ms, refresh, [stale] { return stale() ? kDueNow : kDueNever; });

  // The filter is installed on qApp so it sees every object's events; app.owned ties its lifetime
  // to the app whose reference it keeps.
  auto keys = std::make_unique<UndoKeys>(app, refresh);
  qApp->installEventFilter(keys.get());
  app.owned.push_back(std::move(keys));
}

}  // namespace v860
