// The link windows in-process: a pseudo-terminal stands in for the serial port, a UDP
// listener on loopback for the controller of the broadcast link.
#include "link/ui/link_windows.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QAction>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <filesystem>

#include "app/ui/startup.h"
#include "link/datagram.h"
#include "support/hex_bytes.h"
#include "support/input.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace v860 {
namespace {

using test::B;
using test::WaitFor;

QString Q(const char* s) { return QString::fromUtf8(s); }

template <typename W>
W* Control(QWidget* window, const char* name) {
  return window->findChild<W*>(Q(name));
}
QPlainTextEdit* LogOf(QWidget* window) { return Control<QPlainTextEdit>(window, "Text串口显示"); }
QString LogText(QWidget* window) { return LogOf(window)->toPlainText(); }

// A pseudo-terminal: the console opens `path`, the test reads and writes `master`.
struct PseudoTerminal {
  PseudoTerminal() {
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    path = name;
  }
  ~PseudoTerminal() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  // Everything the console wrote so far.
  std::string ReadHex() {
    Bytes all;
    std::uint8_t buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) all.insert(all.end(), buf, buf + n);
    return BytesToHex(all);
  }
  void Write(const Bytes& bytes) { (void)!write(master, bytes.data(), bytes.size()); }

  int master = -1, slave = -1;
  std::string path;
};

const std::string kHandshakeFrame = "AA55AA55A50007CCC2C00255";

struct LinkWindowsTest : ::testing::Test {
  void Start(const std::string& settings) {
    dir.Write("set.ini", "版本=20161111\r\n" + settings);
    app = StartConsole(QString::fromStdString(dir.path().string()), &dialogs);
    for (auto& owned : app->owned)
      if (auto* l = dynamic_cast<LinkWindows*>(owned.get())) links = l;
    ASSERT_NE(links, nullptr);
  }
  Console& console() { return *app->console; }
  QString Caption() const { return app->window->windowTitle(); }

  test::TempFolder dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<ConsoleApp> app;
  LinkWindows* links = nullptr;
};

TEST(SerialPortMapping, NumbersPathsAndSettings) {
  const auto configured = [](int n) { return n == 3 ? QStringLiteral("/dev/ttyUSB7") : QString(); };
  EXPECT_EQ(DeviceForPort(QStringLiteral("/tmp/pty"), configured), QStringLiteral("/tmp/pty"));
  EXPECT_EQ(DeviceForPort(QStringLiteral("3"), configured), QStringLiteral("/dev/ttyUSB7"));
  const QStringList machine{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0")};
  EXPECT_EQ(DeviceForPort(QStringLiteral("2"), configured, &machine), QStringLiteral("/dev/ttyS0"));
  EXPECT_EQ(DeviceForPort(QStringLiteral("4"), configured, &machine), QString());
  for (const char* bad : {"0", "31", "COM1", ""}) EXPECT_EQ(DeviceForPort(Q(bad), configured), QString()) << bad;
}

TEST_F(LinkWindowsTest, SerialWindowLoadShowsSettings) {
  Start("串口=27\r\n");
  links->serialWindow->Open();
  auto* baud = Control<QComboBox>(links->serialWindow.get(), "Combo波特率");
  EXPECT_EQ(Control<QComboBox>(links->serialWindow.get(), "Combo串口")->currentText(), Q("27"));
  EXPECT_EQ(baud->currentText(), Q("9600"));
  QStringList bauds;
  for (int i = 0; i < baud->count(); ++i) bauds << baud->itemText(i);
  EXPECT_EQ(bauds, (QStringList{"1200", "2400", "4800", "9600", "19200", "38400", "115200"}));
}

TEST_F(LinkWindowsTest, SerialConnectSendsHandshakesAndKeepsThePortOfTheFirstConnect) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.path.empty());
  Start("串口=1\r\n波特率=9600\r\nCOM1=" + pty.path + "\r\n");
  app->window->MenuAction(Q("串口连接"))->trigger();
  EXPECT_EQ(links->serial.DeviceName(), QString::fromStdString(pty.path));
  EXPECT_EQ(links->serial.BaudRate(), 9600);
  // Showing the window released the console relay (70); then two handshakes, 50 ms and
  // 350 ms after the click.
  const std::string release = "AA55AA55A50005700075";
  std::string sent;
  ASSERT_TRUE(
      WaitFor([&] { return (sent += pty.ReadHex()).size() >= release.size() + 2 * kHandshakeFrame.size(); }, 3000))
      << sent;
  EXPECT_EQ(sent, release + kHandshakeFrame + kHandshakeFrame);
  EXPECT_EQ(Caption(), Q("V-860 A29[未连接]"));

  test::TypeOver(Control<QComboBox>(links->serialWindow.get(), "Combo波特率"), Q("115200"));
  test::Click(Control<QPushButton>(links->serialWindow.get(), "Command串口连接"));
  EXPECT_EQ(links->serial.BaudRate(), 9600);

  pty.Write(B("00" + kHandshakeFrame));
  ASSERT_TRUE(WaitFor([&] { return Caption() == Q("V-860 A29[已连接-串口]"); }, 2000));
  EXPECT_TRUE(console().link.connected);
}

// 连接 reaches for the device every time: one absent at first is opened once it is there,
// and a link connected meanwhile (TCP/IP) does not hide that the port cannot be opened.
TEST_F(LinkWindowsTest, SerialConnectTriesTheDeviceAgain) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.path.empty());
  const std::filesystem::path late = dir.path() / "ttyLATE";
  Start("串口=1\r\n波特率=115200\r\nCOM1=" + late.string() +
        "\r\n广播地址=127.255.255.255\r\n广播端口=9\r\n本机端口=0\r\n");
  app->window->show();
  QWidget* serial = links->serialWindow.get();
  const auto logSays = [&](const char* text) { return LogText(serial).contains(Q(text)); };
  app->window->MenuAction(Q("串口连接"))->trigger();
  ASSERT_TRUE(WaitFor([&] { return logSays("串口无法打开"); }, 3000));

  app->window->MenuAction(Q("TCP/IP连接"))->trigger();
  console().link.TakeReceivedHex(kHandshakeFrame);
  ASSERT_EQ(console().connection.StatusText(), "[已连接-TCP/IP]");
  app->window->MenuAction(Q("串口连接"))->trigger();
  EXPECT_TRUE(logSays("正在连接串口"));
  ASSERT_TRUE(WaitFor([&] { return logSays("串口无法打开"); }, 3000));

  // The device appears: the next click on 连接 opens it and the handshake connects.
  std::filesystem::create_symlink(pty.path, late);
  QTest::mouseClick(Control<QPushButton>(serial, "Command串口连接"), Qt::LeftButton);
  EXPECT_TRUE(links->serial.HasHandle());
  std::string sent;
  ASSERT_TRUE(WaitFor([&] { return (sent += pty.ReadHex()).find(kHandshakeFrame) != std::string::npos; }, 3000));
  pty.Write(B(kHandshakeFrame));
  ASSERT_TRUE(WaitFor([&] { return Caption() == Q("V-860 A29[已连接-串口]"); }, 2000));
  EXPECT_FALSE(logSays("串口无法打开"));
}

// A port plugged in after the window was first shown is listed when it opens again.
TEST_F(LinkWindowsTest, EveryOpeningListsThePortsAgain) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.path.empty());
  const std::filesystem::path late = dir.path() / "ttyLATE";
  Start("串口=1\r\n波特率=115200\r\nCOM1=" + late.string() + "\r\n");
  auto* ports = Control<QComboBox>(links->serialWindow.get(), "Combo串口");
  const auto listed = [&] {
    QStringList items;
    for (int i = 0; i < ports->count(); ++i) items << ports->itemText(i);
    return items.join(QLatin1Char('|'));
  };
  app->window->MenuAction(Q("串口连接"))->trigger();
  EXPECT_FALSE(listed().contains(QString::fromStdString(late.string()))) << listed().toStdString();
  std::filesystem::create_symlink(pty.path, late);
  app->window->MenuAction(Q("串口连接"))->trigger();
  EXPECT_TRUE(listed().contains(Q("1 (") + QString::fromStdString(late.string()) + Q(")"))) << listed().toStdString();
  EXPECT_EQ(ports->currentText(), Q("1"));
}

TEST_F(LinkWindowsTest, HandshakeIsLoggedInTheWindowOfTheLinkInUse) {
  Start("广播地址=127.255.255.255\r\n广播端口=9\r\n本机端口=0\r\n");
  app->window->MenuAction(Q("TCP/IP连接"))->trigger();
  console().link.TakeReceivedHex(kHandshakeFrame);
  EXPECT_TRUE(LogText(links->serialWindow.get()).isEmpty());
  EXPECT_TRUE(LogText(links->wifiWindow.get()).isEmpty());
  EXPECT_EQ(LogText(links->tcpipWindow.get()), Q("正在连接设备 \n连接成功！\n"));
  EXPECT_EQ(console().ActiveLink(), LinkKind::kTcpip);
  EXPECT_EQ(console().Caption(), "V-860 A29[已连接-TCP/IP]");
}

TEST_F(LinkWindowsTest, VersionRepliesServeAllThreeWindows) {
  Start("3继电器常开=1\r\n");
  // A1 "V2.0", then A0 10 (variant unchanged), A0 09.
  console().link.TakeReceivedHex("AA55AA55A5 0009 A1 56322E30 0190");
  for (QWidget* window : std::initializer_list<QWidget*>{links->serialWindow.get(), links->wifiWindow.get(),
                                                         links->tcpipWindow.get()})
    EXPECT_EQ(Control<QLabel>(window, "Label软件版本号")->text(), Q("机器版本：V2.0"));
  // The door plate's preview reads the version from the link, whichever window is shown.
  EXPECT_EQ(console().link.controllerVersion, "机器版本：V2.0");
  ASSERT_EQ(console().link.Queue().size(), 1u);
  const std::string& blank = console().link.Queue().front();
  EXPECT_EQ(blank.size(), 2u + 533 * 2);
  EXPECT_EQ(blank.substr(2 + 514 * 2, 2), "FF");  // relay 3 kept on
  console().link.TakeReceivedHex("AA55AA55A5 0006 A0 10 00B6");
  EXPECT_EQ(console().link.controllerVariant, 0);
  console().link.TakeReceivedHex("AA55AA55A5 0006 A0 09 00AF");
  EXPECT_EQ(console().link.controllerVariant, 9);
}

TEST_F(LinkWindowsTest, RestartLogsQueuesAndClosesThePortLater) {
  PseudoTerminal pty;
  Start("串口=1\r\nCOM1=" + pty.path + "\r\n");
  app->window->MenuAction(Q("串口连接"))->trigger();
  console().link.TakeReceivedHex(kHandshakeFrame);
  ASSERT_TRUE(console().link.connected);
  app->window->MenuAction(Q("重启设备"))->trigger();
  EXPECT_EQ(LogText(links->serialWindow.get()), Q("重启设备"));
  EXPECT_EQ(LogText(links->wifiWindow.get()), Q("重启设备"));
  EXPECT_EQ(console().link.QueueText(), "<000002>F4<000002>F4");
  EXPECT_FALSE(console().link.connected);
  EXPECT_TRUE(links->serial.MarkedOpen());
  // Both restarts leave before the port closes 600 ms later.
  std::string sent;
  ASSERT_TRUE(WaitFor([&] { return !links->serial.MarkedOpen(); }, 2000));
  sent = pty.ReadHex();
  EXPECT_NE(sent.find("AA55AA55A50005F400F9AA55AA55A50005F400F9"), std::string::npos) << sent;
}

// The port could not be opened when connecting; by the exit it is there.
TEST_F(LinkWindowsTest, ExitReopensTheSerialPortAt115200) {
  PseudoTerminal pty;
  const std::filesystem::path late = dir.path() / "ttyLATE";
  Start("串口=1\r\n波特率=9600\r\nCOM1=" + late.string() + "\r\n");
  app->window->MenuAction(Q("串口连接"))->trigger();
  ASSERT_FALSE(links->serial.HasHandle());
  std::filesystem::create_symlink(pty.path, late);
  dialogs.answers = {false};
  app->window->close();
  EXPECT_TRUE(links->serial.HasHandle());
  EXPECT_EQ(links->serial.BaudRate(), 115200);
}

TEST_F(LinkWindowsTest, SceneTestWifiVariantSendsOnceWithTheLastKey) {
  PseudoTerminal pty;
  // Nothing listens on the Wi-Fi port: the refused connection is shown, the serial port still gets it.
  Start("串口=1\r\nCOM1=" + pty.path + "\r\nIP=127.0.0.1\r\n端口=9\r\n");
  console().link.SendSceneTest("05");
  console().link.SendSceneTest("0a");
  EXPECT_TRUE(links->serial.HasHandle());
  // The message leaves once the port had 400 ms to settle; a second one would follow soon after.
  const std::string message = "AA55AA55A533445566C088550A";
  std::string sent;
  ASSERT_TRUE(WaitFor([&] { return (sent += pty.ReadHex()).size() >= message.size(); }, 3000));
  WaitFor([] { return false; }, 200);
  sent += pty.ReadHex();
  EXPECT_EQ(sent, message);
}

TEST_F(LinkWindowsTest, SceneTestTcpIpVariantBroadcastsAtOnce) {
  QUdpSocket controller;
  ASSERT_TRUE(controller.bind(QHostAddress::AnyIPv4, 0));
  Start("广播地址=127.255.255.255\r\n广播端口=" + std::to_string(controller.localPort()) + "\r\n本机端口=0\r\n");
  app->window->MenuAction(Q("TCP/IP连接"))->trigger();
  console().link.SendSceneTest("F4");
  // The first datagram, before the handshake leaves.
  ASSERT_TRUE(WaitFor([&] { return controller.hasPendingDatagrams(); }, 2000));
  const QByteArray data = controller.receiveDatagram().data();
  const Bytes bytes(data.begin(), data.end());
  EXPECT_EQ(UnwrapDatagram(bytes, Sender::kConsole), SceneTestMessage("F4"));
}

TEST_F(LinkWindowsTest, QueuedCommandIsBroadcastAsOneDatagram) {
  QUdpSocket controller;
  ASSERT_TRUE(controller.bind(QHostAddress::AnyIPv4, 0));
  Start("广播地址=127.255.255.255\r\n广播端口=" + std::to_string(controller.localPort()) + "\r\n本机端口=0\r\n");
  app->window->MenuAction(Q("TCP/IP连接"))->trigger();
  // The handshake goes first; this test is about the next command.
  ASSERT_TRUE(WaitFor([&] { return !console().connection.SequenceRunning() && console().link.Queue().empty(); }, 5000));
  QTest::qWait(20);
  while (controller.hasPendingDatagrams()) controller.receiveDatagram();
  console().link.QueueCommand("90 00");
  ASSERT_TRUE(WaitFor([&] { return controller.hasPendingDatagrams(); }, 2000));
  const QByteArray data = controller.receiveDatagram().data();
  EXPECT_EQ(data.size(), 27);
  EXPECT_EQ(BytesToHex(Bytes(data.begin(), data.end())), BytesToHex(Bytes(kNetworkTag, kNetworkTag + 10)) +
                                                             "002100008051AA55AA55A50006900000"
                                                             "96");
}

// The serial port stays open after a scene test; while the TCP/IP link is active its bytes
// must neither splice into that link's frames nor count as a handshake.
TEST_F(LinkWindowsTest, OnlyTheActiveLinksBytesAreParsed) {
  PseudoTerminal pty;
  Start("串口=1\r\nCOM1=" + pty.path + "\r\n广播地址=127.255.255.255\r\n广播端口=9\r\n本机端口=0\r\n");
  console().link.SendSceneTest("05");  // opens the serial port
  ASSERT_TRUE(links->serial.HasHandle());
  app->window->MenuAction(Q("TCP/IP连接"))->trigger();
  ASSERT_EQ(console().ActiveLink(), LinkKind::kTcpip);
  int offered = 0;
  console().link.SetReplyHandler(ReplySlot::kRecording, [&](const Reply&) { ++offered; });
  // Half a frame through the serial port, the other half as if from the active link.
  pty.Write(B(kHandshakeFrame.substr(0, 10)));
  QTest::qWait(100);
  console().link.TakeReceivedHex(kHandshakeFrame.substr(10));
  pty.Write(B(kHandshakeFrame));
  QTest::qWait(100);
  EXPECT_EQ(offered, 0);
  EXPECT_FALSE(console().link.connected);
  EXPECT_EQ(Caption(), Q("V-860 A29[未连接]"));
}

// A controller that never answers the handshake is reported on every link, once: a serial
// line with nothing behind it, a Wi-Fi peer that takes the connection and stays silent, a
// broadcast nobody answers.
TEST_F(LinkWindowsTest, EveryLinkReportsAControllerThatNeverAnswers) {
  struct Case {
    const char* menu;
    const char* kind;
  };
  for (const Case& c : {Case{"串口连接", "serial"}, Case{"Wifi连接", "wifi"}, Case{"TCP/IP连接", "tcpip"}}) {
    SCOPED_TRACE(c.kind);
    PseudoTerminal pty;
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QUdpSocket nobody;  // takes the broadcast, answers nothing
    ASSERT_TRUE(nobody.bind(QHostAddress::AnyIPv4, 0));
    Start("串口=1\r\n波特率=115200\r\nCOM1=" + pty.path + "\r\nIP=127.0.0.1\r\n端口=" +
          std::to_string(silent.serverPort()) + "\r\n广播地址=127.255.255.255\r\n广播端口=" +
          std::to_string(nobody.localPort()) + "\r\n本机端口=0\r\n");
    app->window->MenuAction(Q(c.menu))->trigger();
    auto* log = app->window->LastShown()->findChild<QPlainTextEdit*>(QStringLiteral("Text串口显示"));
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(WaitFor([&] { return log->toPlainText().contains(Q("设备无应答")); }, 8000)) << log->toPlainText().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(log->toPlainText().count(Q("设备无应答")), 1) << log->toPlainText().toStdString();
    EXPECT_EQ(Caption(), Q("V-860 A29[未连接]"));
    app.reset();
    links = nullptr;
  }
}

// The far end of the serial line goes away: the link is lost at once (log, flag, caption),
// the port is closed, and the console does not spin on the dead line.
TEST_F(LinkWindowsTest, SerialHangUpIsALostLink) {
  auto pty = std::make_unique<PseudoTerminal>();
  Start("串口=1\r\n波特率=115200\r\nCOM1=" + pty->path + "\r\n");
  app->window->MenuAction(Q("串口连接"))->trigger();
  pty->Write(B(kHandshakeFrame));
  ASSERT_TRUE(WaitFor([&] { return console().link.connected; }, 2000));
  const std::uint64_t lost = console().link.LostCount();
  ::close(pty->master);
  pty->master = -1;
  ::close(pty->slave);
  pty->slave = -1;
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  ASSERT_TRUE(WaitFor([&] { return !console().link.connected; }, 2000));
  QTest::qWait(500);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const auto cpuMs = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
  };
  EXPECT_LT(cpuMs(after) - cpuMs(before), 300);
  EXPECT_FALSE(links->serial.HasHandle());
  EXPECT_GT(console().link.LostCount(), lost);
  EXPECT_TRUE(LogText(links->serialWindow.get()).contains(Q("串口已断开")));
  EXPECT_EQ(Caption(), Q("V-860 A29[未连接]"));
}

}  // namespace
}  // namespace v860
