// v860ctl download, upload and upgrade against v860-sim as separate processes, over a
// pseudo-terminal, TCP and UDP on loopback, with the simulator's faults switched on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <fstream>
#include <random>

#include "project/image_writer.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

using test::FreeUdpPort;
using test::SimProcess;

// Converts with QString::fromStdString, which reads the bytes as UTF-8, so the Chinese paths and
// messages below reach v860ctl unchanged.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Outcome of one v860ctl run; exitCode stays -1 and ms stays 0 when the run did not finish within
// Ctl's limit.
struct CtlResult {
  int exitCode = -1;
  std::string out, err;
  qint64 ms = 0;
};

// Returns the whole file as raw bytes, or an empty string when the file cannot be opened, because
// a failed stream gives an empty iterator range.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class LinkKind { kSerial, kWifi, kTcpip };

// Each test runs once per link kind, against a fresh TempFolder and a fresh simulator process.
struct Transfers : ::testing::TestWithParam<LinkKind> {
  // Starts the simulator on the link under test, with extra options (faults).
  void StartSim(QStringList extra = {}) {
    // Must run before LinkOption or Ctl: it sets localPort for the UDP link and starts the
    // simulator whose ports they read. Port 0 makes the simulator pick a free TCP or UDP port.
    QStringList args;
    switch (GetParam()) {
      case LinkKind::kSerial:
        args << QStringLiteral("--pty") << Q((dir / "pty").string());
        break;
      case LinkKind::kWifi:
        args << QStringLiteral("--tcp") << QStringLiteral("127.0.0.1:0");
        break;
      case LinkKind::kTcpip:
        // On UDP the controller side also needs a fixed local port; the simulator gets it as the
        // third field so it knows where to answer, and LinkOption passes the same value to
        // v860ctl.
        localPort = FreeUdpPort();
        args << QStringLiteral("--udp") << QStringLiteral("127.0.0.1:0:%1").arg(localPort);
        break;
    }
    // The erase time is fixed at 200 ms so that the timing bound in
    // DroppedBlockAcknowledgementFailsTheDownload holds.
    args << QStringLiteral("--erase-ms") << QStringLiteral("200") << extra;
    ASSERT_TRUE(sim.Start(args));
  }
  std::string LinkOption() const {
    switch (GetParam()) {
      case LinkKind::kSerial:
        return "serial:" + (dir / "pty").string();
      case LinkKind::kWifi:
        // The simulator's actual port is looked up under the same prefix that was given to --tcp.
        return "wifi:127.0.0.1:" + std::to_string(sim.Port(QStringLiteral("tcp 127.0.0.1:")));
      case LinkKind::kTcpip:
        // The UDP link names the loopback broadcast address with the simulator's port, followed by
        // the local port chosen in StartSim.
        return "tcpip:127.255.255.255:" + std::to_string(sim.Port(QStringLiteral("udp "))) + ":" +
               std::to_string(localPort);
    }
    return {};
  }
  // Runs v860ctl with this test's data folder and link, and measures wall time from start to exit.
  // It blocks for up to 120 s; on timeout the process is killed and the default CtlResult is
  // returned, so the caller's exit-code assertion fails.
  CtlResult Ctl(const QStringList& args) {
    QProcess ctl;
    QStringList all{QStringLiteral("--data-dir"), Q(dir.path().string())};
    all << args << QStringLiteral("--link") << Q(LinkOption());
    QElapsedTimer timer;
    timer.start();
    ctl.start(QStringLiteral(V860_CTL_PATH), all);
    CtlResult r;
    if (!ctl.waitForFinished(120000)) {
      ctl.kill();
      ctl.waitForFinished(1000);
      return r;
    }
    r.ms = timer.elapsed();
    r.exitCode = ctl.exitCode();
    r.out = ctl.readAllStandardOutput().toStdString();
    r.err = ctl.readAllStandardError().toStdString();
    return r;
  }
  // A project file made by v860ctl itself.
  std::string ProjectFile() {
    // Writes a minimal project description and has v860ctl import it, so the image always matches
    // the controller's own format. EXPECT rather than ASSERT lets the path be returned even when
    // the import fails.
    dir.Write("p.json", "{\"format\":\"v860-project\"}");
    QProcess ctl;
    ctl.start(QStringLiteral(V860_CTL_PATH),
              {QStringLiteral("--data-dir"), Q(dir.path().string()), QStringLiteral("import"),
               Q((dir / "p.json").string()), Q((dir / "room.V01").string())});
    EXPECT_TRUE(ctl.waitForFinished(10000));
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
    return (dir / "room.V01").string();
  }
  // Fixed seed 5 gives the same pseudo-random bytes on every run. Twenty bytes at offset 300 are
  // then overwritten with the marker string, so with the sizes used here (1300 and 2000) the
  // length stays n. The bytes are returned so they can be compared with what the simulator stored.
  std::string Firmware(std::size_t n) {
    std::string bytes(n, '\0');
    std::mt19937 rng(5);
    for (char& c : bytes) c = static_cast<char>(rng());
    bytes.replace(300, 20, "V-860biaoji123456789");
    dir.Write("fw.bin", bytes);
    return bytes;
  }

  test::TempFolder dir;
  SimProcess sim;
  quint16 localPort = 0;
};

// The simulator writes what it received to sim.img, and a later upload must return those bytes.
TEST_P(Transfers, DownloadThenUploadGivesTheImageBack) {
  const std::string image = (dir / "sim.img").string();
  StartSim({QStringLiteral("--image-out"), Q(image)});
  const std::string project = ProjectFile();
  const CtlResult down = Ctl({QStringLiteral("download"), Q(project), QStringLiteral("--compress")});
  ASSERT_EQ(down.exitCode, 0) << down.err;
  EXPECT_NE(down.err.find("连接成功！"), std::string::npos);
  EXPECT_NE(down.err.find("数据压缩="), std::string::npos) << down.err;
  EXPECT_EQ(down.out, "下载成功！\n");
  ASSERT_TRUE(std::filesystem::exists(image));
  const std::string sent = ReadFile(image);

  const CtlResult up = Ctl({QStringLiteral("upload"), Q((dir / "up.V01").string())});
  ASSERT_EQ(up.exitCode, 0) << up.err;
  EXPECT_NE(up.err.find("上传成功！"), std::string::npos);
  const std::string got = ReadFile(dir / "up.V01");
  // The upload comes back in whole 255-byte blocks, so its size is rounded up. For example, 600
  // sent bytes give (600 + 254) / 255 = 3 blocks, or 765 bytes.
  ASSERT_EQ(got.size(), (sent.size() + 254) / 255 * 255);
  // Only the prefix is compared, because the padding after it is not checked.
  EXPECT_EQ(got.substr(0, sent.size()), sent);
}

// The read-back after a download passes against the simulator on every link, and the
// simulator is never taken for an echo.
TEST_P(Transfers, VerifiedDownloadReadsTheImageBack) {
  // Starts the simulator without faults; the read-back must match the simulator's stored image,
  // and the echo warning must not appear.
  StartSim();
  const CtlResult r = Ctl({QStringLiteral("download"), Q(ProjectFile()), QStringLiteral("--verify")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "下载成功！已校验\n");
  EXPECT_NE(r.err.find("正在校验..."), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("回显"), std::string::npos) << r.err;
}

TEST_P(Transfers, DroppedBlockAcknowledgementFailsTheDownload) {
  // Acknowledgements: 1 = the handshake, 2 = 90, 3 = 91, 4 = 94, 5.. = blocks.
  StartSim({QStringLiteral("--drop-ack"), QStringLiteral("6")});
  // The time bound below is 7200 ms: 1000 ms connect, 200 ms erase, 1000 ms for two blocks, 2000
  // ms block wait and 3000 ms of slack. A hang instead of a timed failure would exceed it.
  const CtlResult r = Ctl({QStringLiteral("download"), Q(ProjectFile()), QStringLiteral("--compress")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("下载失败！"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // Connect, 1 s of preparation, the erase, two blocks and the 2 s block wait, with slack.
  EXPECT_LT(r.ms, 1000 + 200 + 1000 + 2000 + 3000);
}

TEST_P(Transfers, FirmwareBlockWithoutAcknowledgementFailsTheUpgrade) {
  // 1 = the handshake, 2 = C8, 3 = the first block, 4 = the second.
  StartSim({QStringLiteral("--drop-ack"), QStringLiteral("4")});
  // Writes fw.bin large enough to need at least the two blocks counted in the drop-ack comment.
  Firmware(2000);
  const CtlResult r = Ctl({QStringLiteral("upgrade"), Q((dir / "fw.bin").string())});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("->升级失败！！！"), std::string::npos) << r.err;
  // The upgrade must stop before reporting a successful check.
  EXPECT_EQ(r.err.find("校验成功"), std::string::npos);
}

TEST_P(Transfers, FirmwareUpgradeIsVerified) {
  const std::string out = (dir / "fw.out").string();
  StartSim({QStringLiteral("--firmware-out"), Q(out)});
  const std::string firmware = Firmware(1300);
  const CtlResult r = Ctl({QStringLiteral("upgrade"), Q((dir / "fw.bin").string())});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("->校验成功，进入重启！"), std::string::npos);
  // The simulator's stored firmware must match the generated bytes exactly.
  EXPECT_EQ(ReadFile(out), firmware);
}

// The connection drops right after the last block was acknowledged, before "98" could
// leave: the controller never finished, so neither did the download.
TEST_P(Transfers, LinkLostBeforeTheEndFailsTheDownload) {
  // UDP has no connection the simulator could close, so this case is skipped there.
  if (GetParam() == LinkKind::kTcpip) GTEST_SKIP() << "datagrams have no connection to lose";
  const std::string project = ProjectFile();
  // Downloads use 200-byte blocks, rounded up. A 450-byte project gives 3 blocks, so the
  // connection closes after 3 + 3 = 6 frames.
  const auto blocks = static_cast<int>((std::filesystem::file_size(project) + 199) / 200);
  // Frames: the handshake, 90, 91, then the blocks.
  StartSim({QStringLiteral("--close-after"), QString::number(3 + blocks)});
  const CtlResult r = Ctl({QStringLiteral("download"), Q(project)});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("下载失败！"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// The name generator gives readable suffixes; the default branch covers kTcpip.
INSTANTIATE_TEST_SUITE_P(Links, Transfers, ::testing::Values(LinkKind::kSerial, LinkKind::kWifi, LinkKind::kTcpip),
                         [](const auto& info) {
                           switch (info.param) {
                             case LinkKind::kSerial:
                               return std::string("Serial");
                             case LinkKind::kWifi:
                               return std::string("Wifi");
                             default:
                               return std::string("Tcpip");
                           }
                         });

// Sits between v860ctl and v860-sim on TCP and spoils the block checksum of the Nth upload
// block (the frame itself stays valid), as a noisy line inside the controller would.
class SpoilingProxy {
 public:
  // Listens on a free loopback port. For each accepted connection it opens a socket to the
  // simulator and relays in both directions: bytes to the simulator pass unchanged, and replies
  // are cut into frames.
  SpoilingProxy(quint16 simPort, int spoilBlock) : simPort_(simPort), spoilBlock_(spoilBlock) {
    server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      console_ = server_.nextPendingConnection();
      // The simulator socket is parented to the console socket, so Qt deletes it together with the
      // console connection.
      sim_ = new QTcpSocket(console_);
      sim_->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), simPort_);
      QObject::connect(console_, &QTcpSocket::readyRead, [this] {
        toSim_ += console_->readAll();
        Forward();
      });
      // Bytes from the console that arrive before the simulator socket connects wait in toSim_
      // until this handler flushes them.
      QObject::connect(sim_, &QTcpSocket::connected, [this] { Forward(); });
      QObject::connect(sim_, &QTcpSocket::readyRead, [this] {
        fromSim_ += sim_->readAll();
        FramesToConsole();
      });
    });
  }
  quint16 Port() const { return server_.serverPort(); }
  // Number of frames actually altered; the test expects exactly one.
  int spoiled = 0;

 private:
  void Forward() {
    // Holds the bytes back until the simulator socket is connected; they stay in toSim_ for the
    // next call.
    if (sim_->state() != QAbstractSocket::ConnectedState || toSim_.isEmpty()) return;
    sim_->write(toSim_);
    toSim_.clear();
  }
  // Passes only whole frames, leaving a partial frame in fromSim_ until more bytes arrive.
  void FramesToConsole() {
    while (fromSim_.size() >= 7) {
      // Bytes 5 and 6 hold a big-endian length, and a whole frame is length + 5 bytes long.
      const auto length = static_cast<int>((static_cast<quint8>(fromSim_[5]) << 8) | static_cast<quint8>(fromSim_[6]));
      if (fromSim_.size() < length + 5) return;
      QByteArray frame = fromSim_.left(length + 5);
      fromSim_.remove(0, length + 5);
      // Short-circuit evaluation means blocks_ counts only 0xB6 frames of length 261, so
      // spoilBlock_ 3 means the third upload block, not the third frame.
      if (static_cast<quint8>(frame[7]) == 0xB6 && length == 261 && ++blocks_ == spoilBlock_) {
        frame[8 + 255] = static_cast<char>(static_cast<quint8>(frame[8 + 255]) + 1);  // block checksum
        // The frame sum is then recomputed over the length plus bytes 7 to length + 2, which
        // include the altered byte. It is stored big-endian in the last two bytes, so the frame
        // stays valid and only the block check fails.
        unsigned sum = static_cast<unsigned>(length);
        for (int i = 7; i <= length + 2; ++i) sum += static_cast<quint8>(frame[i]);
        frame[length + 3] = static_cast<char>((sum >> 8) & 0xFF);
        frame[length + 4] = static_cast<char>(sum & 0xFF);
        ++spoiled;
      }
      console_->write(frame);
    }
  }

  quint16 simPort_;
  int spoilBlock_;
  // Counts the upload block frames seen so far, starting at 1.
  int blocks_ = 0;
  QTcpServer server_;
  QTcpSocket* console_ = nullptr;
  QTcpSocket* sim_ = nullptr;
  QByteArray toSim_, fromSim_;
};

TEST(TransfersOverTcp, SpoiledUploadBlockIsAskedAgainAndTheFileIsExact) {
  test::TempFolder dir;
  SimProcess sim;
  // The controller serves a project image with a few fixtures named.
  Project project;
  // Naming a few fixtures makes the image differ from an empty project.
  for (int f = 1; f <= 5; ++f) project.fixtures[static_cast<std::size_t>(f)].name = u"灯具";
  // A fixed stamp makes the image bytes deterministic.
  const WriteResult written = WriteImage(project, ImageStamp{u"/x", {2022, 9, 7, 9, 5, 30}});
  ASSERT_TRUE(written.ok());
  const std::string image(written.image.begin(), written.image.end());
  // Number of 255-byte upload blocks, rounded up; the uploaded file must be exactly that many
  // whole blocks.
  const std::size_t blocks = (image.size() + 254) / 255;
  dir.Write("in.img", image);
  ASSERT_TRUE(sim.Start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--image-in"),
                         Q((dir / "in.img").string())}));
  // The proxy sits in front of the simulator, and v860ctl is pointed at the proxy.
  SpoilingProxy proxy(static_cast<quint16>(sim.Port(QStringLiteral("tcp 127.0.0.1:"))), 3);
  QProcess ctl;
  ctl.start(
      QStringLiteral(V860_CTL_PATH),
      {QStringLiteral("--data-dir"), Q(dir.path().string()), QStringLiteral("upload"), Q((dir / "up.V01").string()),
       QStringLiteral("--link"), QStringLiteral("wifi:127.0.0.1:%1").arg(proxy.Port())});
  QElapsedTimer timer;
  timer.start();
  // The proxy runs in this process, so the event loop must be pumped here; a blocking
  // waitForFinished would stall the relay. The loop gives up after 60 s, and the checks below then
  // fail.
  while (ctl.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ctl.waitForFinished(5);
  }
  const std::string err = ctl.readAllStandardError().toStdString();
  EXPECT_EQ(proxy.spoiled, 1);
  EXPECT_NE(err.find("--|-"), std::string::npos) << err;  // the bad block, then B7
  const std::string got = ReadFile(dir / "up.V01");
  // The re-asked block must arrive intact, so the size and the prefix match the served image
  // exactly.
  ASSERT_EQ(got.size(), blocks * 255u) << err;
  EXPECT_EQ(got.substr(0, image.size()), image);
  EXPECT_NE(err.find("上传成功！"), std::string::npos);
}

// An upload the console refuses (another password, not an image) leaves OUT as it was;
// the bytes received are kept in the program folder's upload copy.
TEST(TransfersOverTcp, RefusedUploadLeavesOutAlone) {
  struct Case {
    const char* name;
    std::string image;
    const char* settings;
  };
  // A fixed byte pattern (i * 13 + 1) that is not an image.
  std::string noise(1000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 13 + 1);
  test::TempFolder source;
  source.Write("p.json", "{\"format\":\"v860-project\"}");
  QProcess import;
  import.start(QStringLiteral(V860_CTL_PATH),
               {QStringLiteral("--data-dir"), Q(source.path().string()), QStringLiteral("import"),
                Q((source / "p.json").string()), Q((source / "room.V01").string())});
  ASSERT_TRUE(import.waitForFinished(10000));
  // The image as written by another console: its password is not one this folder accepts.
  std::string theirs = ReadFile(source / "room.V01");
  // The replaced text is searched for only after the marker, so an earlier match elsewhere in the
  // file is not changed.
  const std::size_t password = theirs.find("67AB", theirs.find("parmblk"));
  ASSERT_NE(password, std::string::npos);
  theirs.replace(password, 4, "0031");
  const Case cases[] = {
      {"another password", theirs, "参数密码=别的\r\n"},
      {"not an image", noise, ""},
  };
  // Each case gets its own folder, settings file, simulator and a preset out.V01 whose content
  // must survive the refused upload.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder dir;
    dir.Write("in.img", c.image);
    dir.Write("set.ini", std::string("版本=20161111\r\n") + c.settings);
    dir.Write("out.V01", "a good project");
    SimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--image-in"),
                           Q((dir / "in.img").string())}));
    QProcess ctl;
    ctl.start(QStringLiteral(V860_CTL_PATH),
              {QStringLiteral("--data-dir"), Q(dir.path().string()), QStringLiteral("upload"),
               Q((dir / "out.V01").string()), QStringLiteral("--link"),
               QStringLiteral("wifi:127.0.0.1:%1").arg(sim.Port(QStringLiteral("tcp 127.0.0.1:")))});
    ASSERT_TRUE(ctl.waitForFinished(60000));
    const std::string err = ctl.readAllStandardError().toStdString();
    EXPECT_EQ(ctl.exitCode(), 1) << err;
    EXPECT_EQ(ReadFile(dir / "out.V01"), "a good project");
    int copies = 0;
    // Counts files whose names start with the upload-copy prefix (rfind at 0 is a starts-with
    // test); exactly one copy must be kept.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().rfind("上传文件", 0) == 0) ++copies;
    EXPECT_EQ(copies, 1) << err;
  }
}

// A TCP peer that sends back whatever it receives, as an echoing adapter or a loopback plug:
// the plain download "succeeds" with a warning; the verified one fails.
TEST(TransfersOverTcp, AnEchoingPeerIsWarnedOfAndFailsTheVerifiedDownload) {
  // An in-process echo server, so the loop below must pump Qt events for it to answer.
  QTcpServer echo;
  ASSERT_TRUE(echo.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
  QObject::connect(&echo, &QTcpServer::newConnection, [&echo] {
    QTcpSocket* peer = echo.nextPendingConnection();
    QObject::connect(peer, &QTcpSocket::readyRead, [peer] { peer->write(peer->readAll()); });
  });
  test::TempFolder dir;
  dir.Write("p.json", "{\"format\":\"v860-project\"}");
  QProcess import;
  import.start(QStringLiteral(V860_CTL_PATH), {QStringLiteral("--data-dir"), Q(dir.path().string()),
                                               QStringLiteral("import"), Q((dir / "p.json").string()),
                                               Q((dir / "room.V01").string())});
  ASSERT_TRUE(import.waitForFinished(10000));
  struct Case {
    bool verify;
    int exitCode;
    const char* out;
  };
  // The plain download ends with exit code 0 and the normal message; the verified one ends with
  // exit code 1 and no standard output.
  for (const Case& c : {Case{false, 0, "下载成功！\n"}, Case{true, 1, ""}}) {
    SCOPED_TRACE(c.verify ? "verified" : "plain");
    QStringList args{QStringLiteral("--data-dir"), Q(dir.path().string()), QStringLiteral("download"),
                     Q((dir / "room.V01").string()), QStringLiteral("--link"),
                     QStringLiteral("wifi:127.0.0.1:%1").arg(echo.serverPort())};
    if (c.verify) args << QStringLiteral("--verify");
    QProcess ctl;
    ctl.start(QStringLiteral(V860_CTL_PATH), args);
    QElapsedTimer timer;
    timer.start();
    while (ctl.state() != QProcess::NotRunning && timer.elapsed() < 120000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      ctl.waitForFinished(5);
    }
    const std::string err = ctl.readAllStandardError().toStdString();
    EXPECT_EQ(ctl.exitCode(), c.exitCode) << err;
    EXPECT_EQ(ctl.readAllStandardOutput().toStdString(), c.out);
    const std::string warning = "收到的数据与发送的相同，可能是回显的转换器或环回线";
    ASSERT_NE(err.find(warning), std::string::npos) << err;
    // The first and last match are at the same position, so the warning appears only once per run.
    EXPECT_EQ(err.find(warning), err.rfind(warning)) << "warned once";
    if (c.verify) {
      EXPECT_NE(err.find("下载失败！校验不符"), std::string::npos) << err;
    }
  }
}

TEST(TransfersOffline, NoControllerMeansNotConnected) {
  test::TempFolder dir;
  QProcess ctl;
  // A port just found free is assumed to have no TCP listener, so the connection is refused.
  const quint16 closed = FreeUdpPort();
  ctl.start(QStringLiteral(V860_CTL_PATH),
            {QStringLiteral("--data-dir"), Q(dir.path().string()), QStringLiteral("upload"),
             Q((dir / "x.V01").string()), QStringLiteral("--link"), QStringLiteral("wifi:127.0.0.1:%1").arg(closed)});
  ASSERT_TRUE(ctl.waitForFinished(20000));
  EXPECT_EQ(ctl.exitCode(), 1);
  EXPECT_TRUE(ctl.readAllStandardError().contains("未连接！"));
  // A failed connection must not create the output file.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.V01"));
}

}  // namespace
}  // namespace v860
