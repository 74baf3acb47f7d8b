/*
 * CreatePrograms builds the program window hidden and hands its ownership to the app.
 * ConnectPrograms looks that window up, so it has to run after CreatePrograms. It then routes the
 * console's program-editor opener, its project-replaced hooks and its history view of program
 * records to the window.
 */
#include "app/ui/install.h"

#include "app/text.h"
#include "app/ui/startup.h"
#include "programs/ui/program_window.h"
#include "scenes/scene_editor.h"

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
  console.SetRecordView(Touch::Kind::kProgram, [programs, &console](const HistoryPlace& place) {
    const int program = place.record.a;
    programs->Open(program, Utf16(ProgramDescription(console.project.settings, program)));
    // Steps count from 1, so a place with step 0 only opens the program and leaves its step as the
    // model has it.
    if (place.step >= 1) {
      programs->model().GoToStep(place.step);
      programs->ShowCurrentStep(false);
    }
  });
}

}  // namespace v860
