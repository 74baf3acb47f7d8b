#include "app/key_value.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "app/atomic_file.h"
#include "app/text.h"

namespace v860 {

namespace {

struct Line {
  std::string raw;                     // bytes as stored, without the line end
  std::optional<std::string> decoded;  // UTF-8; empty when not convertible
};

struct KeyFile {
  bool gbk = false;
  std::vector<Line> lines;
};

KeyFile Parse(const std::string& bytes) {
  KeyFile f;
  f.gbk = !IsValidUtf8(bytes);
  std::size_t start = 0;
  while (start < bytes.size() && f.lines.size() < kKeyFileMaxLines) {
    std::size_t end = bytes.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = bytes.size();
    std::size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    Line line;
    line.raw = bytes.substr(start, stop - start);
    line.decoded = f.gbk ? GbkToUtf8(line.raw) : std::optional<std::string>(line.raw);
    f.lines.push_back(std::move(line));
    start = end + 1;
  }
  return f;
}

bool Matches(const Line& line, std::string_view key) {
  if (!line.decoded) return false;
  const std::string& d = *line.decoded;
  return d.size() > key.size() && d.compare(0, key.size(), key) == 0 && d[key.size()] == '=';
}

void SetReason(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
}

std::int64_t ModifiedNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

bool KeyValueFile::Refresh() {
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0) {
    bytes_.clear();
    loaded_ = false;
    return errno == ENOENT;
  }
  if (!S_ISREG(st.st_mode)) {
    bytes_.clear();
    loaded_ = false;
    return false;
  }
  if (loaded_ && static_cast<std::uint64_t>(st.st_size) == size_ && ModifiedNs(st) == modifiedNs_ &&
      static_cast<std::uint64_t>(st.st_ino) == inode_)
    return true;
  if (!ReadFilePrefix(file_, bytes_, kKeyFileMaxBytes)) {
    loaded_ = false;
    return false;
  }
  // A cut-off read ends at its last whole line.
  if (bytes_.size() == kKeyFileMaxBytes) {
    const std::size_t lastEnd = bytes_.rfind('\n');
    bytes_.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
  }
  loaded_ = true;
  size_ = static_cast<std::uint64_t>(st.st_size);
  modifiedNs_ = ModifiedNs(st);
  inode_ = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

std::string KeyValueFile::Read(std::string_view key) {
  if (!Refresh()) return {};
  const KeyFile f = Parse(bytes_);
  std::string value;
  for (const Line& line : f.lines)
    if (Matches(line, key)) value = line.decoded->substr(key.size() + 1);
  return value;
}

bool KeyValueFile::Write(std::string_view key, std::string_view value, std::string* reason) {
  if (!Refresh()) {
    SetReason(reason, "不是普通文件");
    return false;
  }
  KeyFile f = Parse(bytes_);

  std::string entry(key);
  entry += '=';
  entry += value;
  std::optional<std::string> stored = entry;
  if (f.gbk) stored = Utf8ToGbk(entry);
  if (!stored) {
    // GBK cannot hold the value: the whole file becomes UTF-8, every readable line kept.
    std::vector<Line> lines;
    for (Line& line : f.lines)
      if (line.decoded) lines.push_back(Line{*line.decoded, line.decoded});
    f.lines = std::move(lines);
    f.gbk = false;
    stored = entry;
  }
  bool matched = false;
  for (Line& line : f.lines) {
    if (Matches(line, key)) {
      line.raw = *stored;
      line.decoded = entry;
      matched = true;
    }
  }
  if (!matched) f.lines.push_back(Line{*stored, entry});

  std::string out;
  out.reserve(bytes_.size() + stored->size() + 2);
  for (const Line& line : f.lines) {
    out += line.raw;
    out += "\r\n";
  }
  if (!WriteFileAtomically(file_, out, reason)) return false;
  // What was written is what the next read would find.
  loaded_ = false;
  struct stat st {};
  if (::stat(file_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    bytes_ = std::move(out);
    loaded_ = true;
    size_ = static_cast<std::uint64_t>(st.st_size);
    modifiedNs_ = ModifiedNs(st);
    inode_ = static_cast<std::uint64_t>(st.st_ino);
  }
  return true;
}

std::string ReadKeyValue(const std::filesystem::path& file, std::string_view key) {
  return KeyValueFile(file).Read(key);
}

bool WriteKeyValue(const std::filesystem::path& file, std::string_view key, std::string_view value) {
  return KeyValueFile(file).Write(key, value);
}

}  // namespace v860
