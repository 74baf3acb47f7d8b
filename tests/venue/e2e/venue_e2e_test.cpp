// v860ctl deploy and backup against several v860-sim processes on loopback, some of them
// with faults switched on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <fstream>
#include <memory>
#include <sstream>

#include "ctl.h"
#include "project/image_reader.h"
#include "project/image_writer.h"
#include "project/json.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace v860 {
namespace {

using test::FreeUdpPort;
using test::SimProcess;

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CtlResult {
  int exitCode = -1;
  std::string out, err;
};

enum class Wire { kTcp, kPty, kUdp };

struct Venue : ::testing::Test {
  // A simulator for room `name`; returns the link that reaches it.
  std::string StartSim(const std::string& name, Wire wire, QStringList extra) {
    QStringList args{QStringLiteral("--erase-ms"), QStringLiteral("200")};
    quint16 localPort = 0;
    if (wire == Wire::kTcp) args << QStringLiteral("--tcp") << QStringLiteral("127.0.0.1:0");
    if (wire == Wire::kPty) args << QStringLiteral("--pty") << Q((dir / (name + ".pty")).string());
    if (wire == Wire::kUdp) {
      localPort = FreeUdpPort();
      args << QStringLiteral("--udp") << QStringLiteral("127.0.0.1:0:%1").arg(localPort);
    }
    auto sim = std::make_unique<SimProcess>();
    EXPECT_TRUE(sim->Start(args << extra)) << name;
    std::string link;
    if (wire == Wire::kTcp) link = "wifi:127.0.0.1:" + std::to_string(sim->Port(QStringLiteral("tcp 127.0.0.1:")));
    if (wire == Wire::kPty) link = "serial:" + (dir / (name + ".pty")).string();
    if (wire == Wire::kUdp)
      link = "tcpip:127.255.255.255:" + std::to_string(sim->Port(QStringLiteral("udp "))) + ":" +
             std::to_string(localPort);
    sims.push_back(std::move(sim));
    return link;
  }
  // A small project of its own for each room, as an image.
  std::string RoomImage(int n) {
    auto p = std::make_unique<Project>();
    p->identity.parameterPassword = "67AB";
    p->fixtures[1].name = u"Room " + Utf16(std::to_string(n));
    p->fixtures[1].channelCount = 6;
    p->fixtures[1].unitCount = 2;
    p->settings.powerOnScene = n;
    const WriteResult r = WriteImage(*p, ImageStamp{u"/x", {2022, 9, 7, 9, 5, 30}});
    EXPECT_TRUE(r.ok());
    return std::string(r.image.begin(), r.image.end());
  }
  std::unique_ptr<Project> Load(const std::string& image) {
    auto p = std::make_unique<Project>();
    p->identity.parameterPassword = "67AB";
    EXPECT_EQ(LoadImage(*p, Bytes(image.begin(), image.end())), ImageVerdict::kAccepted);
    return p;
  }
  CtlResult Ctl(const QStringList& args) {
    QProcess ctl;
    ctl.start(QStringLiteral(V860_CTL_PATH), QStringList{QStringLiteral("--data-dir"), Q(dir.path().string())} + args);
    CtlResult r;
    if (!ctl.waitForFinished(60000)) {
      ctl.kill();
      ctl.waitForFinished(1000);
      return r;
    }
    r.exitCode = ctl.exitCode();
    r.out = ctl.readAllStandardOutput().toStdString();
    r.err = ctl.readAllStandardError().toStdString();
    return r;
  }
  // The report's entry for a room.
  static const Json* RoomEntry(const Json& report, const std::string& room) {
    const Json* rooms = report.Find("rooms");
    for (std::size_t i = 0; rooms && i < rooms->Size(); ++i)
      if (Utf8(rooms->ItemAt(i)->Find("room")->string) == room) return rooms->ItemAt(i);
    return nullptr;
  }

  test::TempFolder dir;
  std::vector<std::unique_ptr<SimProcess>> sims;
};

TEST_F(Venue, DeployServesEveryRoomRetriesTheFaultyOnesAndReportsThem) {
  struct Room {
    std::string name;
    Wire wire;
    QStringList faults;
    bool ok;
    int attempts;
  };
  // Acknowledgements: 1 = the handshake, 2 = 90, 3 = 91, 4.. = blocks. A dropped one is
  // dropped once; the early close comes back on every connection.
  const std::vector<Room> rooms = {
      {"101", Wire::kTcp, {}, true, 1},
      {"102", Wire::kTcp, {}, true, 1},
      {"drop", Wire::kTcp, {QStringLiteral("--drop-ack"), QStringLiteral("6")}, true, 2},
      {"104", Wire::kTcp, {}, true, 1},
      {"close", Wire::kTcp, {QStringLiteral("--close-after"), QStringLiteral("4")}, false, 2},
      {"包厢6", Wire::kPty, {}, true, 1},
  };
  std::string csv = "room,link,project\n";
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const std::string link =
        StartSim(rooms[i].name, rooms[i].wire,
                 QStringList{QStringLiteral("--image-out"), Q((dir / ("sim" + n)).string())} + rooms[i].faults);
    std::filesystem::create_directories(dir / "rooms");
    dir.Write("rooms/" + n + ".V01", RoomImage(static_cast<int>(i + 1)));
    csv += "\"" + rooms[i].name + "\"," + link + ",rooms/" + n + ".V01\n";
  }
  dir.Write("venue.csv", csv);

  const CtlResult r = Ctl({QStringLiteral("deploy"), Q((dir / "venue.csv").string()), QStringLiteral("--report"),
                           Q((dir / "report.json").string())});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find("5 of 6 rooms succeeded"), std::string::npos) << r.out;
  JsonError error;
  const auto report = ParseJson(ReadFile(dir / "report.json"), error);
  ASSERT_TRUE(report) << error.message;
  EXPECT_EQ(report->Find("failed")->integer, 1);
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    const Json* room = RoomEntry(*report, rooms[i].name);
    ASSERT_NE(room, nullptr) << rooms[i].name;
    EXPECT_EQ(Utf8(room->Find("result")->string), rooms[i].ok ? "ok" : "failed") << rooms[i].name << "\n" << r.err;
    EXPECT_EQ(room->Find("attempts")->integer, rooms[i].attempts) << rooms[i].name;
    // Each earlier attempt is reported with why it failed.
    EXPECT_EQ(room->Find("earlierFailures")->Size(), static_cast<std::size_t>(rooms[i].attempts - 1)) << rooms[i].name;
    const std::filesystem::path held = dir / ("sim" + std::to_string(i + 1));
    if (!rooms[i].ok) {
      EXPECT_NE(Utf8(room->Find("message")->string).find("closed"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists(held));
      continue;
    }
    // The controller holds exactly its room's project.
    ASSERT_TRUE(std::filesystem::exists(held)) << rooms[i].name;
    auto got = Load(ReadFile(held));
    auto want = Load(RoomImage(static_cast<int>(i + 1)));
    got->identity = want->identity;
    EXPECT_TRUE(*got == *want) << rooms[i].name;
  }
}

TEST_F(Venue, BackupWritesOneExactFilePerRoomAndKeepsTheOldFileOfARefusedOne) {
  std::string csv = "room,link,project\n";
  std::vector<std::string> images;
  for (int i = 1; i <= 6; ++i) {
    images.push_back(RoomImage(i));
    const std::string name = "房间" + std::to_string(i);
    dir.Write("in" + std::to_string(i), images.back());
    // The last room is reached by broadcast: it is served alone.
    const std::string link = StartSim(name,
                                      i == 6   ? Wire::kUdp
                                      : i == 5 ? Wire::kPty
                                               : Wire::kTcp,
                                      {QStringLiteral("--image-in"), Q((dir / ("in" + std::to_string(i))).string())});
    csv += name + "," + link + ",\n";
  }
  // A controller whose image this console cannot read: its old backup stays as it was.
  dir.Write("junk", std::string(600, 'j'));
  csv += "junk," + StartSim("junk", Wire::kTcp, {QStringLiteral("--image-in"), Q((dir / "junk").string())}) + ",\n";
  std::filesystem::create_directories(dir / "out");
  dir.Write("out/junk.V01", "old");
  dir.Write("venue.csv", csv);

  const CtlResult r = Ctl({QStringLiteral("backup"), Q((dir / "venue.csv").string()), Q((dir / "out").string()),
                           QStringLiteral("--jobs"), QStringLiteral("3")});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find("6 of 7 rooms succeeded"), std::string::npos) << r.out << r.err;
  for (int i = 1; i <= 6; ++i) {
    // Every byte received, the zeros after the image in the last block included, as the
    // single-room upload writes it.
    std::string want = images[static_cast<std::size_t>(i - 1)];
    want.resize((want.size() + 254) / 255 * 255, '\0');
    EXPECT_EQ(ReadFile(dir / "out" / ("房间" + std::to_string(i) + ".V01")), want) << i;
  }
  EXPECT_EQ(dir.Read("out/junk.V01"), "old");
  // Nothing but the backups (no temporary files, no dated upload copies).
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "out")) ++files;
  EXPECT_EQ(files, 7u);
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().rfind("上传文件", 0), std::string::npos) << e.path();
}

// A killed backup leaves its scratch folder (with its copy of set.ini) only inside the
// output folder, never in the temporary folder; the next backup removes it and keeps a
// folder of the user's that merely looks alike.
TEST_F(Venue, AKilledBackupLeavesNothingTheNextOneKeeps) {
  QTcpServer silent;  // takes the connection and never answers: the backup waits in it
  ASSERT_TRUE(silent.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
  dir.Write("set.ini", "版本=20161111\r\n参数密码=秘密\r\n");
  dir.Write("venue.csv", "room,link,project\na,wifi:127.0.0.1:" + std::to_string(silent.serverPort()) + ",\n");
  const std::filesystem::path out = dir / "out";
  std::filesystem::create_directories(out / ".v860ctl-backup-notes");
  std::filesystem::create_directories(dir / "tmp");
  const auto scratch = [&] {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".v860ctl-backup-", 0) == 0 && name != ".v860ctl-backup-notes") found.push_back(name);
    }
    return found;
  };

  QProcess ctl;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TMPDIR"), Q((dir / "tmp").string()));
  ctl.setProcessEnvironment(env);
  ctl.start(QStringLiteral(V860_CTL_PATH), {QStringLiteral("--data-dir"), Q(dir.path().string()), QStringLiteral("backup"),
                                            Q((dir / "venue.csv").string()), Q(out.string())});
  ASSERT_TRUE(test::WaitFor([&] { return silent.hasPendingConnections(); }, 10000));
  ASSERT_EQ(scratch().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(out / scratch()[0] / "set.ini"));
  ctl.kill();
  ASSERT_TRUE(ctl.waitForFinished(5000));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
  ASSERT_EQ(scratch().size(), 1u);

  // The next backup (its room refused at once) clears what the killed one left.
  silent.close();
  const CtlResult r = Ctl({QStringLiteral("backup"), Q((dir / "venue.csv").string()), Q(out.string()),
                           QStringLiteral("--retries"), QStringLiteral("0")});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(scratch().empty());
  EXPECT_TRUE(std::filesystem::is_directory(out / ".v860ctl-backup-notes"));
}

// A room's serial line that goes away during the download fails the room with the
// single-room transfer's reason ("串口已断开"), at once, not when acknowledgements run out.
TEST_F(Venue, ASerialLineLostDuringTheDownloadFailsTheRoomNamingIt) {
  dir.Write("p.V01", RoomImage(1));
  // Frames: the handshake, 90, 91, then the first block; the line closes after it.
  const std::string link = StartSim("lost", Wire::kPty, {QStringLiteral("--close-after"), QStringLiteral("4")});
  dir.Write("venue.csv", "room,link,project\nlost," + link + ",p.V01\n");
  const CtlResult r = Ctl({QStringLiteral("deploy"), Q((dir / "venue.csv").string()), QStringLiteral("--retries"),
                           QStringLiteral("0"), QStringLiteral("--report"), Q((dir / "report.json").string())});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  JsonError error;
  const auto report = ParseJson(ReadFile(dir / "report.json"), error);
  ASSERT_TRUE(report) << error.message;
  const Json* room = RoomEntry(*report, "lost");
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(Utf8(room->Find("result")->string), "failed");
  EXPECT_EQ(Utf8(room->Find("message")->string), "串口已断开") << r.err;
}

// Under the fuse a room whose controller is not on loopback fails with the fuse's refusal
// naming the address or name, at once, and is not tried again.
TEST_F(Venue, ARoomTheFuseRefusesSaysSo) {
  dir.Write("venue.csv",
            "room,link,project\nfar,wifi:192.168.1.219:3219,\nnamed,wifi:controller.example.com:3219,\n"
            "broadcast,tcpip:255.255.255.255:6800:" + std::to_string(FreeUdpPort()) + ",\n");
  QElapsedTimer wall;
  wall.start();
  const CtlResult r = Ctl({QStringLiteral("backup"), Q((dir / "venue.csv").string()), Q((dir / "out").string())});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_LT(wall.elapsed(), 2500) << "waited for a connection the fuse refused";
  for (const char* refused : {"不允许连接 192.168.1.219：", "不允许连接 controller.example.com：", "不允许连接 255.255.255.255："})
    EXPECT_NE(r.out.find(refused), std::string::npos) << refused << "\n" << r.out << r.err;
  EXPECT_EQ(r.out.find("attempt 2"), std::string::npos) << r.out;
}

TEST_F(Venue, BadRowsAndSharedLinksAreRefusedBeforeAnythingIsSent) {
  QTcpServer controller;
  ASSERT_TRUE(controller.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
  const std::string good = "wifi:127.0.0.1:" + std::to_string(controller.serverPort());
  const std::string other = "wifi:127.0.0.1:" + std::to_string(controller.serverPort() == 1 ? 2 : 1);
  dir.Write("p.V01", RoomImage(1));
  struct Case {
    const char* name;
    const char* command;
    std::string row3;
    const char* says;
  };
  const Case cases[] = {
      {"unsafe room name", "deploy", "..," + other + ",p.V01", "\"..\""},
      {"same link twice", "deploy", "b," + good + ",p.V01", "already used on line 2"},
      {"missing project", "deploy", "b," + other + ",missing.V01", "missing.V01"},
      {"unsafe name in a backup", "backup", "a/b," + other + ",", "path separator"},
  };
  for (const Case& c : cases) {
    dir.Write("venue.csv", "room,link,project\na," + good + ",p.V01\n" + c.row3 + "\n");
    std::vector<std::string> args{"--data-dir", dir.path().string(), c.command, (dir / "venue.csv").string()};
    if (std::string(c.command) == "backup") args.push_back((dir / "out").string());
    std::ostringstream out, err;
    EXPECT_EQ(ctl::Run(args, out, err), 1) << c.name;
    EXPECT_NE(err.str().find("venue.csv:3: "), std::string::npos) << c.name << ": " << err.str();
    EXPECT_NE(err.str().find(c.says), std::string::npos) << c.name << ": " << err.str();
    EXPECT_NE(err.str().find("nothing was sent"), std::string::npos) << c.name;
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller.hasPendingConnections()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir / "out")) << c.name;
  }
}

}  // namespace
}  // namespace v860
