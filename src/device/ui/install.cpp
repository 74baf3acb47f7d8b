#include "app/ui/install.h"

#include "app/ui/exit_question.h"
#include "app/ui/startup.h"
#include "device/ui/device_windows.h"
#include "device/ui/live_output_owner.h"

namespace v860 {

void CreateDevice(ConsoleApp& app) {
  Console& console = *app.console;
  MainWindow& window = *app.window;
  CreateLiveOutput(app);
  auto owner = std::make_unique<DeviceTransfersOwner>(console);
  auto downloadWindow = std::make_unique<DownloadWindow>(console, owner->transfers, window);
  auto upgradeWindow = std::make_unique<UpgradeWindow>(console, owner->transfers, window);
  downloadWindow->hide();
  upgradeWindow->hide();
  app.owned.push_back(std::move(owner));
  app.owned.push_back(std::move(downloadWindow));
  app.owned.push_back(std::move(upgradeWindow));
}

void ConnectDevice(ConsoleApp& app) {
  Console& console = *app.console;
  MainWindow& window = *app.window;
  ConnectLiveOutput(app);
  DeviceTransfers& transfers = Require<DeviceTransfersOwner>(app, "设备传输").transfers;
  DownloadWindow* d = &Require<DownloadWindow>(app, "下载上传窗口");
  UpgradeWindow* u = &Require<UpgradeWindow>(app, "升级窗口");
  transfers.download.view = d->View();
  transfers.upgrade.view = u->UpgradeView();
  transfers.upload.view = u->UploadInfoView();
  transfers.LoadOptions();
  d->ShowOptions();

  // 下载到设备 raises the deferred download (main window); the console checks the link and
  // hands over here. The menus stay hidden until the sequence ends.
  InstallDownloadEntry(
      console, transfers.download,
      [d, &window] {
        window.EnableMenusForDownload(false);
        d->Open();
      },
      [&window](bool) { window.EnableMenusForDownload(true); });
  // A download would clear the link under a running firmware upgrade or upload: it waits,
  // still pending, until that has ended.
  console.startDownload = [&transfers, start = std::move(console.startDownload)](DeferredCommand& command) {
    if (transfers.MaintenanceRunning()) {
      command.Retry();
      return;
    }
    start(command);
  };

  window.SetMenuHandler(QStringLiteral("测试升级"), [u] { u->Open(); });
  // Showing another window stops an upload from asking for further blocks.
  window.onShowWindow.push_back([u, &transfers, &window] {
    if (window.LastShown() != u) transfers.upload.StopAsking();
  });

  // The exit question stops an upload: after "No" it has ended, after "Yes" nothing more
  // is asked for behind the restart.
  window.onExitQuestion.push_back([&transfers] { transfers.upload.StopAsking(); });
  // Refusals and the exit question (an exit restarts the controller) name the transfer.
  console.transferUnderWay = [&transfers] { return transfers.UnderWayText(); };
  ExitQuestion::Of(window).transferUnderWay = [&transfers] { return transfers.ExitWarning(); };
}

}  // namespace v860
