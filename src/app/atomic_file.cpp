#include "app/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "app/numbers.h"

namespace v860 {

namespace {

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
bool IsStaleTemp(std::string_view entry, std::string_view prefix) {
  if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return false;
  const std::string_view rest = entry.substr(prefix.size());
  if (rest[0] != '.') return AllDigits(rest, 1, 6);
  const std::size_t dot = rest.find('.', 1);
  const std::string_view pid = rest.substr(1, dot == std::string_view::npos ? 0 : dot - 1);
  const std::string_view random = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  if (!AllDigits(pid, 1, 10) || !(AllLowerHex(random, kTempRandomDigits) || AllDigits(random, 1, 6))) return false;
  const long id = ParseWholeNumber(pid, 1, std::numeric_limits<int>::max()).value_or(0);
  return id > 0 && id != static_cast<long>(::getpid()) && ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

// `name` empty: the temporaries of every file of the folder.
void RemoveStaleTemps(const std::filesystem::path& folder, const std::string& name) {
  const std::string prefix = "." + name + ".tmp";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    bool stale = false;
    if (!name.empty()) {
      stale = IsStaleTemp(entry, prefix);
    } else if (entry.size() > 1 && entry[0] == '.') {
      // The file's own name may hold ".tmp": try each place it could end.
      for (std::size_t at = entry.find(".tmp", 1); !stale && at != std::string::npos; at = entry.find(".tmp", at + 1))
        stale = IsStaleTemp(entry, std::string_view(entry).substr(0, at + 4));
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

void RemoveStaleTempFiles(const std::filesystem::path& folder) { RemoveStaleTemps(folder, {}); }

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
  if (sync == WriteSync::kNow) RemoveStaleTemps(folder, name);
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

std::string SaveFileBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string reason;
  if (!WriteFileAtomically(file, view, &reason)) return "无法写入文件(" + reason + ")：" + file.string();
  return {};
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

}  // namespace v860
