// A console on a fake clock with scripted answers and no link, for editor models.
#pragma once

#include <memory>
#include <string>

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

  // The newest command waiting in the link's send queue.
  std::string LastCommand() const { return console->link.Queue().empty() ? "" : console->link.Queue().back(); }
};

}  // namespace v860::test
