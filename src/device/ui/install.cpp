#include "app/ui/install.h"

#include "app/ui/exit_question.h"
#include "app/ui/startup.h"
#include "device/ui/demo_windows.h"
#include "device/ui/device_windows.h"
#include "settings/ui/settings_window.h"

namespace v860 {

void CreateDevice(ConsoleApp& app) {
  Console& console = *app.console;
  MainWindow& window = *app.window;
  CreateLiveOutput(app);
  auto downloadWindow = std::make_unique<Form下载上传>(console, window);
  auto upgradeWindow = std::make_unique<Form升级>(console, window);
  downloadWindow->hide();
  upgradeWindow->hide();
  app.owned.push_back(std::move(downloadWindow));
  app.owned.push_back(std::move(upgradeWindow));
}

void ConnectDevice(ConsoleApp& app) {
  Console& console = *app.console;
  MainWindow& window = *app.window;
  ConnectLiveOutput(app);
  Form下载上传* d = &Require<Form下载上传>(app, "下载上传窗口");
  Form升级* u = &Require<Form升级>(app, "升级窗口");

  // 下载到设备 raises the deferred download (main window); the console checks the link and
  // hands over here. The menus stay hidden until the sequence ends.
  InstallDownloadEntry(
      console, d->download,
      [d, &window] {
        window.Fun_菜单enable(false);
        d->Fun_Form下载上传_初始化();
        window.ShowInMainWindow(d);
      },
      [&window](bool) { window.Fun_菜单enable(true); });
  // A download would clear the link under a running firmware upgrade or upload: it waits,
  // still pending, until that has ended.
  console.startDownload = [u, start = std::move(console.startDownload)](DeferredCommand& command) {
    if (u->upgrade.Running() || u->upload.Running()) {
      command.Retry();
      return;
    }
    start(command);
  };

  window.SetMenuHandler(QStringLiteral("测试升级"), [u] { u->Fun_进入界面(); });
  // The key panel copies the wall-panel scene captions of the global settings editor (made
  // later at start-up, so looked up when the window opens).
  u->wallPanelCaption = [&app](int n) {
    SettingsWindow* settings = FindOwned<SettingsWindow>(app);
    if (!settings) return QString();
    SettingsEditor& model = settings->model();
    if (!model.Loaded()) model.Load();
    return QString::fromStdU16String(model.WallPanelCaption(n));
  };
  // Showing another window stops an upload from asking for further blocks.
  window.onShowWindow.push_back([u, &window] {
    if (window.LastShown() != u) u->upload.StopAsking();
  });

  // The exit question stops an upload: after "No" it has ended, after "Yes" nothing more
  // is asked for behind the restart.
  window.onExitQuestion.push_back([u] { u->upload.StopAsking(); });
  // An exit restarts the controller: the question names the transfer it would cut off.
  console.transferUnderWay = [d, u, &console]() -> std::string {
    if (d->download.Running() || console.downloadState != DownloadState::kIdle) return "正在下载到设备";
    if (u->upgrade.Running()) return "正在升级设备程序";
    if (u->upload.Running()) return "正在从设备上传参数";
    return {};
  };
  ExitQuestion::Of(window).transferUnderWay = [d, u, &console]() -> std::string {
    if (d->download.Running() || console.downloadState != DownloadState::kIdle)
      return "正在下载到设备，现在关闭程序会使设备中的参数不完整。";
    if (u->upgrade.Running()) return "正在升级设备程序，现在关闭程序会使升级中断。";
    if (u->upload.Running()) return "正在从设备上传参数，现在关闭程序会使上传中断。";
    return {};
  };
}

}  // namespace v860
