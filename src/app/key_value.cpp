#include "app/key_value.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <vector>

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
  while (start < bytes.size()) {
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

}  // namespace

bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size < 0 || static_cast<std::uint64_t>(size) > limit) return false;
  in.seekg(0);
  bytes.assign(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), size);
  return static_cast<bool>(in) || in.eof();
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
  std::error_code ec;
  const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::random_device rd;
  const auto temp = folder / ("." + file.filename().string() + ".tmp" + std::to_string(rd() % 1000000));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok) {
    std::filesystem::rename(temp, file, ec);
    ok = !ec;
  }
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

std::string ReadKeyValue(const std::filesystem::path& file, std::string_view key) {
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) return {};
  const KeyFile f = Parse(bytes);
  std::string value;
  for (const Line& line : f.lines)
    if (Matches(line, key)) value = line.decoded->substr(key.size() + 1);
  return value;
}

bool WriteKeyValue(const std::filesystem::path& file, std::string_view key, std::string_view value) {
  std::string bytes;
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  if (exists && !ReadWholeFile(file, bytes)) return false;
  KeyFile f = Parse(bytes);

  std::string entry(key);
  entry += '=';
  entry += value;
  std::string stored = entry;
  if (f.gbk) {
    // A text GBK cannot hold is kept as UTF-8 rather than lost.
    if (auto g = Utf8ToGbk(entry)) stored = *g;
  }
  bool matched = false;
  for (Line& line : f.lines) {
    if (Matches(line, key)) {
      line.raw = stored;
      line.decoded = entry;
      matched = true;
    }
  }
  if (!matched) f.lines.push_back(Line{stored, entry});

  std::string out;
  out.reserve(bytes.size() + stored.size() + 2);
  for (const Line& line : f.lines) {
    out += line.raw;
    out += "\r\n";
  }
  return WriteFileAtomically(file, out);
}

}  // namespace v860
