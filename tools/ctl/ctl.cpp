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

void Usage(std::ostream& os) {
  os << "usage: v860ctl [--data-dir DIR] COMMAND [OPTIONS] ARGS...\n\ncommands:\n";
  for (const Command& c : Commands()) {
    os << "  " << c.name << " " << c.operands;
    for (const std::string& o : c.valueOptions) os << " " << o << " VALUE";
    for (const std::string& o : c.options) os << " [" << o << "]";
    os << "\n      " << c.summary << "\n";
  }
  os << "\n--data-dir DIR  the program's folder (set.ini with the passwords); default: $V860_HOME,\n"
        "                the executable's folder when writable, else ~/.local/share/v860-console\n"
        "--link LINK     for download, upload, upgrade, preview: serial:DEVICE, wifi:HOST:PORT or\n"
        "                tcpip:ADDR:PORT:LOCALPORT (the connect handshake comes first)\n"
        "--ola N         for preview: OLA universe 1..65535 (olad's port: V860_OLA_PORT, else 9010)\n"
        "exit status: 0 done, 1 input refused or not done (reason on stderr), 2 usage error\n";
}

// An option some command takes with a value ("--link serial:/dev/ttyUSB0").
bool IsValueOption(const std::string& name) {
  for (const Command& c : Commands())
    if (std::find(c.valueOptions.begin(), c.valueOptions.end(), name) != c.valueOptions.end()) return true;
  return false;
}

int UsageError(std::ostream& err, const std::string& message) {
  err << "v860ctl: " << message << "\n";
  Usage(err);
  return kUsage;
}

}  // namespace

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
  static std::map<std::filesystem::path, std::unique_ptr<KeyValueFile>> files;
  auto& file = files[dataDir];
  if (!file) file = std::make_unique<KeyValueFile>(dataDir / "set.ini");
  return *file;
}

void LoadPasswords(const std::filesystem::path& dataDir, ProjectIdentity& identity) {
  KeyValueFile& settings = SettingsFile(dataDir);
  std::string password = settings.Read("参数密码");
  if (password.empty()) password = "枫";
  identity.parameterPassword = PasswordHex(Utf16(password));
  identity.otherPassword = PasswordHex(Utf16(settings.Read("别人的参数密码")));
}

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

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::filesystem::path dataDir;
  bool dataDirGiven = false;
  const Command* command = nullptr;
  std::vector<std::string> operands;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--data-dir" || a.rfind("--data-dir=", 0) == 0) {
      if (a == "--data-dir") {
        if (i + 1 >= args.size()) return UsageError(err, "--data-dir needs a folder");
        dataDir = args[++i];
      } else {
        dataDir = a.substr(11);
      }
      if (dataDir.empty()) return UsageError(err, "--data-dir needs a folder");
      dataDirGiven = true;
    } else if (a == "-h" || a == "--help" || (a == "help" && !command)) {
      Usage(out);
      return OutputWritten(out, err, kSuccess);
    } else if (const std::string name = a.substr(0, a.find('=')); IsValueOption(name)) {
      if (a.size() > name.size()) {
        values[name] = a.substr(name.size() + 1);
      } else {
        if (i + 1 >= args.size()) return UsageError(err, name + " needs a value");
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
  if (!command) return UsageError(err, "no command given");
  for (const std::string& f : flags)
    if (std::find(command->options.begin(), command->options.end(), f) == command->options.end())
      return UsageError(err, "unknown option " + Quoted(f) + " for " + command->name);
  if (operands.size() < command->minArgs || operands.size() > command->maxArgs)
    return UsageError(err, std::string(command->name) + " takes " + command->operands);
  for (const auto& [name, value] : values)
    if (std::find(command->valueOptions.begin(), command->valueOptions.end(), name) == command->valueOptions.end())
      return UsageError(err, "unknown option " + Quoted(name) + " for " + command->name);
  Context ctx{dataDirGiven ? dataDir : DefaultDataDir(), std::move(operands), std::move(flags), out, err};
  ctx.values = std::move(values);
  return OutputWritten(out, err, command->run(ctx));
}

}  // namespace v860::ctl
