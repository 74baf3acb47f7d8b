// Builds the console and its main window for the GUI and for widget tests.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "app/clock.h"
#include "app/console.h"
#include "app/ui/main_window.h"
#include "app/ui/qt_dialogs.h"

namespace v860 {

struct ConsoleApp {
  SteadyClock clock;
  std::unique_ptr<QtDialogs> ownDialogs;
  std::unique_ptr<Console> console;
  std::unique_ptr<MainWindow> window;
  // Windows and objects the subsystems create at install; destroyed before the window.
  std::vector<std::unique_ptr<QObject>> owned;
};

// Start-up in order; `dialogs` replaces the message boxes and `clock` the steady clock
// (tests). Tells the user once when the program's folder cannot be written.
std::unique_ptr<ConsoleApp> StartConsole(const QString& programFolder, UserDialogs* dialogs = nullptr,
                                         const Clock* clock = nullptr);

// The object of type T that a subsystem installed into `app`; null when there is none.
template <typename T>
T* FindOwned(const ConsoleApp& app) {
  for (const auto& object : app.owned)
    if (auto* found = dynamic_cast<T*>(object.get())) return found;
  return nullptr;
}

}  // namespace v860
