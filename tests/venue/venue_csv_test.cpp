// The venue file of deploy and backup, and the order rooms are served in.
#include "venue_csv.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ctl.h"
#include "link/link_connection.h"
#include "quoted.h"
#include "support/temp_folder.h"
#include "venue_run.h"

namespace v860 {
namespace {

using ctl::ReadVenue;
using ctl::Venue;

TEST(VenueFile, ReadsQuotedFieldsBomCrLfAndRelativePaths) {
  const std::string text =
      "\xEF\xBB\xBFroom,link,project\r\n"
      "101, wifi:127.0.0.1:3219 ,rooms/101.V01\r\n"
      "\r\n"
      "\"K歌 \"\"大\"\", 2\",serial:/dev/ttyUSB0,\"/abs/with,comma.V01\"\r\n"
      "two,tcpip:127.255.255.255:6800:6801,\"x\ny.V01\"\n"
      "last,wifi:localhost:1,y.V01";
  const Venue v = ReadVenue(text, "/venue", true);
  ASSERT_TRUE(v.problems.empty()) << v.problems.front().line << ": " << v.problems.front().text;
  ASSERT_EQ(v.rows.size(), 4u);
  EXPECT_EQ(v.rows[0].room, "101");
  EXPECT_EQ(v.rows[0].line, 2);
  EXPECT_EQ(v.rows[0].link.kind, LinkKind::kWifi);
  EXPECT_EQ(v.rows[0].project, std::filesystem::path("/venue/rooms/101.V01"));
  EXPECT_EQ(v.rows[1].room, "K歌 \"大\", 2");
  EXPECT_EQ(v.rows[1].line, 4);
  EXPECT_EQ(v.rows[1].project, std::filesystem::path("/abs/with,comma.V01"));
  EXPECT_FALSE(v.rows[1].Broadcast());
  EXPECT_TRUE(v.rows[2].Broadcast());
  EXPECT_EQ(v.rows[2].line, 5);
  EXPECT_EQ(v.rows[2].project, std::filesystem::path("/venue/x\ny.V01"));
  // The quoted line break moved the count on.
  EXPECT_EQ(v.rows[3].line, 7);
}

TEST(VenueFile, BadRowsAreReportedWithTheirLine) {
  test::TempFolder dir;
  dir.Write("dev", "");
  std::filesystem::create_symlink(dir / "dev", dir / "alias");
  const std::string dev = (dir / "dev").string(), alias = (dir / "alias").string();
  struct Case {
    const char* name;
    std::string rows;  // after the header, from line 2
    int line;
    const char* says;
  };
  const Case cases[] = {
      {"slash", "a/b,wifi:127.0.0.1:1,p.V01\n", 2, "path separator"},
      {"backslash", "a\\b,wifi:127.0.0.1:1,p.V01\n", 2, "path separator"},
      {"dots", "ok,wifi:127.0.0.1:1,p.V01\n..,wifi:127.0.0.1:2,p.V01\n", 3, "\"..\""},
      {"empty room", "\"\",wifi:127.0.0.1:1,p.V01\n", 2, "empty"},
      {"control character", "\"a\tb\",wifi:127.0.0.1:1,p.V01\n", 2, "control character"},
      {"bad link", "a,wifi:127.0.0.1,p.V01\n", 2, "cannot use the link"},
      {"bad port", "a,tcpip:127.255.255.255:70000:6801,p.V01\n", 2, "cannot use the link"},
      {"no project", "a,wifi:127.0.0.1:1,\n", 2, "no project"},
      {"two fields", "a,wifi:127.0.0.1:1\n", 2, "found 2"},
      {"open quote", "a,wifi:127.0.0.1:1,\"p.V01\n", 2, "not closed"},
      {"text after quote", "\"a\"b,wifi:127.0.0.1:1,p.V01\n", 2, "after a closing quote"},
      {"not utf-8", "a\xFF,wifi:127.0.0.1:1,p.V01\n", 2, "UTF-8"},
      {"same room", "Room1,wifi:127.0.0.1:1,p.V01\nroom1,wifi:127.0.0.1:2,p.V01\n", 3, "already on line 2"},
      {"same link", "a,wifi:127.0.0.1:1,p.V01\nb,wifi:127.0.0.1:1,q.V01\n", 3, "already used on line 2"},
      {"same broadcast", "a,tcpip:127.255.255.255:6800:6801,p.V01\nb,tcpip:127.255.255.255:6800:6802,q.V01\n", 3,
       "already used on line 2"},
      {"same device by another name", "a,serial:" + dev + ",p.V01\nb,serial:" + alias + ",q.V01\n", 3,
       "already used on line 2"},
      {"same device without /dev", "a,serial:/dev/null,p.V01\nb,serial:null,q.V01\n", 3, "already used on line 2"},
      {"localhost and its address", "a,wifi:127.0.0.1:1,p.V01\nb,wifi:localhost:1,q.V01\n", 3,
       "already used on line 2"},
      {"localhost with the final dot", "a,wifi:LOCALHOST.:1,p.V01\nb,wifi:localhost:1,q.V01\n", 3,
       "already used on line 2"},
  };
  for (const Case& c : cases) {
    const Venue v = ReadVenue("room,link,project\n" + c.rows, dir.path(), true);
    ASSERT_EQ(v.problems.size(), 1u) << c.name;
    EXPECT_EQ(v.problems[0].line, c.line) << c.name;
    EXPECT_NE(v.problems[0].text.find(c.says), std::string::npos) << c.name << ": " << v.problems[0].text;
  }
}

TEST(VenueFile, QuotedInputIsEscapedAndShortened) {
  struct Case {
    std::string value;
    std::string quoted;
  };
  const Case cases[] = {
      {"101", "'101'"},
      {"\x1B]0;title\x07\x1B[2J", "'\\x1B]0;title\\x07\\x1B[2J'"},
      {"a\\b\x7F", "'a\\\\b\\x7F'"},
      {std::string(80, 'x'), "'" + std::string(80, 'x') + "'"},
      {std::string(15u << 20, 'x'), "'" + std::string(80, 'x') + "...' (15728640 bytes)"},
      // Cut before a character that would not fit whole: 79 bytes, then a 3-byte character.
      {std::string(79, 'x') + "大大", "'" + std::string(79, 'x') + "...' (85 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ctl::Quoted(c.value), c.quoted);
  // A venue error quoting a room name with an escape sequence, and a long link.
  const Venue v = ReadVenue("room,link,project\n\"\x1B[2Jx\",wifi:127.0.0.1:1,p\nb," + std::string(1u << 20, 'w') + ",p\n",
                            "/", true);
  ASSERT_EQ(v.problems.size(), 2u);
  for (const ctl::VenueProblem& p : v.problems) {
    EXPECT_EQ(p.text.find('\x1B'), std::string::npos) << p.text;
    EXPECT_LT(p.text.size(), 300u);
  }
}

// A room name is a file name in the backup folder, saved through a longer temporary name:
// every name is checked against the folder's limit before any link opens.
TEST(VenueFile, BackupRoomNamesFitTheFolderWithTheirTemporaryFile) {
  test::TempFolder dir;
  const std::size_t limit = ctl::LongestFileName(dir.path());
  ASSERT_GE(limit, 100u);
  // <room>.V01 and "." NAME ".tmp." PID(10) "." RANDOM(16): 37 bytes more than the room.
  const std::size_t longest = limit - 37;
  struct Case {
    std::string room;
    bool fits;
  };
  std::string wide;
  while (wide.size() + 3 <= longest + 1) wide += "大";  // just past the limit in bytes
  const Case cases[] = {
      {std::string(longest, 'r'), true},
      {std::string(longest + 1, 'r'), false},
      {wide, wide.size() <= longest},
      {std::string(251, 'r'), false},
  };
  std::vector<ctl::VenueRow> rows;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ctl::VenueRow row;
    row.line = static_cast<int>(i) + 2;
    row.room = cases[i].room;
    rows.push_back(row);
  }
  const std::vector<ctl::VenueProblem> problems = ctl::BackupNameProblems(rows, dir / "not/yet/made");
  std::vector<int> lines, expected;
  for (const ctl::VenueProblem& p : problems) lines.push_back(p.line);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    if (!cases[i].fits) expected.push_back(static_cast<int>(i) + 2);
  EXPECT_EQ(lines, expected);
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].text.find("room names of up to " + std::to_string(longest) + " bytes"), std::string::npos)
      << problems[0].text;

  // The whole command: refused with the line, before any link opens or any folder is made.
  dir.Write("venue.csv", "room,link,project\nshort,wifi:127.0.0.1:9,\n" + std::string(longest + 1, 'r') +
                             ",wifi:127.0.0.1:10,\n");
  std::ostringstream out, err;
  const int code = ctl::Run({"--data-dir", dir.path().string(), "backup", (dir / "venue.csv").string(),
                             (dir / "out").string()},
                            out, err);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.str().find("venue.csv:3: the room name '"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("nothing was sent"), std::string::npos);
  EXPECT_EQ(err.str().find("未连接"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(VenueFile, HeaderIsRequiredAndBackupNeedsNoProject) {
  EXPECT_EQ(ReadVenue("name,link,file\na,wifi:127.0.0.1:1,p\n", "/", true).problems.at(0).line, 1);
  EXPECT_EQ(ReadVenue("", "/", true).problems.at(0).line, 1);
  EXPECT_EQ(ReadVenue("room,link,project\n", "/", false).problems.size(), 1u);  // no rooms
  const Venue backup = ReadVenue("room,link,project\na,wifi:127.0.0.1:1,\n", "/", false);
  EXPECT_TRUE(backup.problems.empty());
  ASSERT_EQ(backup.rows.size(), 1u);
  EXPECT_TRUE(backup.rows[0].project.empty());
}

TEST(VenueQueue, BroadcastRoomsAreServedFirstAndAlone) {
  ctl::VenueQueue q;
  q.Push(0, false);
  q.Push(1, true);
  q.Push(2, false);
  q.Push(3, true);
  EXPECT_EQ(q.Take(0, false, 4), 1u);
  EXPECT_EQ(q.Take(1, true, 4), std::nullopt);  // nothing beside a broadcast
  q.Push(1, true);                              // it failed: tried again, still before the others
  EXPECT_EQ(q.Take(0, false, 4), 3u);
  EXPECT_EQ(q.Take(0, false, 4), 1u);
  // Then the others, as many at a time as allowed.
  EXPECT_EQ(q.Take(0, false, 2), 0u);
  EXPECT_EQ(q.Take(1, false, 2), 2u);
  EXPECT_TRUE(q.Empty());
  q.Push(0, false);  // a retry comes after the others
  EXPECT_EQ(q.Take(2, false, 2), std::nullopt);
  q.Push(4, true);  // a broadcast room waits until the running rooms are done
  EXPECT_EQ(q.Take(1, false, 2), std::nullopt);
  EXPECT_EQ(q.Take(0, false, 2), 4u);
  EXPECT_EQ(q.Take(0, false, 2), 0u);
}

}  // namespace
}  // namespace v860
