/*
 * Builds a ConsoleApp in dependency order: clock, dialogs, console, start-up, main window, then
 * every subsystem's Create followed by every Connect. Afterwards it reports an unwritable folder
 * and queues a project file from the command line.
 */
#include "app/ui/startup.h"

#include <QApplication>
#include <QFileInfo>

#include "app/ui/install.h"
#include "app/ui/wheel_focus.h"

namespace v860 {

std::unique_ptr<ConsoleApp> StartConsole(const QString& programFolder, StartOptions options) {
  // Installed before any window exists, so the application-wide filter sees each widget's Polish
  // event.
  InstallWheelFocusRule();
  auto app = std::make_unique<ConsoleApp>();
  app->clock = options.clock ? std::move(options.clock) : std::make_unique<SteadyClock>();
  UserDialogs* dialogs = options.dialogs;
  if (!dialogs) {
    app->ownDialogs = std::make_unique<QtDialogs>();
    dialogs = app->ownDialogs.get();
  }
  // The console keeps the clock and dialogs it is given; ConsoleApp declares them before the
  // console, so they are destroyed after it.
  app->console = std::make_unique<Console>(*app->clock, *dialogs, programFolder.toStdString());
  // Message boxes carry no title.
  QApplication::setApplicationDisplayName(QString());
  const bool writable = app->console->StartUp();
  app->window = std::make_unique<MainWindow>(*app->console, options.manualTicks);
  // Only the dialogs made here get the window as parent; dialogs passed in by the caller are left
  // alone.
  if (app->ownDialogs) app->ownDialogs->SetParent(app->window.get());

  // All objects are created before any Connect runs, because Connect steps look them up with
  // Require, which aborts when one is missing.
  CreateLink(*app);
  CreateDevice(*app);
  CreateFixtures(*app);
  CreateScenes(*app);
  CreateSettings(*app);
  CreateMaterials(*app);
  CreatePrograms(*app);
  CreateMaterialLibrary(*app);
  CreateDoorPlate(*app);
  CreateOlaOutput(*app);

  // Scheduler work of one tier runs in the order it was added, menu entries appear in the
  // order they are added: this order keeps both as the controller and the user know them.
  ConnectProjectFiles(*app);
  ConnectLink(*app);
  ConnectDevice(*app);
  ConnectFixtures(*app);
  ConnectScenes(*app);
  ConnectSettings(*app);
  ConnectMaterials(*app);
  ConnectPrograms(*app);
  ConnectMaterialLibrary(*app);
  ConnectDoorPlate(*app);
  ConnectOlaOutput(*app);
  ConnectRoomPreview(*app);
  ConnectHistory(*app);

  // Told only now, after all Connects, even though StartUp found it earlier.
  if (!writable) dialogs->Inform("程序文件夹不能写入，设置和备份将不会保存：" + programFolder.toStdString());
  if (!options.projectFile.isEmpty()) {
    app->console->fileToLoad = options.projectFile.toStdString();
    app->console->pendingLoad.Raise();
  }
  return app;
}

QString ProjectFileArgument(const QStringList& arguments) {
  bool optionsEnded = false;
  // Index 0 is the program itself. For example, "v860 --data-dir d -x a.V01" skips "d" and "-x"
  // and returns a.V01 made absolute.
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (!optionsEnded && a == QLatin1String("--")) {
      optionsEnded = true;
    } else if (!optionsEnded && a == QLatin1String("--data-dir")) {
      ++i;
    } else if (!a.isEmpty() && (optionsEnded || !a.startsWith(QLatin1Char('-')))) {
      return QFileInfo(a).absoluteFilePath();
    }
  }
  return {};
}

std::unique_ptr<ConsoleApp> StartConsole(const QString& programFolder, UserDialogs* dialogs) {
  StartOptions options;
  options.dialogs = dialogs;
  return StartConsole(programFolder, std::move(options));
}

}  // namespace v860
