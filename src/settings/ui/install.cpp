/*
 * Creates the global settings window once, hidden and owned by the app, and then connects it. The
 * menu entry, the main window hook and history records all share one opener, which reads the
 * backup period before opening. Infrared replies and project replacement reach the window through
 * QPointer captures, so they do nothing once the window is gone.
 */
#include "app/ui/install.h"

#include <QPointer>

#include "app/ui/startup.h"
#include "project/project_files.h"
#include "settings/ui/settings_window.h"

namespace v860 {

void CreateSettings(ConsoleApp& app) {
  auto window = std::make_unique<SettingsWindow>(*app.console, *app.window);
  window->hide();
  app.owned.push_back(std::move(window));
}

void ConnectSettings(ConsoleApp& app) {
  SettingsWindow* settings = &Require<SettingsWindow>(app, "全局设置窗口");
  Console& console = *app.console;
  const auto open = [settings, &console] {
    ReadBackupPeriod(console);
    settings->Open();
  };
  app.window->SetMenuHandler(QStringLiteral("全局设置"), open);
  // Answering No to the exit question, and every project load, open this window.
  app.window->openGlobalSettings = open;
  console.SetRecordView(Touch::Kind::kSettings, [open](const HistoryPlace&) { open(); });
  console.link.SetReplyHandler(ReplySlot::kInfrared, [w = QPointer<SettingsWindow>(settings)](const Reply& reply) {
    if (w) w->OnInfraredReply(reply);
  });
  console.onProjectReplaced.push_back([w = QPointer<SettingsWindow>(settings)] {
    // A hidden window is left alone, because Open runs Enter and Refresh itself the next time it
    // is shown.
    if (!w || !w->isVisible()) return;
    w->model().Enter();
    w->Refresh();
  });
}

}  // namespace v860
