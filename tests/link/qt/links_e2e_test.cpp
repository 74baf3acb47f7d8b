// The three links of the console against v860-sim running as a separate process, over a
// real pseudo-terminal, TCP and UDP on loopback.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <iostream>

#include "app/ui/startup.h"
#include "link/ui/link_windows.h"
#include "platform/net_guard.h"
#include "platform/socket_transports.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace v860 {
namespace {

using test::FreeUdpPort;
using test::SimProcess;
using test::WaitFor;

// Converts UTF-8 literals, so the Chinese menu texts, control names and captions compare exactly
// against Qt strings.
QString Q(const char* s) { return QString::fromUtf8(s); }

// The serial, Wi-Fi and TCP/IP windows use the same object names for their log and version label,
// so these lookups work on any of them; findChild gives null when no child has the name.
QPlainTextEdit* LogOf(QWidget* window) { return window->findChild<QPlainTextEdit*>(QStringLiteral("Text串口显示")); }
QLabel* VersionOf(QWidget* window) { return window->findChild<QLabel*>(QStringLiteral("Label软件版本号")); }
QComboBox* ComboOf(QWidget* window, const char* name) { return window->findChild<QComboBox*>(Q(name)); }

// Finds the LinkWindows among the objects the app owns by trying a dynamic_cast on each; returns
// nullptr when none matches, which StartConsoleWith asserts against.
LinkWindows* Links(ConsoleApp& app) {
  for (auto& owned : app.owned)
    if (auto* links = dynamic_cast<LinkWindows*>(owned.get())) return links;
  return nullptr;
}

struct LinkE2e : ::testing::Test {
  // Writes set.ini as a version line followed by the test's own CRLF-separated settings, then
  // starts the console on that folder with scripted dialogs and shows the main window.
  void StartConsoleWith(const std::string& settings) {
    dir.Write("set.ini", "版本=20161111\r\n" + settings);
    app = StartConsole(QString::fromStdString(dir.path().string()), &dialogs);
    app->window->show();
    links = Links(*app);
    ASSERT_NE(links, nullptr);
  }
  QString Caption() const { return app->window->windowTitle(); }
  // Polls until the title is "V-860 A29" followed by the status, for example "[已连接-串口]", giving up
  // after ms milliseconds (5000 by default) and returning false.
  bool CaptionBecomes(const char* status, int ms = 5000) {
    return WaitFor([&] { return Caption() == Q("V-860 A29") + Q(status); }, ms);
  }

  // Members are destroyed in reverse order, so app goes first, before the simulator process object
  // and the settings folder.
  test::TempFolder dir;
  ScriptedDialogs dialogs;
  SimProcess sim;
  std::unique_ptr<ConsoleApp> app;
  LinkWindows* links = nullptr;
};

TEST_F(LinkE2e, SerialOverPseudoTerminal) {
  const std::string pty = (dir / "pty").string();
  // The simulator is given the pseudo-terminal path, and the COM1 setting below maps port 1 to
  // that same path.
  ASSERT_TRUE(sim.Start({QStringLiteral("--pty"), QString::fromStdString(pty)}));
  StartConsoleWith("串口=1\r\n波特率=115200\r\nCOM1=" + pty + "\r\n");
  app->window->MenuAction(Q("串口连接"))->trigger();
  EXPECT_EQ(app->window->LastShown(), links->serialWindow.get());
  ASSERT_TRUE(CaptionBecomes("[已连接-串口]")) << Caption().toStdString();
  EXPECT_TRUE(app->console->link.connected);
  EXPECT_EQ(ComboOf(links->serialWindow.get(), "Combo串口")->currentText(), Q("1"));
  // The log names both the port number and the device path in parentheses, then reports success.
  EXPECT_EQ(LogOf(links->serialWindow.get())->toPlainText(),
            Q("正在连接串口 1 (") + QString::fromStdString(pty) + Q(")\n连接成功！\n"));
  // The version reply is awaited in the TCP/IP window although the serial link is in use, then
  // checked in the serial window: one reply fills every window's label.
  EXPECT_TRUE(WaitFor([&] { return !VersionOf(links->tcpipWindow.get())->text().isEmpty(); }, 2000));
  EXPECT_EQ(VersionOf(links->serialWindow.get())->text(), Q("机器版本：V2.0"));

  // The controller disappears: no crash, the caption says so, the console goes on.
  sim.Stop();
  EXPECT_TRUE(CaptionBecomes("[未连接]"));
  EXPECT_FALSE(app->console->link.connected);
  // A command queued after the loss must still leave the queue within 50 ms rather than pile up.
  app->console->link.QueueCommand("90 00");
  QTest::qWait(50);
  EXPECT_TRUE(app->console->link.Queue().empty());
}

TEST_F(LinkE2e, WifiOverTcp) {
  // Port 0 lets the system pick the listening port; the test learns it through sim.Port and
  // asserts it is positive.
  ASSERT_TRUE(sim.Start(
      {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--variant"), QStringLiteral("9")}));
  const int port = sim.Port(QStringLiteral("tcp 127.0.0.1:"));
  ASSERT_GT(port, 0);
  StartConsoleWith("IP=127.0.0.1\r\n端口=" + std::to_string(port) + "\r\n");
  app->window->MenuAction(Q("Wifi连接"))->trigger();
  ASSERT_TRUE(CaptionBecomes("[已连接-Wifi]")) << Caption().toStdString();
  EXPECT_EQ(LogOf(links->wifiWindow.get())->toPlainText(), Q("正在连接设备 \n连接成功！\n"));
  // The variant passed to the simulator as --variant 9 is expected to reach the console as
  // controllerVariant.
  EXPECT_TRUE(WaitFor([&] { return app->console->link.controllerVariant == 9; }, 2000));

  // The peer goes away.
  sim.Stop();
  EXPECT_TRUE(CaptionBecomes("[未连接]"));
  // Losing the peer changes only the caption; no information box is shown.
  EXPECT_TRUE(dialogs.informed.empty());
}

TEST_F(LinkE2e, TcpIpOverUdpBroadcast) {
  const quint16 local = FreeUdpPort();
  ASSERT_TRUE(sim.Start({QStringLiteral("--udp"), QStringLiteral("127.0.0.1:0:%1").arg(local)}));
  const int simPort = sim.Port(QStringLiteral("udp "));
  ASSERT_GT(simPort, 0);
  StartConsoleWith("广播地址=127.255.255.255\r\n广播端口=" + std::to_string(simPort) +
                   "\r\n本机端口=" + std::to_string(local) + "\r\n");
  app->window->MenuAction(Q("TCP/IP连接"))->trigger();
  ASSERT_TRUE(CaptionBecomes("[已连接-TCP/IP]")) << Caption().toStdString();
  EXPECT_EQ(LogOf(links->tcpipWindow.get())->toPlainText(), Q("正在连接设备 \n连接成功！\n"));
  // The Wi-Fi window shows the version as well, although the TCP/IP link made the connection.
  EXPECT_EQ(VersionOf(links->wifiWindow.get())->text(), Q("机器版本：V2.0"));
}

TEST_F(LinkE2e, RefusedConnectionShowsTheSocketLayersBox) {
  // The test needs the TCP connection to be refused; a port free for UDP is only likely to be free
  // for TCP too.
  const quint16 closedPort = FreeUdpPort();  // nothing listens on it for TCP either, most likely
  StartConsoleWith("IP=127.0.0.1\r\n端口=" + std::to_string(closedPort) + "\r\n");
  app->window->MenuAction(Q("Wifi连接"))->trigger();
  ASSERT_TRUE(WaitFor([&] { return !dialogs.informed.empty(); }, 3000));
  EXPECT_EQ(dialogs.titles, std::vector<std::string>{"网络错误"});
  EXPECT_EQ(dialogs.informed, std::vector<std::string>{"设备拒绝连接（请检查IP和端口）"});
  // After the refusal box, the caption must stay at not connected rather than flip to connected
  // later.
  QTest::qWait(400);
  EXPECT_EQ(Caption(), Q("V-860 A29[未连接]"));
}

TEST_F(LinkE2e, NonLoopbackAddressIsNeverContacted) {
  // With the loopback-only setting in force, this address is refused, so the client must stay idle
  // with no connection attempt under way.
  StartConsoleWith("IP=192.168.1.219\r\n端口=3219\r\n");
  app->window->MenuAction(Q("Wifi连接"))->trigger();
  ASSERT_TRUE(WaitFor([&] { return !dialogs.informed.empty(); }, 2000));
  // The log and the box name the address and the reason.
  const std::string refusal = "不允许连接 192.168.1.219：已设置 V860_LOOPBACK_ONLY=1，只允许本机回环地址 127.0.0.0/8";
  EXPECT_EQ(dialogs.informed, std::vector<std::string>{refusal});
  EXPECT_TRUE(LogOf(links->wifiWindow.get())->toPlainText().contains(QString::fromStdString(refusal)));
  EXPECT_TRUE(links->client.Idle());
}

// Under the fuse a host name is refused before any look-up (the query would leave the
// machine): the refusal comes within Connect, before a look-up could have answered. Only
// localhost, with or without the final dot, reaches loopback without one.
TEST(TcpClientTransport, UnderTheFuseNamesAreRefusedBeforeAnyLookUp) {
  // The checks below only hold with the loopback-only fuse in force, so its absence fails the test
  // at once.
  ASSERT_TRUE(LoopbackOnly());
  for (const char* host : {"controller.example.com", "localhost.example.com", "127.0.0.1.nip.io", "lo"}) {
    TcpClientTransport client;
    std::vector<std::string> refusals;
    std::vector<int> errors;
    client.onRefused = [&](const std::string& text) { refusals.push_back(text); };
    client.onError = [&](int number, const std::string&) { errors.push_back(number); };
    client.Connect(QString::fromUtf8(host), 3219);
    EXPECT_EQ(refusals, std::vector<std::string>{"不允许连接 " + std::string(host) +
                                                 "：已设置 V860_LOOPBACK_ONLY=1，只允许本机回环地址 127.0.0.0/8 "
                                                 "和 localhost，主机名不查询"});
    // Each refused name reports exactly one refusal text and one error numbered 10013, both before
    // Connect returns.
    EXPECT_EQ(errors, std::vector<int>{10013}) << host;
    EXPECT_TRUE(client.Idle()) << host;
  }
  for (const char* host : {"localhost", "LocalHost."}) {
    QTcpServer controller;
    ASSERT_TRUE(controller.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    TcpClientTransport client;
    std::vector<std::string> refusals;
    client.onRefused = [&](const std::string& text) { refusals.push_back(text); };
    client.Connect(QString::fromUtf8(host), controller.serverPort());
    EXPECT_TRUE(WaitFor([&] { return controller.hasPendingConnections(); }, 3000)) << host;
    EXPECT_TRUE(refusals.empty()) << host;
  }
}

TEST_F(LinkE2e, ControllerClosingAfterTheHandshakeLeavesTheConsoleNotConnected) {
  // The test requires the log to show 连接成功！ and then 连接已断开, and the caption to fall back to not
  // connected within a second.
  ASSERT_TRUE(sim.Start(
      {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--close-after"), QStringLiteral("1")}));
  const int port = sim.Port(QStringLiteral("tcp 127.0.0.1:"));
  StartConsoleWith("IP=127.0.0.1\r\n端口=" + std::to_string(port) + "\r\n");
  app->window->MenuAction(Q("Wifi连接"))->trigger();
  ASSERT_TRUE(WaitFor([&] { return LogOf(links->wifiWindow.get())->toPlainText().contains(Q("连接已断开")); }, 5000));
  EXPECT_TRUE(LogOf(links->wifiWindow.get())->toPlainText().contains(Q("连接成功！")))
      << LogOf(links->wifiWindow.get())->toPlainText().toStdString();
  EXPECT_TRUE(CaptionBecomes("[未连接]", 1000));
  EXPECT_FALSE(app->console->link.connected);
}

TEST(Simulator, RefusesAddressesOutsideLoopback) {
  for (const QStringList& args :
       {QStringList{"--tcp", "192.168.1.219:3219"}, QStringList{"--udp", "0.0.0.0:6800:6801"},
        QStringList{"--udp", "255.255.255.255:6800:6801"}, QStringList{"--tcp", "localhost:1"}}) {
    QProcess sim;
    sim.start(QStringLiteral(V860_SIM_PATH), args);
    ASSERT_TRUE(sim.waitForFinished(5000)) << args.join(' ').toStdString();
    EXPECT_EQ(sim.exitCode(), 2) << args.join(' ').toStdString();
    EXPECT_TRUE(sim.readAllStandardError().contains("refused")) << args.join(' ').toStdString();
  }
}

// A stream of queued commands over TCP: one frame leaves per link poll.
TEST_F(LinkE2e, QueuedStreamLeavesOneFramePerPoll) {
  ASSERT_TRUE(sim.Start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")}));
  const int port = sim.Port(QStringLiteral("tcp 127.0.0.1:"));
  StartConsoleWith("IP=127.0.0.1\r\n端口=" + std::to_string(port) + "\r\n");
  app->window->MenuAction(Q("Wifi连接"))->trigger();
  ASSERT_TRUE(CaptionBecomes("[已连接-Wifi]"));
  QTest::qWait(300);

  Console& console = *app->console;
  int acks = 0;
  // Counts replies with code 0x92 so the test can confirm every queued frame was answered.
  console.link.SetReplyHandler(ReplySlot::kUpload, [&](const Reply& r) {
    if (r.code == 0x92) ++acks;
  });
  int polls = 0;
  std::uint64_t sentAtStart = 0;
  bool counting = false;
  // A task on the 10 ms tier counts scheduler ticks while counting is set; these ticks stand for
  // link polls.
  console.scheduler.Add(Tier::k10ms, [&] {
    if (counting) ++polls;
  });
  constexpr int kFrames = 200;
  for (int i = 0; i < kFrames; ++i) console.link.QueueCommand("92 00");
  // The baseline and the counting flag are set together, so sent frames and polls are counted over
  // the same span.
  sentAtStart = console.link.framesSent;
  counting = true;
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(WaitFor([&] { return console.link.framesSent - sentAtStart == kFrames; }, 20000));
  const double seconds = timer.elapsed() / 1000.0;
  const int pollsUsed = polls;
  ASSERT_TRUE(WaitFor([&] { return acks == kFrames; }, 2000));
  // The ceiling is one frame per 10 ms; for example 200 frames in 2.5 s give 80 frames/s, a ratio
  // of 0.8.
  const double fps = kFrames / seconds;
  // With 200 frames, up to 210 polls pass the 0.95 threshold (200/210 ≈ 0.952), while 211 polls
  // give about 0.948 and fail.
  const double perPoll = static_cast<double>(kFrames) / pollsUsed;
  std::cout << "frames " << kFrames << " in " << seconds << " s: " << fps << " frames/s, ratio to 100/s ceiling "
            << fps / 100.0 << ", frames per link poll " << perPoll << " (" << pollsUsed << " polls)\n";
  // Stored with the test result, so the throughput figures appear in gtest's XML output.
  RecordProperty("frames_per_second", std::to_string(fps));
  RecordProperty("ratio_to_10ms_ceiling", std::to_string(fps / 100.0));
  // Every poll while the queue holds commands sends one of them.
  EXPECT_GE(perPoll, 0.95);
}

}  // namespace
}  // namespace v860
