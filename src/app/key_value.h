// key=value text files without sections (set.ini, the scene remarks file).
// Files are UTF-8 when valid, else GBK as written on Chinese Windows; they are written
// back in the encoding they were read in, unless a value needs characters GBK lacks: then
// the whole file is rewritten as UTF-8, so a written value always reads back. New files
// are UTF-8. Keys and values in this interface are UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace v860 {

// At most this many lines of a key=value file are read, and at most this many bytes: a huge
// or endless file costs a bounded read, never the whole of it. A file past either bound is
// not written ("文件过大"), since its unread part would be lost.
inline constexpr std::size_t kKeyFileMaxLines = 60000;
inline constexpr std::size_t kKeyFileMaxBytes = 8u << 20;

// The value of the last line that starts with key + "="; empty when none or no file.
std::string ReadKeyValue(const std::filesystem::path& file, std::string_view key);
// Replace every matching line, or append one; create the file when missing. Written
// atomically with CR LF line ends. False when the file cannot be written.
bool WriteKeyValue(const std::filesystem::path& file, std::string_view key, std::string_view value);

// The same on the bytes of a whole file: the value of `key`, and the bytes that writing
// key=value makes of them (nullopt for a key that is empty or holds '=', or a key or value
// holding a line break: written, it would not read back or would set another key).
std::string FindKeyValue(std::string_view bytes, std::string_view key);
std::optional<std::string> WithKeyValue(std::string_view bytes, std::string_view key, std::string_view value);

// A key=value file read once and kept while it is unchanged on disk (size, time, inode):
// a command reads set.ini once, however many keys it asks for. Writes go through it.
class KeyValueFile {
 public:
  explicit KeyValueFile(std::filesystem::path file) : file_(std::move(file)) {}
  std::string Read(std::string_view key);
  // Written through WriteFileAtomically; `reason` as it gives it, or why the write was refused.
  bool Write(std::string_view key, std::string_view value, std::string* reason = nullptr);
  const std::filesystem::path& Path() const { return file_; }

 private:
  bool Refresh();

  std::filesystem::path file_;
  bool loaded_ = false;
  bool cut_ = false;  // the file is longer than what was read
  std::uint64_t size_ = 0, inode_ = 0;
  std::int64_t modifiedNs_ = -1;
  std::string bytes_;
};

}  // namespace v860
