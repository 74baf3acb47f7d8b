#include "app/ui/install.h"

#include "app/text.h"
#include "app/ui/startup.h"
#include "programs/ui/program_window.h"

namespace v860 {

void CreatePrograms(ConsoleApp& app) {
  auto window = std::make_unique<ProgramWindow>(*app.console, *app.window);
  window->hide();
  app.owned.push_back(std::move(window));
}

void ConnectPrograms(ConsoleApp& app) {
  ProgramWindow* programs = &Require<ProgramWindow>(app, "程序窗口");
  Console& console = *app.console;
  console.openProgramEditor = [programs](int program, const std::string& description) {
    programs->Open(program, Utf16(description));
  };
  console.onProjectReplaced.push_back([programs] { programs->ProjectReplaced(); });
}

}  // namespace v860
