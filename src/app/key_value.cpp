#include "app/key_value.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "app/numbers.h"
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

void SetReason(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
}

// A regular file opened for reading, or -1. Never blocks on a pipe or a device: it is
// opened without waiting and refused.
int OpenRegular(const std::filesystem::path& file, std::string* reason, struct stat& st) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    SetReason(reason, FileErrorText(errno));
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetReason(reason, "不是普通文件");
    return -1;
  }
  return fd;
}

bool ReadUpTo(int fd, std::string& bytes, std::size_t limit, std::string* reason) {
  bytes.clear();
  std::size_t done = 0;
  while (done < limit) {
    const std::size_t chunk = std::min<std::size_t>(limit - done, 1u << 20);
    bytes.resize(done + chunk);
    const ssize_t n = ::read(fd, bytes.data() + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetReason(reason, FileErrorText(errno));
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return true;
}

std::int64_t ModifiedNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool AllDigits(std::string_view s, std::size_t min, std::size_t max) {
  return s.size() >= min && s.size() <= max && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool AllLowerHex(std::string_view s, std::size_t size) {
  return s.size() == size && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

constexpr std::size_t kTempRandomDigits = 16;

// The temporary file a save of `name` uses: ".NAME.tmp.PID.RANDOM", RANDOM 16 hex digits.
// "." NAME ".tmp." PID "." RANDOM; a process id has at most 10 digits.
constexpr std::size_t kTempPidDigits = 10;

std::filesystem::path TempName(const std::filesystem::path& folder, const std::string& name) {
  std::random_device rd;
  const std::uint64_t random = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  char hex[kTempRandomDigits + 1];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
  return folder / ("." + name + ".tmp." + std::to_string(::getpid()) + "." + hex);
}

// Temporary files of a save that was killed: exactly the names TempName makes, with the id
// of a process that no longer runs, and the older ".NAME.tmpDIGITS" and
// ".NAME.tmp.PID.DIGITS" of earlier versions. A user's file that merely starts alike stays.
void RemoveStaleTemps(const std::filesystem::path& folder, const std::string& name) {
  const std::string prefix = "." + name + ".tmp";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view rest = std::string_view(entry).substr(prefix.size());
    bool stale = false;
    if (rest[0] != '.') {
      stale = AllDigits(rest, 1, 6);
    } else {
      const std::size_t dot = rest.find('.', 1);
      const std::string_view pid = rest.substr(1, dot == std::string_view::npos ? 0 : dot - 1);
      const std::string_view random = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
      if (AllDigits(pid, 1, 10) && (AllLowerHex(random, kTempRandomDigits) || AllDigits(random, 1, 6))) {
        const long id = ParseWholeNumber(pid, 1, std::numeric_limits<int>::max()).value_or(0);
        stale = id > 0 && id != static_cast<long>(::getpid()) && ::kill(static_cast<pid_t>(id), 0) != 0 &&
                errno == ESRCH;
      }
    }
    std::error_code removeError;
    if (stale && it->is_regular_file(removeError)) std::filesystem::remove(it->path(), removeError);
  }
}

// After a rename the folder's entry is on disk only once the folder is synced: a power cut
// then finds either the old file or the new one whole.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string FileErrorText(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "磁盘已满";
    case EACCES:
    case EPERM:
    case EROFS:
      return "权限不足";
    case ENOENT:
      return "文件或文件夹不存在";
    default:
      return std::strerror(error);
  }
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::size_t limit, std::string* reason) {
  struct stat st {};
  const int fd = OpenRegular(file, reason, st);
  if (fd < 0) return false;
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    SetReason(reason, "文件太大");
    return false;
  }
  const bool ok = ReadUpTo(fd, bytes, static_cast<std::size_t>(st.st_size), reason);
  ::close(fd);
  return ok;
}

bool ReadFilePrefix(const std::filesystem::path& file, std::string& bytes, std::size_t limit, std::string* reason) {
  struct stat st {};
  const int fd = OpenRegular(file, reason, st);
  if (fd < 0) return false;
  const bool ok = ReadUpTo(fd, bytes, std::min<std::size_t>(limit, static_cast<std::size_t>(st.st_size) + 1), reason);
  ::close(fd);
  if (ok && bytes.size() > limit) bytes.resize(limit);
  return ok;
}

std::size_t LongestTempNameBytes(std::size_t nameBytes) {
  return 1 + nameBytes + 5 + kTempPidDigits + 1 + kTempRandomDigits;
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes, std::string* reason,
                         WriteSync sync) {
  std::error_code ec;
  // A link is written through: the file it names is replaced, the link stays.
  std::filesystem::path target = file;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat ls {};
    if (::lstat(target.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode)) break;
    const std::filesystem::path link = std::filesystem::read_symlink(target, ec);
    if (ec) break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    SetReason(reason, "不是普通文件");
    return false;
  }
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const std::string name = target.filename().string();
  RemoveStaleTemps(folder, name);
  const auto temp = TempName(folder, name);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetReason(reason, FileErrorText(errno));
    return false;
  }
  bool ok = true;
  // The file keeps the permissions it had (a private 0600 file stays private).
  if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
    SetReason(reason, FileErrorText(errno));
    ok = false;
  }
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetReason(reason, FileErrorText(n < 0 ? errno : ENOSPC));
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (ok && sync == WriteSync::kNow && ::fsync(fd) != 0) {
    SetReason(reason, FileErrorText(errno));
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    SetReason(reason, FileErrorText(errno));
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    SetReason(reason, FileErrorText(errno));
    ok = false;
  }
  if (!ok) std::filesystem::remove(temp, ec);
  if (ok && sync == WriteSync::kNow) SyncFolder(folder);
  return ok;
}

bool SyncFileSystem(const std::filesystem::path& path, std::string* reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetReason(reason, FileErrorText(errno));
    return false;
  }
  const bool ok = ::syncfs(fd) == 0;
  if (!ok) SetReason(reason, FileErrorText(errno));
  ::close(fd);
  return ok;
}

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
    SetReason(reason, "不是普通文件");
    return false;
  }
  std::optional<std::string> written = WithKeyValue(bytes_, key, value);
  if (!written) {
    SetReason(reason, value.find_first_of("\r\n") != std::string_view::npos ? "值含有换行符" : "键无效");
    return false;
  }
  std::string& out = *written;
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
