#include "app/ui/startup.h"

#include <QApplication>

#include "app/ui/install.h"
#include "app/ui/wheel_focus.h"

namespace v860 {

std::unique_ptr<ConsoleApp> StartConsole(const QString& programFolder, UserDialogs* dialogs) {
  InstallWheelFocusRule();
  auto app = std::make_unique<ConsoleApp>();
  if (!dialogs) {
    app->ownDialogs = std::make_unique<QtDialogs>();
    dialogs = app->ownDialogs.get();
  }
  app->console = std::make_unique<Console>(app->clock, *dialogs, programFolder.toStdString());
  // Message boxes carry no title.
  QApplication::setApplicationDisplayName(QString());
  const bool writable = app->console->StartUp();
  app->window = std::make_unique<MainWindow>(*app->console);
  if (app->ownDialogs) app->ownDialogs->SetParent(app->window.get());
  InstallProjectFiles(*app);
  InstallLink(*app);
  InstallDevice(*app);
  InstallFixtures(*app);
  InstallScenes(*app);
  InstallSettings(*app);
  InstallMaterials(*app);
  InstallPrograms(*app);
  // Registration for the material-library messages goes here once that channel exists.
  InstallMaterialLibrary(*app);
  InstallDoorPlate(*app);
  InstallHistory(*app);
  if (!writable) dialogs->Inform("程序文件夹不能写入，设置和备份将不会保存：" + programFolder.toStdString());
  return app;
}

}  // namespace v860
