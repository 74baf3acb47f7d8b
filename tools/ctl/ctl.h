// v860ctl: inspect, convert and transfer projects headless with the console's own core.
// Each command is one row of the table in commands.cpp.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/key_value.h"
#include "project/project.h"

class QCoreApplication;

namespace v860 {
class Console;
}

namespace v860::ctl {

enum Exit : int {
  kSuccess = 0,
  kRefused = 1,  // the input was refused or the work could not be done; the reason is on stderr
  kUsage = 2,
};

struct Context {
  std::filesystem::path dataDir;  // the program's folder: set.ini, backups, uploads
  std::vector<std::string> args;  // the command's operands
  std::set<std::string> flags;    // the command's options that were given, e.g. "--old-format"
  std::ostream& out;
  std::ostream& err;
  std::map<std::string, std::string> values = {};  // options with a value, e.g. "--link"
};

struct Command {
  const char* name;
  // The operands and options as a manual page writes them: optional parts in brackets,
  // alternatives with |, groups in parentheses, each option that takes a value followed by
  // its placeholder ("--link LINK"). The parser takes the options from here.
  const char* synopsis;
  const char* summary;
  std::size_t minArgs, maxArgs;
  int (*run)(Context&);
  const char* example;
};

// An option of a command's synopsis; `value` is its placeholder, empty for a flag.
struct OptionSpec {
  std::string name, value;
};
std::vector<OptionSpec> OptionsOf(const Command& command);
// One line on what an option does (options mean the same for every command that takes them).
std::string OptionHelp(const std::string& name);

std::span<const Command> Commands();

// One console over --link (transfer_commands.cpp): `prepare` fills it (false: refused),
// `start` runs after the connect handshake, then the console is ticked every 5 ms until
// `done` holds. kUsage for a missing or bad --link, kRefused when not connected.
int RunOnLink(Context& ctx, const std::function<bool(Console&)>& prepare, const std::function<void(Console&)>& start,
              const std::function<bool(Console&)>& done);

// Qt's event loop needs an application object; v860ctl makes one only for the commands that
// run the loop (transfers, the venue, the material library). Null when one exists already.
std::unique_ptr<QCoreApplication> EnsureApplication();

// The whole program: arguments without the program name.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// --data-dir DIR if given, else $V860_HOME, else the executable's folder when writable and
// not an installed <prefix>/bin, else the user's data folder.
std::filesystem::path DefaultDataDir();

// set.ini of a data folder, read once for the whole command (and again only if it changes).
KeyValueFile& SettingsFile(const std::filesystem::path& dataDir);

// Both passwords from set.ini in the data folder, as the console loads them (without
// writing the default password back).
void LoadPasswords(const std::filesystem::path& dataDir, ProjectIdentity& identity);

// Shared steps of the commands; each reports on err and returns false when refused.
bool ReadImageFile(Context& ctx, const std::string& file, Project& project);
bool WriteImageFile(Context& ctx, const std::string& file, Project& project);

}  // namespace v860::ctl
