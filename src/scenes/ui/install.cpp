#include "app/ui/install.h"

#include <QPointer>

#include "app/ui/startup.h"
#include "programs/ui/program_window.h"
#include "project/project_files.h"
#include "scenes/scene_editor.h"
#include "scenes/ui/scene_window.h"

namespace v860 {

void InstallScenes(ConsoleApp& app) {
  auto window = std::make_unique<SceneWindow>(*app.console, *app.window);
  window->hide();
  SceneWindow* scenes = window.get();
  app.owned.push_back(std::move(window));
  Console& console = *app.console;
  app.window->SetMenuHandler(QStringLiteral("场景"), [scenes, &console] {
    ReadBackupPeriod(console);
    scenes->Fun_进入界面();
  });
  // The program editor opened from a program button shows that program's description.
  if (ProgramWindow* programs = FindProgramWindow(app); programs && console.openProgramEditor) {
    console.openProgramEditor = [programs, &console, open = console.openProgramEditor](int program) {
      programs->model().SetDescription(Utf16(ProgramDescription(console.project.settings, program)));
      open(program);
    };
  }
  console.onProjectReplaced.push_back([w = QPointer<SceneWindow>(scenes)] {
    if (w && w->isVisible()) w->Fun_场景窗体载入();
  });
}

}  // namespace v860
