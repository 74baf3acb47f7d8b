#include "app/ui/install.h"

#include <QThreadPool>
#include <utility>

#include "app/ui/startup.h"
#include "project/project_files.h"

namespace v860 {

void ConnectProjectFiles(ConsoleApp& app) {
  Console& console = *app.console;
  MainWindow& window = *app.window;

  window.SetMenuHandler(QStringLiteral("读取电脑文件"), [&console] {
    console.project.identity.oldFormatRead = false;
    console.pendingLoad.Raise();
  });
  window.SetMenuHandler(QStringLiteral("读取古老文件"), [&console] {
    console.project.identity.oldFormatRead = true;
    console.pendingLoad.Raise();
  });
  window.SetMenuHandler(QStringLiteral("保存到电脑"), [&console] { console.pendingSave.Raise(); });

  console.saveProjectFile = [&console] { SaveProject(console); };
  console.loadProjectFile = [&console, &window] {
    const std::string named = std::exchange(console.fileToLoad, {});
    if (!SaveChangesFirst(console)) {
      console.project.identity.oldFormatRead = false;  // asked for this load only
      return;
    }
    const FileOutcome outcome = named.empty() ? LoadProject(console) : LoadProjectFrom(console, named);
    if (outcome == FileOutcome::kCancelled) return;
    // The global settings editor opens after every load, accepted or not, as its menu entry does.
    ReadBackupPeriod(console);
    if (window.openGlobalSettings) window.openGlobalSettings();
  };
  // Backup files are written and synced on a worker thread; the image is built here.
  console.autoBackup.runWrite = [](std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
  };
  // Backups count the tier's runs, so the tier runs each second while they are on.
  console.scheduler.Add(
      Tier::k1000ms, [&console] { BackupTick(console); },
      [&console] {
        const AutoBackup& backup = console.autoBackup;
        return backup.period > 1 || backup.writing ? kDueNow : kDueNever;
      });
}

}  // namespace v860
