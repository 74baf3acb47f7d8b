// Project files (the image stored unchanged, extension V01), the file dialogs every file
// command uses, and the automatic backup driven by the 1000 ms tier.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "app/console.h"
#include "project/image_reader.h"
#include "project/image_writer.h"

namespace v860 {

inline constexpr char kProjectExtension[] = "V01";
inline constexpr char kSavedMessage[] = "保存完成!!!";
inline constexpr char kBackupPeriodKey[] = "参数文件自动备份";

// The standard dialogs: title, one filter for the extension, the program's folder. The
// result has trailing spaces and a trailing NUL removed; empty when cancelled. The save
// dialog appends "." + extension unless the path ends with exactly that.
std::string OpenFileDialog(UserDialogs& dialogs, const std::filesystem::path& folder, std::string_view extension);
std::string SaveFileDialog(UserDialogs& dialogs, const std::filesystem::path& folder, std::string_view extension);

// "-(" + the first 20 characters of the file's name without its extension + ")"; empty for
// a backup's name (one holding both 分 and 秒).
Text FileNameText(std::string_view path);

// The first 2,097,001 bytes of a file; false when it cannot be read.
// Pipes and devices are refused without blocking; `reason` says why a read failed.
bool ReadProjectFile(const std::filesystem::path& file, Bytes& image, std::string* reason = nullptr);
// Written through a temporary file and a rename: a good file is never left truncated.
// `reason` gets the cause of a failure (disk full, no permission, not a regular file).
bool WriteProjectFile(const std::filesystem::path& file, std::span<const std::uint8_t> image,
                      std::string* reason = nullptr);

// The console's folder and the time now, as the image records them.
ImageStamp StampFor(const Console& console);

enum class FileOutcome { kCancelled, kDone, kRefused, kFailed };

// 保存到电脑: dialog, image, file, "保存完成!!!". An image that cannot be built writes
// nothing and says nothing more.
FileOutcome SaveProject(Console& console);
// 读取电脑文件 / 读取古老文件: the old layout is asked for when identity.oldFormatRead is set,
// which this clears. A refused file leaves the project as it was. The caller opens the global settings editor
// afterwards.
FileOutcome LoadProject(Console& console);
// The same without the dialog: the file at `path` (one named on the command line).
FileOutcome LoadProjectFrom(Console& console, const std::string& path, ImageLayout layout = ImageLayout::kCurrent);

// Before something replaces a project with unsaved changes (a file read, an upload): asks
// 保存 / 不保存 / 取消 and saves when told to. False when the user cancelled, or chose to save
// and the project was not saved.
inline constexpr char kReplaceUnsavedQuestion[] = "工程有修改尚未保存。要先保存到电脑吗？";
bool SaveChangesFirst(Console& console);

// Backup period from the settings file, the first time only (全局设置, 场景, 灯具).
void ReadBackupPeriod(Console& console);
// Backup period from the global settings editor's list index.
void SetBackupPeriod(Console& console, int index);
// One run of the 1000 ms tier.
void BackupTick(Console& console);
// Write a backup now unless identical to the last one; false when it could not be written.
bool MakeBackup(Console& console);
// The console is being ended from outside (SIGTERM, SIGHUP: a logout, a kiosk stopped):
// unsaved work is written as an automatic backup at once, on this thread, after a backup
// under way has finished (waited for at most `waitMs`); then nothing more is sent on the
// link. True when there was nothing unsaved or the backup was written.
bool BackupBeforeTermination(Console& console, int waitMs = 5000);

}  // namespace v860
