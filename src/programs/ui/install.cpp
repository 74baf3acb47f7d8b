#include "app/ui/install.h"

#include "app/ui/startup.h"
#include "programs/ui/program_window.h"

namespace v860 {

void InstallPrograms(ConsoleApp& app) {
  auto window = std::make_unique<ProgramWindow>(*app.console, *app.window);
  window->hide();
  ProgramWindow* programs = window.get();
  app.owned.push_back(std::move(window));
  Console& console = *app.console;
  console.openProgramEditor = [programs](int program) { programs->Open(program); };
  console.onProjectReplaced.push_back([programs] { programs->ProjectReplaced(); });
}

}  // namespace v860
