// The venue file of deploy and backup: a CSV with the header room,link,project and one row
// per room. Everything is checked before any room is served, so a bad row costs nothing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "link_target.h"

namespace v860::ctl {

struct VenueRow {
  int line = 0;  // where the row starts in the file, 1 = the header
  std::string room;
  std::string linkText;
  LinkTarget link;
  std::string linkKey;            // equal for two rows that reach the same controller
  std::filesystem::path project;  // resolved against the CSV's folder; empty when not given
  bool Broadcast() const;
};

struct VenueProblem {
  int line = 0;
  std::string text;
};

struct Venue {
  std::vector<VenueRow> rows;
  std::vector<VenueProblem> problems;  // in line order; rows are unusable while any exist
};

// A CSV record: fields as read (quotes removed), and the line it starts on.
struct CsvRecord {
  int line = 0;
  std::vector<std::string> fields;
};

// Splits CSV text into records: fields separated by commas, quoted fields may hold commas,
// line breaks and doubled quotes; CR LF or LF ends a record. Unquoted fields lose the
// spaces around them. A malformed record is reported and skipped.
std::vector<CsvRecord> SplitCsv(std::string_view text, std::vector<VenueProblem>& problems);

// Why a room name cannot be a file name in the backup folder; empty when it can.
std::string RoomNameProblem(const std::string& room);

// The longest file name the folder takes (NAME_MAX), or of the nearest existing folder above
// it; kPortableNameMax when the system does not say.
inline constexpr std::size_t kPortableNameMax = 255;
std::size_t LongestFileName(const std::filesystem::path& folder);

// Rooms whose backup file (<room>.V01 in outDir, and the temporary file it is saved through)
// would have a name longer than the folder takes; one problem per row, with its line.
std::vector<VenueProblem> BackupNameProblems(const std::vector<VenueRow>& rows, const std::filesystem::path& outDir);

// What makes two links the same: the device path after symbolic links are followed, the
// numeric address the host resolves to (a name is looked up, except one the loopback fuse
// refuses) and the port. A broadcast link is named by its address and port.
std::string LinkKey(const LinkTarget& link);

// The whole venue file: the header, every row's room, link and (when `needProject`) its
// project path, unique room names and unique links.
Venue ReadVenue(std::string_view text, const std::filesystem::path& csvFolder, bool needProject);

}  // namespace v860::ctl
