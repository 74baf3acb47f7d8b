// fixture modes / import / library: fixture definitions (.qxf) as fixture files (dj10).
// A mode becomes one fixture slot through the core's mapping; the file is the one the fixture
// window's save button writes, with one unit at address 1 and 40 empty materials.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <system_error>

#include "app/atomic_file.h"
#include "ctl.h"
#include "fixtures/fixture_definition.h"
#include "fixtures/fixture_file.h"
#include "platform/fixture_definition_reader.h"

namespace v860::ctl {

namespace {

// Every conversion fills this one fixture slot of a project and writes the file from it, so each
// Save replaces whatever the previous mode left there.
constexpr int kSlot = 1;

// Prints the reason and the accepted forms on err and returns kUsage, so callers can return its
// result directly.
int Usage(Context& ctx, const std::string& message) {
  ctx.err << "v860ctl: " << message << "\n"
          << "usage: v860ctl fixture modes FILE.qxf\n"
          << "       v860ctl fixture import FILE.qxf --mode NAME|INDEX --out FILE.dj10\n"
          << "       v860ctl fixture library DIR --out LIBDIR\n";
  return kUsage;
}

// The argument's bytes are taken as UTF-8, so non-ASCII file names keep their characters.
std::filesystem::path PathOf(const std::string& text) { return std::u8string(text.begin(), text.end()); }

std::string Lower(std::string text) {
  // The cast through unsigned char keeps bytes above 127 within the range tolower accepts; used so
  // extensions and file names compare without regard to case.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The slot a mode fills when imported on its own: one unit at address 1.
void Fill(Project& project, const Fixture& mapped) {
  // The whole mapped fixture is copied over the slot, and then the unit count and unit 1's address
  // are forced, so any unit layout from the mapping is replaced.
  Fixture& fixture = project.fixtures[kSlot];
  fixture = mapped;
  fixture.unitCount = 1;
  fixture.unitAddress[1] = 1;
}

// Empty on success; otherwise the reason. A batch writes with WriteSync::kLater and syncs once.
std::string Save(Project& project, const Fixture& mapped, const std::filesystem::path& file,
                 WriteSync sync = WriteSync::kNow) {
  Fill(project, mapped);
  // Slot kSlot is serialised after Fill; an error from the serialiser or from the atomic write
  // comes back as text instead of the empty success string.
  const FixtureFileWrite written = WriteFixtureFile(project, kSlot);
  if (!written.ok()) return written.error;
  std::string reason;
  // The view only reinterprets the serialised byte vector as characters for the writer; written
  // stays alive for the whole call.
  const std::string_view bytes(reinterpret_cast<const char*>(written.bytes.data()), written.bytes.size());
  if (!WriteFileAtomically(file, bytes, &reason, sync)) return "无法写入文件(" + reason + ")";
  return {};
}

int Modes(Context& ctx) {
  // args[0] holds the action that FixtureCommand dispatched on, so the definition file is args[1].
  const DefinitionRead read = ReadFixtureDefinition(PathOf(ctx.args[1]));
  if (!read.definition) {
    ctx.err << read.error << "\n";
    return kRefused;
  }
  const auto& modes = read.definition->modes;
  for (std::size_t i = 0; i < modes.size(); ++i)
    ctx.out << i + 1 << "\t" << modes[i].channels.size() << "\t" << modes[i].name << "\n";
  return kSuccess;
}

int Import(Context& ctx) {
  const auto mode = ctx.values.find("--mode");
  const auto out = ctx.values.find("--out");
  // Both options are checked before the definition is read, so a usage error costs no file read.
  if (mode == ctx.values.end() || out == ctx.values.end())
    return Usage(ctx, "fixture import needs --mode and --out");
  const DefinitionRead read = ReadFixtureDefinition(PathOf(ctx.args[1]));
  if (!read.definition) {
    ctx.err << read.error << "\n";
    return kRefused;
  }
  const ModeChoice choice = ChooseDefinitionMode(*read.definition, mode->second);
  // An empty index means the text matched no mode; ChooseDefinitionMode supplies the reason.
  if (!choice.index) {
    ctx.err << ctx.args[1] << ": " << choice.error << "\n";
    return kRefused;
  }
  const ModeMapping mapped = MapDefinitionMode(*read.definition, *choice.index);
  if (!mapped.ok()) {
    ctx.err << ctx.args[1] << ": " << mapped.error << "\n";
    return kRefused;
  }
  // A fresh project per import, so the written file holds only this mode's fixture beside default
  // slots.
  auto project = std::make_unique<Project>();
  const std::string error = Save(*project, mapped.fixture, PathOf(out->second));
  if (!error.empty()) {
    ctx.err << out->second << ": " << error << "\n";
    return kRefused;
  }
  return kSuccess;
}

// Every .qxf under `dir`, in name order; folders that cannot be listed are reported.
std::vector<std::filesystem::path> Definitions(Context& ctx, const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // skip_permission_denied lets the walk pass over subfolders it may not enter instead of failing
  // on them; an error opening the root itself is reported and gives an empty list, which Library
  // then reports as no definitions found.
  std::filesystem::recursive_directory_iterator it(dir, std::filesystem::directory_options::skip_permission_denied, ec);
  if (ec) {
    ctx.err << dir.string() << ": " << FileErrorText(ec.value()) << "\n";
    return files;
  }
  for (; it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // An error while advancing is reported and ends the walk, keeping the files already found.
    if (ec) {
      ctx.err << dir.string() << ": " << FileErrorText(ec.value()) << "\n";
      break;
    }
    // A separate, unchecked error code means an entry whose type cannot be read is simply not
    // counted, without ending the walk.
    std::error_code typeError;
    // The extension is lowered, so ".QXF" and ".Qxf" also count.
    if (it->is_regular_file(typeError) && Lower(it->path().extension().string()) == ".qxf")
      files.push_back(it->path());
  }
  // Sorting fixes the conversion order, and with it which of two same-named modes is given the "
  // 2" suffix, independent of directory listing order.
  std::sort(files.begin(), files.end());
  return files;
}

int Library(Context& ctx) {
  const auto out = ctx.values.find("--out");
  // --mode is refused because library converts every mode of every file.
  if (out == ctx.values.end() || ctx.values.count("--mode") > 0)
    return Usage(ctx, "fixture library takes DIR and --out LIBDIR");
  const std::filesystem::path dir = PathOf(ctx.args[1]);
  const std::filesystem::path library = PathOf(out->second);
  std::error_code ec;
  // is_directory gives false both for a path that is not a folder and when the check itself fails
  // (ec set); both are reported as not a folder.
  if (!std::filesystem::is_directory(dir, ec)) {
    ctx.err << ctx.args[1] << ": 不是文件夹\n";
    return kRefused;
  }
  const std::vector<std::filesystem::path> files = Definitions(ctx, dir);
  if (files.empty()) {
    ctx.err << ctx.args[1] << ": 没有找到灯具定义（*.qxf）\n";
    return kRefused;
  }

  // One project serves every save; Fill replaces the whole fixture in slot kSlot each time, and
  // the other slots stay at their defaults.
  auto project = std::make_unique<Project>();
  std::set<std::string> taken;  // lower case: two modes never share a file, whatever the file system
  std::map<std::filesystem::path, std::error_code> folders;  // made once, cleared of killed saves' temporaries
  // converted counts written modes; refusedModes counts mapping and write failures; refusedFiles
  // counts definitions that could not be read or had no modes.
  std::size_t converted = 0, refusedModes = 0, refusedFiles = 0;
  bool writeFailed = false;
  DefinitionReadAhead reads(files);
  for (const std::filesystem::path& file : files) {
    // Next is called exactly once per pass, before any continue, so each read stays paired with
    // `file` in the sorted order.
    const DefinitionRead read = reads.Next();
    if (!read.definition) {
      ctx.err << read.error << "\n";
      ++refusedFiles;
      continue;
    }
    const FixtureDefinition& d = *read.definition;
    if (d.modes.empty()) {
      ctx.err << file.string() << ": 没有模式\n";
      ++refusedFiles;
      continue;
    }
    const std::string makerFolder = SafeFileName(d.maker);
    // Every mode of one definition goes into its maker's folder under LIBDIR.
    const std::filesystem::path folder = library / PathOf(makerFolder);
    for (std::size_t m = 0; m < d.modes.size(); ++m) {
      const ModeMapping mapped = MapDefinitionMode(d, m);
      if (!mapped.ok()) {
        ctx.err << file.string() << ": " << mapped.error << "\n";
        ++refusedModes;
        continue;
      }
      // Model "X" with mode "8ch" gives the stem "X (8ch)".
      const std::string stem = SafeFileName(d.model) + " (" + SafeFileName(d.modes[m].name) + ")";
      std::string name = stem + "." + kFixtureExtension;
      // The key is the lowered full path, so a name already used in that folder, even differing
      // only in case, gets " 2", then " 3": a second "X (8ch)" becomes "X (8ch) 2"; the same name
      // in another maker's folder does not collide.
      for (int n = 2; !taken.insert(Lower((folder / PathOf(name)).string())).second; ++n)
        name = stem + " " + std::to_string(n) + "." + kFixtureExtension;
      const std::filesystem::path target = folder / PathOf(name);
      // Only the first mode of a folder creates it; the stored error code is kept, so a folder
      // that could not be made fails each later mode with the same error and is not retried.
      const auto [made, first] = folders.try_emplace(folder);
      if (first) {
        std::filesystem::create_directories(folder, made->second);
        // Stale temporaries are removed once per folder, only when it exists, before its first
        // save.
        if (!made->second) RemoveStaleTempFiles(folder);
      }
      const std::error_code& ec = made->second;
      const std::string error =
          ec ? FileErrorText(ec.value()) : Save(*project, mapped.fixture, target, WriteSync::kLater);
      if (!error.empty()) {
        ctx.err << target.string() << ": " << error << "\n";
        // Only write failures set writeFailed; refused files and modes are reported and counted
        // but leave the exit code at kSuccess.
        writeFailed = true;
        ++refusedModes;
        continue;
      }
      // Each written file is printed relative to LIBDIR, always with a forward slash.
      ctx.out << makerFolder << "/" << name << "\n";
      ++converted;
    }
  }
  std::string reason;
  // The single sync is skipped when no mode was written.
  if (converted > 0 && !SyncFileSystem(library, &reason)) {
    ctx.err << out->second << ": " << reason << "\n";
    writeFailed = true;
  }
  // The summary is printed on success and on failure alike.
  ctx.out << "转换" << converted << "个模式，拒绝" << refusedModes << "个模式、" << refusedFiles << "个文件\n";
  return writeFailed ? kRefused : kSuccess;
}

}  // namespace

int FixtureCommand(Context& ctx) {
  // modes refuses every option here; import and library check their own options.
  const std::string& action = ctx.args[0];
  if (action == "modes") {
    if (!ctx.values.empty()) return Usage(ctx, "fixture modes takes only FILE.qxf");
    return Modes(ctx);
  }
  if (action == "import") return Import(ctx);
  if (action == "library") return Library(ctx);
  return Usage(ctx, "fixture: unknown action '" + action + "'");
}

}  // namespace v860::ctl
