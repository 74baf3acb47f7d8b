// A console on a fake clock with scripted answers and no link, for editor models.
#pragma once

#include <memory>

#include "app/console.h"
#include "app/user_dialogs.h"
#include "support/temp_folder.h"

namespace v860::test {

struct OfflineConsole {
  TempFolder dir;
  FakeClock clock;
  ScriptedDialogs dialogs;
  std::unique_ptr<Console> console = std::make_unique<Console>(clock, dialogs, dir.path());
  Project& project = console->project;
};

}  // namespace v860::test
