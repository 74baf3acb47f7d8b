// Builds the console and its main window for the GUI and for widget tests.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/clock.h"
#include "app/console.h"
#include "app/ui/main_window.h"
#include "app/ui/qt_dialogs.h"

namespace v860 {

struct ConsoleApp {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<QtDialogs> ownDialogs;
  std::unique_ptr<Console> console;
  std::unique_ptr<MainWindow> window;
  // Windows and objects the subsystems create at start-up; destroyed before the window.
  std::vector<std::unique_ptr<QObject>> owned;
};

struct StartOptions {
  // Replaces the message boxes (tests); null: message boxes over the main window.
  UserDialogs* dialogs = nullptr;
  // The console's time; null: the system's steady clock.
  std::unique_ptr<Clock> clock;
  // No 5 ms timer: the owner ticks the scheduler itself (MainWindow::RunTick).
  bool manualTicks = false;
  // A project file to load once the console runs, as 读取电脑文件 loads it; empty: none.
  QString projectFile;
};

// Start-up: every subsystem's Create, then every Connect (app/ui/install.h). Tells the user
// once when the program's folder cannot be written.
std::unique_ptr<ConsoleApp> StartConsole(const QString& programFolder, StartOptions options);
std::unique_ptr<ConsoleApp> StartConsole(const QString& programFolder, UserDialogs* dialogs = nullptr);

// The project file named among the program's arguments (after Qt took its own): the first
// one that is neither an option nor --data-dir's folder, made absolute; empty when none.
// After "--" every argument is a file name.
QString ProjectFileArgument(const QStringList& arguments);

// The object of type T that a subsystem created in `app`; null when there is none.
template <typename T>
T* FindOwned(const ConsoleApp& app) {
  for (const auto& object : app.owned)
    if (auto* found = dynamic_cast<T*>(object.get())) return found;
  return nullptr;
}

// The object of type T that a Connect needs. Missing, start-up stops here naming it: a
// wiring fault of the program, never something the user did.
template <typename T>
T& Require(const ConsoleApp& app, const char* name) {
  if (T* found = FindOwned<T>(app)) return *found;
  std::fprintf(stderr, "start-up: %s was not created\n", name);
  std::abort();
}

}  // namespace v860
