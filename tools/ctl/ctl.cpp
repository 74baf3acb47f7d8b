/*
 * Parses the v860ctl command line and runs one command from the table. Run sorts every argument in
 * one pass into --data-dir, help, value options, flags, the command name and operands. It then
 * checks the flags and values against the options named in the command's synopsis, checks the
 * operand count, builds a Context and calls the handler. It also holds helpers the commands share:
 * the default data folder, one cached set.ini per folder, the passwords, and the reading and
 * writing of project images, with errors reported on ctx.err. Every exit code passes through
 * OutputWritten, so a lost write to out cannot end as success.
 */
#include "ctl.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>

#include "app/install_layout.h"
#include "app/key_value.h"
#include "project/image_reader.h"
#include "project/project_files.h"
#include "quoted.h"

namespace v860::ctl {

namespace {

// Lists every command in table order, with its synopsis on the name line and its summary indented
// below.
void Usage(std::ostream& os) {
  os << "usage: v860ctl [--data-dir DIR] COMMAND ...\n"
        "       v860ctl COMMAND --help    that command's options and an example\n\ncommands:\n";
  for (const Command& c : Commands()) os << "  " << c.name << " " << c.synopsis << "\n      " << c.summary << "\n";
  os << "\n--data-dir DIR  the program's folder (set.ini with the passwords); default: $V860_HOME,\n"
        "                the executable's folder when writable, else ~/.local/share/v860-console\n"
        "LINK            serial:DEVICE, wifi:HOST:PORT or tcpip:ADDR:PORT:LOCALPORT (the connect handshake\n"
        "                comes first)\n"
        "exit status: 0 done, 1 input refused or not done (reason on stderr), 2 usage error\n";
}

void CommandUsageLine(std::ostream& os, const Command& c) {
  os << "usage: v860ctl " << c.name << " " << c.synopsis << "\n";
}

// Pads each option to the widest "name placeholder" plus two spaces so the help texts line up. For
// example, with "--link LINK" (11 bytes) and "--compress" (10 bytes), width is 11 and "--compress"
// gets 3 spaces.
void CommandHelp(std::ostream& os, const Command& c) {
  CommandUsageLine(os, c);
  os << "\n" << c.summary << "\n";
  const std::vector<OptionSpec> options = OptionsOf(c);
  std::vector<std::pair<std::string, std::string>> lines;
  std::size_t width = 0;
  for (const OptionSpec& o : options) {
    std::string shown = o.name + (o.value.empty() ? "" : " " + o.value);
    width = std::max(width, shown.size());
    lines.emplace_back(std::move(shown), OptionHelp(o.name));
  }
  // A command whose synopsis names no "--" word, such as import, gets no options heading at all.
  if (!lines.empty()) {
    os << "\noptions:\n";
    for (const auto& [shown, help] : lines) os << "  " << shown << std::string(width + 2 - shown.size(), ' ') << help << "\n";
  }
  os << "\nexample:\n  " << c.example << "\n";
}

// A value option of some command ("--link serial:/dev/ttyUSB0"); its next argument is its value.
bool IsValueOption(const std::string& name) {
  // Searches every command, not only the chosen one, because an option may come before the command
  // name on the line. So a name that takes a value anywhere always swallows the next argument.
  for (const Command& c : Commands())
    for (const OptionSpec& o : OptionsOf(c))
      if (o.name == name && !o.value.empty()) return true;
  return false;
}

// With a known command, only its usage line and a pointer to its --help are printed; otherwise the
// full usage goes out. Both cases return kUsage (2).
int UsageError(std::ostream& err, const std::string& message, const Command* command = nullptr) {
  err << "v860ctl: " << message << "\n";
  if (command) {
    CommandUsageLine(err, *command);
    err << "(v860ctl " << command->name << " --help tells more)\n";
  } else {
    Usage(err);
  }
  return kUsage;
}

// The returned pointer points into the vector, so it is only valid while that vector lives.
const OptionSpec* FindOption(const std::vector<OptionSpec>& options, const std::string& name) {
  for (const OptionSpec& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

}  // namespace

// Empty environment values are skipped like unset ones. The executable's folder is used only when
// /proc/self/exe resolves, the folder is not an installed layout, and access() finds it writable.
// An unset HOME falls back to the current folder.
std::filesystem::path DefaultDataDir() {
  if (const char* home = std::getenv("V860_HOME"); home && *home) return home;
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !InstalledLayout(exe.parent_path()) && ::access(exe.parent_path().c_str(), W_OK) == 0)
    return exe.parent_path();
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "v860-console";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".local" / "share" / "v860-console";
}

KeyValueFile& SettingsFile(const std::filesystem::path& dataDir) {
  // One KeyValueFile per data folder is created on first use and kept for the rest of the process.
  // The map owns them through unique_ptr, so the reference returned stays valid as other folders
  // are added.
  static std::map<std::filesystem::path, std::unique_ptr<KeyValueFile>> files;
  auto& file = files[dataDir];
  if (!file) file = std::make_unique<KeyValueFile>(dataDir / "set.ini");
  return *file;
}

void LoadPasswords(const std::filesystem::path& dataDir, ProjectIdentity& identity) {
  KeyValueFile& settings = SettingsFile(dataDir);
  // Only the parameter password falls back to a built-in default when empty. The other password is
  // hashed as read, even when it is empty.
  std::string password = settings.Read("参数密码");
  if (password.empty()) password = "枫";
  identity.parameterPassword = PasswordHex(Utf16(password));
  identity.otherPassword = PasswordHex(Utf16(settings.Read("别人的参数密码")));
}

// The passwords are loaded into the project before LoadImage runs, so loading sees them. The
// --old-format flag picks the layout. The file name text is set only once the image has been
// accepted.
bool ReadImageFile(Context& ctx, const std::string& file, Project& project) {
  Bytes image;
  std::string reason;
  if (!ReadProjectFile(file, image, &reason)) {
    ctx.err << "读取失败！" << reason << "：" << file << "\n";
    return false;
  }
  LoadPasswords(ctx.dataDir, project.identity);
  const ImageLayout layout = ctx.flags.count("--old-format") > 0 ? ImageLayout::kOld : ImageLayout::kCurrent;
  const ImageVerdict verdict = LoadImage(project, image, layout);
  if (verdict != ImageVerdict::kAccepted) {
    ctx.err << RefusalMessage(verdict) << "\n";
    return false;
  }
  project.identity.fileNameText = FileNameText(file);
  return true;
}

// The passwords and the file name are set on the project first so that WriteImage sees them. The
// stamp carries the data folder and the local time. Nothing touches the file unless the image was
// built.
bool WriteImageFile(Context& ctx, const std::string& file, Project& project) {
  LoadPasswords(ctx.dataDir, project.identity);
  project.identity.fileNameText = FileNameText(file);
  const SteadyClock clock;
  const WriteResult result = WriteImage(project, ImageStamp{Utf16(ctx.dataDir.string()), clock.LocalNow()});
  if (!result.ok()) {
    ctx.err << "the project cannot be written as an image: " << DescribeWriteError(result) << "\n";
    return false;
  }
  std::string reason;
  if (!WriteProjectFile(file, result.image, &reason)) {
    ctx.err << "保存失败！" << reason << "：" << file << "\n";
    return false;
  }
  return true;
}

namespace {

// A command whose output could not be written (a full disk, a closed pipe) did not do its
// work: whatever it printed is lost.
int OutputWritten(std::ostream& out, std::ostream& err, int code) {
  out.flush();
  if (out) return code;
  err << "v860ctl: the output cannot be written\n";
  return code == kSuccess ? kRefused : code;
}

}  // namespace


// "(--program P [--step S]" becomes the words "(", "--program", "P", "[", "--step", "S", "]":
// --program and --step get the placeholders P and S. The appended space flushes the last word.
std::vector<OptionSpec> OptionsOf(const Command& command) {
  // Words of the synopsis, with brackets, parentheses and bars as words of their own.
  std::vector<std::string> words;
  std::string word;
  for (const char ch : std::string(command.synopsis) + " ") {
    if (ch == ' ' || ch == '[' || ch == ']' || ch == '(' || ch == ')' || ch == '|') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (ch != ' ') words.emplace_back(1, ch);
    } else {
      word += ch;
    }
  }
  std::vector<OptionSpec> options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].rfind("--", 0) != 0) continue;
    OptionSpec o{words[i], {}};
    const std::string next = i + 1 < words.size() ? words[i + 1] : std::string();
    // A following word that starts with "-" or is a bracket, parenthesis or bar makes the option a
    // flag. An option named twice keeps its first placeholder.
    if (!next.empty() && next[0] != '-' && std::string("[]()|").find(next[0]) == std::string::npos) o.value = next;
    if (!FindOption(options, o.name)) options.push_back(std::move(o));
  }
  return options;
}

// --data-dir is accepted anywhere, as two words or with "=" (the 11 bytes of "--data-dir=" are
// skipped). An empty folder is refused. The word "help" means help only before a command is known;
// after that it is an operand.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::filesystem::path dataDir;
  bool dataDirGiven = false, help = false;
  const Command* command = nullptr;
  std::vector<std::string> operands;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--data-dir" || a.rfind("--data-dir=", 0) == 0) {
      if (a == "--data-dir") {
        if (i + 1 >= args.size()) return UsageError(err, "--data-dir needs a folder", command);
        dataDir = args[++i];
      } else {
        dataDir = a.substr(11);
      }
      if (dataDir.empty()) return UsageError(err, "--data-dir needs a folder", command);
      dataDirGiven = true;
    } else if (a == "-h" || a == "--help" || (a == "help" && !command)) {
      help = true;
    } else if (const std::string name = a.substr(0, a.find('=')); IsValueOption(name)) {
      if (a.size() > name.size()) {
        values[name] = a.substr(name.size() + 1);
      } else {
        if (i + 1 >= args.size()) return UsageError(err, name + " needs a value", command);
        values[name] = args[++i];
      }
    } else if (a.size() > 1 && a[0] == '-' && a != "--") {
      flags.insert(a);
    } else if (!command) {
      for (const Command& c : Commands())
        if (a == c.name) command = &c;
      if (!command) return UsageError(err, "unknown command " + Quoted(a));
    } else {
      operands.push_back(a);
    }
  }
  // Help is answered before any checks, so unknown options and wrong operand counts do not matter
  // with --help.
  if (help) {
    if (command)
      CommandHelp(out, *command);
    else
      Usage(out);
    return OutputWritten(out, err, kSuccess);
  }
  if (!command) return UsageError(err, "no command given");
  const std::vector<OptionSpec> options = OptionsOf(*command);
  for (const std::string& f : flags) {
    const OptionSpec* o = FindOption(options, f);
    if (!o) return UsageError(err, "unknown option " + Quoted(f) + " for " + command->name, command);
    if (!o->value.empty()) return UsageError(err, f + " needs a value", command);
  }
  // A value option that belongs only to another command passed IsValueOption but is refused here.
  for (const auto& [name, value] : values)
    if (!FindOption(options, name)) return UsageError(err, "unknown option " + Quoted(name) + " for " + command->name, command);
  if (operands.size() < command->minArgs || operands.size() > command->maxArgs)
    return UsageError(err, std::string(command->name) + " takes " + command->synopsis, command);
  // The data folder is resolved only now, so help and usage errors never call DefaultDataDir.
  Context ctx{dataDirGiven ? dataDir : DefaultDataDir(), std::move(operands), std::move(flags), out, err};
  ctx.values = std::move(values);
  return OutputWritten(out, err, command->run(ctx));
}

}  // namespace v860::ctl
