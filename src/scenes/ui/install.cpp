#include "app/ui/install.h"

#include <QPointer>

#include "app/ui/startup.h"
#include "project/project_files.h"
#include "scenes/ui/scene_window.h"

namespace v860 {

void CreateScenes(ConsoleApp& app) {
  auto window = std::make_unique<SceneWindow>(*app.console, *app.window);
  window->hide();
  app.owned.push_back(std::move(window));
}

void ConnectScenes(ConsoleApp& app) {
  SceneWindow* scenes = &Require<SceneWindow>(app, "场景窗口");
  Console& console = *app.console;
  app.window->SetMenuHandler(QStringLiteral("场景"), [scenes, &console] {
    ReadBackupPeriod(console);
    scenes->Open();
  });
  // A redraw of the scenes as read: entering the window (which tidies the scene) waits for
  // the installer.
  console.onProjectReplaced.push_back([w = QPointer<SceneWindow>(scenes)] {
    if (w && w->isVisible()) w->ShowReplaced();
  });
  // The global settings decide what this window shows and the remarks name its buttons.
  console.onRoomSettingsChanged.push_back([w = QPointer<SceneWindow>(scenes)] {
    if (w) w->RoomSettingsChanged();
  });
  const auto showScene = [scenes](const HistoryPlace& place) {
    scenes->Open();
    if (place.record.a >= 1) scenes->SelectScene(place.record.a);
  };
  console.SetRecordView(Touch::Kind::kScene, showScene);
  console.SetRecordView(Touch::Kind::kScenes, showScene);
}

}  // namespace v860
