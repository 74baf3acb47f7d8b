/*
 * Parses and checks a venue CSV before any controller is contacted. SplitCsv cuts the text into
 * records, each tagged with the line it starts on, and collects format problems per record.
 * ReadVenue strips a UTF-8 byte order mark and requires the room,link,project header. It turns
 * each later record into a VenueRow after checking UTF-8, the room name, the link and the project,
 * and it refuses a second room with the same lowercase name or a second row with an equal LinkKey.
 * LinkKey maps different spellings of one controller to one key, and BackupNameProblems checks
 * room names against the backup folder's file-name limit.
 */
#include "venue_csv.h"

#include <QHostAddress>
#include <QHostInfo>
#include <algorithm>
#include <cctype>
#include <map>

#include <unistd.h>

#include "app/atomic_file.h"
#include "app/text.h"
#include "link/link_connection.h"
#include "platform/net_guard.h"
#include "quoted.h"

namespace v860::ctl {

namespace {

// Only spaces and tabs are trimmed; an all-blank string gives an empty one.
std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string s) {
  // The unsigned char cast keeps bytes above 0x7F valid input for tolower.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::filesystem::path PathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

}  // namespace

// Only tcpip links count as broadcast.
bool VenueRow::Broadcast() const { return link.kind == LinkKind::kTcpip; }

// Each record carries the line it starts on. Newlines inside quotes still advance line, so later
// records keep their true line numbers.
std::vector<CsvRecord> SplitCsv(std::string_view text, std::vector<VenueProblem>& problems) {
  std::vector<CsvRecord> records;
  std::size_t i = 0;
  int line = 1;
  while (i < text.size()) {
    CsvRecord record{line, {}};
    std::string problem;
    for (bool more = true; more;) {
      std::string field;
      bool quoted = false;
      // Spaces before an opening quote belong to no field.
      std::size_t j = i;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
      if (j < text.size() && text[j] == '"') {
        quoted = true;
        i = j + 1;
        bool closed = false;
        while (i < text.size()) {
          const char c = text[i++];
          if (c == '"') {
            // A doubled quote inside quotes stands for one quote: "a""b" gives a"b.
            if (i < text.size() && text[i] == '"') {
              field += '"';
              ++i;
              continue;
            }
            closed = true;
            break;
          }
          if (c == '\n') ++line;
          field += c;
        }
        // An unclosed quote runs to the end of the text. Only the first problem of a record is
        // kept.
        if (!closed && problem.empty()) problem = "a quoted field is not closed";
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      }
      // Up to the next comma or line end; text after a closing quote is an error.
      std::string rest;
      while (i < text.size() && text[i] != ',' && text[i] != '\n') {
        // A \r is dropped when it is followed by \n or ends the text, so CRLF endings leave no \r
        // in the last field.
        if (text[i] != '\r' || (i + 1 < text.size() && text[i + 1] != '\n')) rest += text[i];
        ++i;
      }
      if (quoted && !rest.empty() && problem.empty()) problem = "text after a closing quote";
      if (!quoted && rest.find('"') != std::string::npos && problem.empty())
        problem = "a quote inside an unquoted field";
      // Quoted fields keep their inner spaces verbatim; unquoted fields are trimmed.
      record.fields.push_back(quoted ? field : Trimmed(rest));
      if (i < text.size() && text[i] == ',') {
        ++i;
      } else {
        more = false;
        if (i < text.size()) {  // the line break
          ++i;
          ++line;
        }
      }
    }
    // An empty line yields one empty field and is skipped. A record with a problem is only
    // reported and is never returned.
    const bool blank = record.fields.size() == 1 && record.fields[0].empty();
    if (!problem.empty())
      problems.push_back({record.line, problem});
    else if (!blank)
      records.push_back(std::move(record));
  }
  return records;
}

std::string RoomNameProblem(const std::string& room) {
  if (room.empty()) return "the room name is empty";
  if (room.find('/') != std::string::npos || room.find('\\') != std::string::npos)
    return "the room name holds a path separator";
  if (room.find("..") != std::string::npos) return "the room name holds \"..\"";
  for (const unsigned char c : room)
    if (c < 0x20 || c == 0x7F) return "the room name holds a control character";
  // The 4 extra bytes are the ".V01" the backup appends, so a name of more than 251 bytes is
  // refused.
  if (room.size() + 4 > 255) return "the room name is too long for a file name";
  return {};
}

std::string LinkKey(const LinkTarget& link) {
  if (link.kind == LinkKind::kSerial) {
    // The port module takes a name without a folder as one under /dev.
    std::error_code ec;
    std::filesystem::path device = PathOf(link.device.toStdString());
    // weakly_canonical resolves symlinks and dot segments, so a link to a device and the device
    // itself share one key; if it fails, the lexically normal form is used.
    if (device.is_relative()) device = std::filesystem::path("/dev") / device;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(device, ec);
    return "serial:" + (ec ? device.lexically_normal() : canonical).string();
  }
  // The address the link connects to: a numeric address or localhost as it is, a name as
  // the look-up gives it first (under the fuse a name is not looked up; it is refused when
  // its room connects).
  QHostAddress address = LiteralAddress(link.host);
  if (address.isNull() && AllowLookup(link.host)) {
    const QHostInfo info = QHostInfo::fromName(link.host.trimmed());
    if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
      address = LiteralAddress(info.addresses().first().toString());
  }
  // The host is lowercased and loses one trailing dot, then is replaced by the address when one is
  // known; "Room.Local." and "room.local" give the same key.
  QString host = link.host.trimmed().toLower();
  if (host.endsWith(QLatin1Char('.'))) host.chop(1);
  if (!address.isNull()) host = address.toString();
  // The kind prefix and the port complete the key, so one host on two ports gives two keys.
  return (link.kind == LinkKind::kWifi ? "wifi:" : "tcpip:") + host.toStdString() + ":" + std::to_string(link.port);
}

std::size_t LongestFileName(const std::filesystem::path& folder) {
  // A folder still to be made gets the limit of the nearest one that exists.
  std::error_code ec;
  std::filesystem::path at = std::filesystem::absolute(folder.empty() ? std::filesystem::path(".") : folder, ec);
  while (!std::filesystem::is_directory(at, ec) && at.has_parent_path() && at != at.parent_path()) at = at.parent_path();
  const long max = ::pathconf(at.c_str(), _PC_NAME_MAX);
  // When pathconf gives no positive limit, kPortableNameMax is used.
  return max > 0 ? static_cast<std::size_t>(max) : kPortableNameMax;
}

std::vector<VenueProblem> BackupNameProblems(const std::vector<VenueRow>& rows, const std::filesystem::path& outDir) {
  std::vector<VenueProblem> problems;
  const std::size_t limit = LongestFileName(outDir);
  for (const VenueRow& row : rows) {
    // OUTDIR/<room>.V01 is written through a temporary file beside it, whose name is longer.
    const std::size_t longest = LongestTempNameBytes(row.room.size() + 4);
    if (longest <= limit) continue;
    problems.push_back({row.line, "the room name " + Quoted(row.room) + " is too long for the backup folder: " +
                                      std::to_string(row.room.size()) + " bytes make a file name of " +
                                      std::to_string(longest) + " bytes while it is saved, at most " +
                                      std::to_string(limit) + " (room names of up to " +
                                      std::to_string(limit - (longest - row.room.size())) + " bytes)"});
  }
  return problems;
}

Venue ReadVenue(std::string_view text, const std::filesystem::path& csvFolder, bool needProject) {
  Venue venue;
  // A leading UTF-8 byte order mark is skipped so it does not stick to "room".
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<CsvRecord> records = SplitCsv(text, venue.problems);
  if (records.empty() || records.front().line != 1 || records.front().fields.size() != 3 ||
      Lower(records.front().fields[0]) != "room" || Lower(records.front().fields[1]) != "link" ||
      Lower(records.front().fields[2]) != "project") {
    venue.problems.insert(venue.problems.begin(),
                          VenueProblem{1, "the first line must be the header room,link,project"});
    return venue;
  }
  std::map<std::string, int> rooms, links;  // first line of each room name and link
  for (std::size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& rec = records[r];
    auto refuse = [&](const std::string& why) { venue.problems.push_back({rec.line, why}); };
    if (rec.fields.size() != 3) {
      refuse("expected 3 fields (room,link,project), found " + std::to_string(rec.fields.size()));
      continue;
    }
    bool utf8 = true;
    // UTF-8 is checked first, so the name and link messages below only ever quote valid text.
    for (const std::string& f : rec.fields) utf8 = utf8 && IsValidUtf8(f);
    if (!utf8) {
      refuse("the row is not UTF-8 text");
      continue;
    }
    VenueRow row;
    row.line = rec.line;
    row.room = rec.fields[0];
    row.linkText = rec.fields[1];
    if (const std::string why = RoomNameProblem(row.room); !why.empty()) {
      refuse(why + ": " + Quoted(row.room));
      continue;
    }
    const auto link = ParseLink(row.linkText);
    if (!link) {
      refuse("cannot use the link " + Quoted(row.linkText) +
             " (serial:DEVICE, wifi:HOST:PORT or tcpip:BROADCAST:PORT:LOCALPORT)");
      continue;
    }
    row.link = *link;
    row.linkKey = LinkKey(row.link);
    // An empty project is allowed only when needProject is false, as for a backup.
    if (!rec.fields[2].empty()) {
      const std::filesystem::path project = PathOf(rec.fields[2]);
      row.project = project.is_absolute() ? project : csvFolder / project;
    } else if (needProject) {
      refuse("no project file for room " + Quoted(row.room));
      continue;
    }
    // Room names are file names in the backup folder, where case may not count.
    const auto [room, newRoom] = rooms.emplace(Lower(row.room), row.line);
    // The first row with a name keeps it, and a later duplicate is refused with the first row's
    // line.
    if (!newRoom) {
      refuse("the room " + Quoted(row.room) + " is already on line " + std::to_string(room->second));
      continue;
    }
    // Links are compared only after the room name passes, so a row refused for its room claims no
    // link.
    const auto [same, newLink] = links.emplace(row.linkKey, row.line);
    if (!newLink) {
      refuse("the link " + Quoted(row.linkText) + " is already used on line " + std::to_string(same->second) +
             ": two rooms cannot share one controller");
      continue;
    }
    venue.rows.push_back(std::move(row));
  }
  std::stable_sort(venue.problems.begin(), venue.problems.end(),
                   [](const VenueProblem& a, const VenueProblem& b) { return a.line < b.line; });
  // "no rooms" is reported only when nothing else was.
  if (venue.rows.empty() && venue.problems.empty()) venue.problems.push_back(VenueProblem{1, "the venue has no rooms"});
  return venue;
}

}  // namespace v860::ctl
