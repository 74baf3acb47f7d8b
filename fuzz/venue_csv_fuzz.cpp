// Venue files for deploy and backup, written by hand or exported from a spreadsheet: every
// row handed on is one the runs can use (a room name that is a file name, a link that
// parses, neither used twice), problems come in line order on lines of the file, and a
// message quotes the input with its control characters escaped and long values cut.
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "venue_csv.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Host names in links are never looked up here: only the fuse's refusal is exercised.
  qputenv("V860_LOOPBACK_ONLY", "1");
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return 0;
}

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  for (const bool needProject : {false, true}) {
    const v860::ctl::Venue venue = v860::ctl::ReadVenue(text, "/venue", needProject);
    if (venue.rows.empty() && venue.problems.empty()) std::abort();
    int last = 1;
    for (const v860::ctl::VenueProblem& p : venue.problems) {
      if (p.line < last || p.line > lines || p.text.empty() || p.text.size() > 1024) std::abort();
      last = p.line;
      for (const unsigned char c : p.text)
        if (c < 0x20 || c == 0x7F) std::abort();
    }
    std::set<std::string> rooms, links;
    last = 1;
    for (const v860::ctl::VenueRow& row : venue.rows) {
      if (row.line <= last || row.line > lines) std::abort();
      last = row.line;
      if (!v860::ctl::RoomNameProblem(row.room).empty() || !v860::ctl::ParseLink(row.linkText)) std::abort();
      if (!rooms.insert(Lower(row.room)).second || !links.insert(row.linkKey).second) std::abort();
      if (needProject && row.project.empty()) std::abort();
    }
  }
  return 0;
}
