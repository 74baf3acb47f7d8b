// Whole files written so that a crash or a full disk never leaves half of one, and read
// without blocking on pipes or devices and within a size bound. Failures carry the cause in
// the user's words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace v860 {

// Write a whole file through a temporary file in the same folder and a rename. A symbolic
// link is written through to its target and the target keeps its permissions; a target
// that exists but is no regular file (a device, a pipe, a folder) is refused. Temporary
// files left by a save that was killed are removed first. `reason` gets the cause of a
// failure in the user's words ("磁盘已满", "权限不足", "不是普通文件", the system's text).
// kLater leaves out the waits for the disk (the file's and its folder's sync) and the look for
// temporaries left behind: for a batch of many files, which removes those once per folder with
// RemoveStaleTempFiles and makes everything durable at once with SyncFileSystem at its end.
enum class WriteSync { kNow, kLater };
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes, std::string* reason = nullptr,
                         WriteSync sync = WriteSync::kNow);
// A saved file the user chose: WriteFileAtomically, then empty on success or the message
// for the user, "无法写入文件(<reason>)：<path>".
std::string SaveFileBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
// Removes the temporaries of killed saves of any file in `folder`.
void RemoveStaleTempFiles(const std::filesystem::path& folder);
// Flushes the file system holding `path` to the disk.
bool SyncFileSystem(const std::filesystem::path& path, std::string* reason = nullptr);
// The longest name the temporary file of WriteFileAtomically can have for a file named
// `nameBytes` bytes (the process id at its longest).
std::size_t LongestTempNameBytes(std::size_t nameBytes);
// The whole of a regular file of at most `limit` bytes. Special files (pipes, devices)
// are refused without blocking on them.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::size_t limit = 256u << 20,
                   std::string* reason = nullptr);
// At most `limit` bytes from the start of a regular file (larger files are not refused).
bool ReadFilePrefix(const std::filesystem::path& file, std::string& bytes, std::size_t limit,
                    std::string* reason = nullptr);
// The user's words for an errno value.
std::string FileErrorText(int error);

}  // namespace v860
