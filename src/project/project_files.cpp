#include "project/project_files.h"

#include <chrono>
#include <thread>

#include "app/atomic_file.h"
#include "project/auto_backup.h"
#include "project/image_reader.h"

namespace v860 {

namespace {

std::string Filter(std::string_view extension) { return "文件 (*." + std::string(extension) + ")"; }

std::string CleanPath(std::optional<std::string> chosen) {
  if (!chosen) return {};
  std::string path = std::move(*chosen);
  bool nulRemoved = false;
  while (!path.empty() && (path.back() == ' ' || (path.back() == '\0' && !nulRemoved))) {
    if (path.back() == '\0') nulRemoved = true;
    path.pop_back();
  }
  return path;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string OpenFileDialog(UserDialogs& dialogs, const std::filesystem::path& folder, std::string_view extension) {
  return CleanPath(dialogs.OpenFile("打开文件(Open)", Filter(extension), folder.string()));
}

std::string SaveFileDialog(UserDialogs& dialogs, const std::filesystem::path& folder, std::string_view extension) {
  std::string path = CleanPath(dialogs.SaveFile("保存文件(Save)", Filter(extension), folder.string()));
  if (path.empty()) return path;
  const std::string suffix = "." + std::string(extension);
  if (!EndsWith(path, suffix)) path += suffix;
  return path;
}

Text FileNameText(std::string_view path) {
  const Text full = Utf16(path);
  const std::size_t slash = full.find_last_of(u"\\/");
  Text name = slash == Text::npos ? full : full.substr(slash + 1);
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);
  Text result = u"-(" + name.substr(0, 20) + u")";
  if (result.find(u'分') != Text::npos && result.find(u'秒') != Text::npos) return {};
  return result;
}

bool ReadProjectFile(const std::filesystem::path& file, Bytes& image, std::string* reason) {
  std::string bytes;
  if (!ReadFilePrefix(file, bytes, kImageCapacity, reason)) return false;
  image.assign(bytes.begin(), bytes.end());
  return true;
}

bool WriteProjectFile(const std::filesystem::path& file, std::span<const std::uint8_t> image, std::string* reason) {
  return WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), reason);
}

ImageStamp StampFor(const Console& console) {
  return ImageStamp{Utf16(console.programFolder.string()), console.clock.LocalNow()};
}

FileOutcome SaveProject(Console& console) {
  const std::string path = SaveFileDialog(console.dialogs, console.programFolder, kProjectExtension);
  if (path.empty()) return FileOutcome::kCancelled;
  console.project.identity.fileNameText = FileNameText(path);
  const WriteResult result = WriteImage(console.project, StampFor(console));
  if (!result.ok()) return FileOutcome::kFailed;
  std::string reason;
  if (!WriteProjectFile(path, result.image, &reason)) {
    // Never "saved" when the disk said no; the old file, if any, is still whole.
    console.dialogs.Inform("保存失败！" + reason + "：" + path);
    return FileOutcome::kFailed;
  }
  console.history.MarkSaved();
  console.dialogs.Inform(kSavedMessage);
  return FileOutcome::kDone;
}

bool SaveChangesFirst(Console& console) {
  if (!console.history.Dirty()) return true;
  switch (console.dialogs.AskSaveChanges(kReplaceUnsavedQuestion)) {
    case SaveAnswer::kSave:
      return SaveProject(console) == FileOutcome::kDone;
    case SaveAnswer::kDiscard:
      return true;
    case SaveAnswer::kCancel:
      break;
  }
  return false;
}

FileOutcome LoadProject(Console& console) {
  // The old layout is asked for this one load only, whatever comes of it (and before the
  // project is kept for undo, so that an undo does not bring the request back).
  bool& oldFormat = console.project.identity.oldFormatRead;
  const ImageLayout layout = oldFormat ? ImageLayout::kOld : ImageLayout::kCurrent;
  oldFormat = false;
  const std::string path = OpenFileDialog(console.dialogs, console.programFolder, kProjectExtension);
  if (path.empty()) return FileOutcome::kCancelled;
  return LoadProjectFrom(console, path, layout);
}

FileOutcome LoadProjectFrom(Console& console, const std::string& path, ImageLayout layout) {
  Bytes image;
  std::string reason;
  if (!ReadProjectFile(path, image, &reason)) {
    console.dialogs.Inform("读取失败！" + reason + "：" + path);
    return FileOutcome::kFailed;
  }
  // Opening the wrong file over unsaved work can be undone.
  auto change = console.history.Change("读取电脑文件", Touch::Project());
  // A refused image, one cut short included, changes nothing.
  const ImageVerdict verdict = LoadImage(console.project, image, layout);
  if (verdict != ImageVerdict::kAccepted) {
    console.dialogs.Inform(RefusalMessage(verdict));
    return FileOutcome::kRefused;
  }
  console.project.identity.fileNameText = FileNameText(path);
  console.history.MarkSaved();
  console.ProjectReplaced();
  return FileOutcome::kDone;
}

void ReadBackupPeriod(Console& console) {
  if (console.autoBackup.period != 0) return;
  console.autoBackup.ReadPeriod(console.Setting(kBackupPeriodKey));
}

void SetBackupPeriod(Console& console, int index) { console.autoBackup.SetPeriodIndex(index); }

void BackupTick(Console& console) {
  AutoBackup& backup = console.autoBackup;
  // The result of a write made meanwhile.
  if (backup.writing && backup.writing->done.load(std::memory_order_acquire)) {
    if (backup.writing->ok) backup.last = backup.writing->fingerprint;
    backup.writing.reset();
  }
  if (backup.Tick()) MakeBackup(console);
}

bool MakeBackup(Console& console) {
  // Failures are silent: the next attempt comes with the next period.
  AutoBackup& backup = console.autoBackup;
  if (backup.writing) return false;  // the last one is still being written
  const LocalTime now = console.clock.LocalNow();
  auto write = std::make_shared<BackupWrite>();
  backup.writing = write;
  // The image of a near-limit project takes longer to build than a frame lasts, so the
  // worker builds it from a copy (material steps are shared until the window changes one)
  // and the window's project is left exactly as it was.
  auto work = [write, project = std::make_shared<Project>(console.project), last = backup.last,
               stamp = ImageStamp{Utf16(console.programFolder.string()), now},
               folder = BackupFolder(console.programFolder, now),
               file = BackupFile(console.programFolder, now, console.project.identity.fileNameText)] {
    const WriteResult result = WriteImage(*project, stamp);
    if (result.ok()) {
      write->fingerprint = Fingerprint(result.image);
      if (write->fingerprint == last) {
        write->ok = true;  // identical to the last copy: nothing to write
      } else {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // A copy that could not be written is not remembered, so the next attempt tries again.
        write->ok = !ec && WriteProjectFile(file, result.image);
      }
    }
    write->done.store(true, std::memory_order_release);
  };
  if (backup.runWrite) {
    backup.runWrite(std::move(work));
    return true;
  }
  work();
  backup.writing.reset();
  if (write->ok) backup.last = write->fingerprint;
  return write->ok;
}

bool BackupBeforeTermination(Console& console, int waitMs) {
  AutoBackup& backup = console.autoBackup;
  // A backup already being written finishes first: two writers must not meet in one file.
  for (int waited = 0; backup.writing && !backup.writing->done.load(std::memory_order_acquire) && waited < waitMs;
       ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (backup.writing && backup.writing->done.load(std::memory_order_acquire)) {
    if (backup.writing->ok) backup.last = backup.writing->fingerprint;
    backup.writing.reset();
  }
  bool ok = true;
  if (console.history.Dirty()) {
    // Written here and now: the process ends right after, no worker may be left with it.
    const auto runWrite = std::move(backup.runWrite);
    backup.runWrite = nullptr;
    ok = !backup.writing && MakeBackup(console);
    backup.runWrite = runWrite;
  }
  console.link.ClearLink();
  console.link.SetTransport(nullptr);
  console.link.connected = false;
  return ok;
}

}  // namespace v860
