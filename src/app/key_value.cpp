#include "app/key_value.h"

#include <sys/stat.h>

#include <algorithm>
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

// Calls take(line) for each line without its line end, up to the line limit.
template <typename Take>
void ForEachLine(std::string_view bytes, Take take) {
  std::size_t start = 0;
  for (std::size_t count = 0; start < bytes.size() && count < kKeyFileMaxLines; ++count) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    take(bytes.substr(start, stop - start));
    start = end + 1;
  }
}

KeyFile Parse(std::string_view bytes) {
  KeyFile f;
  f.gbk = !IsValidUtf8(bytes);
  ForEachLine(bytes, [&](std::string_view raw) {
    f.lines.push_back(Line{std::string(raw), f.gbk ? GbkToUtf8(raw) : std::optional<std::string>(raw)});
  });
  return f;
}

bool Matches(std::string_view decoded, std::string_view key) {
  return decoded.size() > key.size() && decoded.compare(0, key.size(), key) == 0 && decoded[key.size()] == '=';
}

void TellReason(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
}

std::size_t LineCount(std::string_view bytes) {
  const auto breaks = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  return breaks + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
}

std::int64_t ModifiedNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

bool KeyValueFile::Refresh() {
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0) {
    bytes_.clear();
    loaded_ = cut_ = false;
    return errno == ENOENT;
  }
  if (!S_ISREG(st.st_mode)) {
    bytes_.clear();
    loaded_ = cut_ = false;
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
  cut_ = bytes_.size() == kKeyFileMaxBytes;
  if (cut_) {
    const std::size_t lastEnd = bytes_.rfind('\n');
    bytes_.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
  }
  loaded_ = true;
  size_ = static_cast<std::uint64_t>(st.st_size);
  modifiedNs_ = ModifiedNs(st);
  inode_ = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

std::string FindKeyValue(std::string_view bytes, std::string_view key) {
  // Read in place: a UTF-8 file costs no copy of its lines.
  const bool gbk = !IsValidUtf8(bytes);
  std::string value;
  ForEachLine(bytes, [&](std::string_view raw) {
    if (!gbk) {
      if (Matches(raw, key)) value = raw.substr(key.size() + 1);
      return;
    }
    const std::optional<std::string> decoded = GbkToUtf8(raw);
    if (decoded && Matches(*decoded, key)) value = decoded->substr(key.size() + 1);
  });
  return value;
}

std::optional<std::string> WithKeyValue(std::string_view bytes, std::string_view key, std::string_view value) {
  if (key.empty() || key.find_first_of("=\r\n") != std::string_view::npos ||
      value.find_first_of("\r\n") != std::string_view::npos)
    return std::nullopt;
  KeyFile f = Parse(bytes);

  std::string entry(key);
  entry += '=';
  entry += value;
  // The whole file as UTF-8, every readable line kept.
  auto toUtf8 = [&f] {
    std::vector<Line> lines;
    for (Line& line : f.lines)
      if (line.decoded) lines.push_back(Line{*line.decoded, line.decoded});
    f.lines = std::move(lines);
    f.gbk = false;
  };
  auto join = [&f] {
    std::string out;
    for (const Line& line : f.lines) {
      out += line.raw;
      out += "\r\n";
    }
    return out;
  };
  std::optional<std::string> stored = entry;
  if (f.gbk) stored = Utf8ToGbk(entry);
  if (!stored) {
    toUtf8();  // GBK cannot hold the value
    stored = entry;
  }
  bool matched = false;
  for (Line& line : f.lines) {
    if (line.decoded && Matches(*line.decoded, key)) {
      line.raw = *stored;
      line.decoded = entry;
      matched = true;
    }
  }
  if (!matched) f.lines.push_back(Line{*stored, entry});
  std::string out = join();
  // A GBK file whose only bytes that are not UTF-8 were just replaced would be read as UTF-8
  // next time, and its other lines would mean other text: it is written as UTF-8 instead.
  if (f.gbk && IsValidUtf8(out)) {
    toUtf8();
    out = join();
  }
  return out;
}

std::string KeyValueFile::Read(std::string_view key) {
  if (!Refresh()) return {};
  return FindKeyValue(bytes_, key);
}

bool KeyValueFile::Write(std::string_view key, std::string_view value, std::string* reason) {
  if (!Refresh()) {
    TellReason(reason, "不是普通文件");
    return false;
  }
  std::optional<std::string> written = WithKeyValue(bytes_, key, value);
  if (!written) {
    TellReason(reason, value.find_first_of("\r\n") != std::string_view::npos ? "值含有换行符" : "键无效");
    return false;
  }
  std::string& out = *written;
  // A file read only in part would lose its tail, and a line past the limit would not read
  // back: such a write is refused and the file left as it is.
  if (cut_ || LineCount(bytes_) > kKeyFileMaxLines || LineCount(out) > kKeyFileMaxLines ||
      out.size() > kKeyFileMaxBytes) {
    TellReason(reason, "文件过大");
    return false;
  }
  if (!WriteFileAtomically(file_, out, reason)) return false;
  // What was written is what the next read would find.
  loaded_ = false;
  struct stat st {};
  if (::stat(file_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    bytes_ = std::move(out);
    loaded_ = true;
    cut_ = false;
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
