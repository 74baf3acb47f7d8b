#include "app/ui/install.h"

#include <QAction>
#include <QMenu>
#include <QtGlobal>

#include "app/ui/startup.h"
#include "preview/ui/room_preview_window.h"

namespace v860 {

void ConnectRoomPreview(ConsoleApp& app) {
  Console& console = *app.console;
  auto window = std::make_unique<RoomPreviewWindow>(console, app.window.get());
  RoomPreviewWindow* preview = window.get();
  app.owned.push_back(std::move(window));

  console.link.onRoomFrame.push_back([preview](const RoomFrame& frame) { preview->ShowFrame(frame); });
  console.onProjectReplaced.push_back([preview] {
    preview->FixturesChanged();
    preview->Refresh();
  });
  // Fixture edits send no frame: the open window takes the announced ones on the next
  // 200 ms tick, a keystroke's worth of edits at once, and sleeps when nothing changed.
  console.onRecordsChanged.push_back([preview](const RecordChanges& changes) {
    if (changes.Names(Touch::Kind::kFixture) || changes.Names(Touch::Kind::kProject)) preview->FixturesChanged();
  });
  console.scheduler.Add(
      Tier::k200ms, [preview] { preview->Refresh(); },
      [preview] { return preview->RefreshDue() ? kDueNow : kDueNever; });

  QMenu* device = app.window->findChild<QMenu*>(QStringLiteral("设备"));
  if (!device) qFatal("房间预览: the main window has no 设备 menu");
  QAction* open = device->addAction(QStringLiteral(" 房间预览 "));
  open->setObjectName(QStringLiteral("房间预览"));
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  open->setShortcutContext(Qt::ApplicationShortcut);
  QObject::connect(open, &QAction::triggered, preview, [preview] { preview->Toggle(); });
}

}  // namespace v860
