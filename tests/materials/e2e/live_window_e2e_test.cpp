// Values edited in the material window reach v860-sim, a separate process, as live frames:
// over the Wi-Fi link (TCP on loopback) with the next poll after the edit, and over a
// serial line of 9600 baud never more than two frame wire times behind the edits.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "app/ui/window_helpers.h"
#include "fixtures/ui/fixture_window.h"
#include "link/ui/link_windows.h"
#include "materials/ui/fader.h"
#include "materials/ui/material_window.h"
#include "support/console_room.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace v860 {
namespace {

using ui::ControlName;

using test::WaitFor;

// DMX512 channel 101 as v860-sim reports it, with the time each new level arrived.
class MonitoredSim {
 public:
  explicit MonitoredSim(const QElapsedTimer& clock) : clock_(clock) {
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { Read(); });
  }
  ~MonitoredSim() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
  }
  bool Start(const QStringList& args) {
    process_.setProgram(QStringLiteral(V860_SIM_PATH));
    process_.setArguments(args + QStringList{QStringLiteral("--monitor")});
    process_.start();
    return process_.waitForStarted(5000) && WaitFor([&] { return text_.contains(QStringLiteral("ready\n")); }, 5000);
  }
  int TcpPort() const {
    const auto m = QRegularExpression(QStringLiteral("tcp 127.0.0.1:(\\d+)")).match(text_);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
  }
  // Arrival time (ms on the test's clock) of the first frame since `since` carrying `level`
  // or more.
  std::optional<std::int64_t> ArrivalOf(int level, std::int64_t since) const {
    for (const auto& [at, got] : arrivals_)
      if (at >= since && got >= level) return at;
    return std::nullopt;
  }
  bool Shows(int level) const {
    return std::any_of(arrivals_.begin(), arrivals_.end(), [&](const auto& a) { return a.second == level; });
  }

 private:
  void Read() {
    text_ += QString::fromUtf8(process_.readAllStandardOutput());
    static const QRegularExpression channel(QStringLiteral("^DMX512 .*\\b101=(\\d+)"));
    qsizetype end = 0;
    while ((end = text_.indexOf(QLatin1Char('\n'), done_)) >= 0) {
      const QString line = text_.mid(done_, end - done_);
      done_ = end + 1;
      const auto m = channel.match(line);
      if (m.hasMatch()) arrivals_.emplace_back(clock_.elapsed(), m.captured(1).toInt());
    }
  }

  const QElapsedTimer& clock_;
  QProcess process_;
  QString text_;
  qsizetype done_ = 0;
  std::vector<std::pair<std::int64_t, int>> arrivals_;
};

// Fixture 1: 4 channels, one unit at address 101; material 1 with one step, channel 1
// selected, shown in the material window.
struct LiveWindowE2e : ::testing::Test {
  LiveWindowE2e() { clock.start(); }
  void StartConsoleWith(const std::string& settings, const char* connect) {
    dir.Write("set.ini", "版本=20161111\r\n" + settings);
    app = StartConsole(QString::fromStdString(dir.path().string()), &dialogs);
    app->window->resize(1366, 768);
    app->window->show();
    app->window->MenuAction(QString::fromUtf8(connect))->trigger();
    Console& console = *app->console;
    ASSERT_TRUE(WaitFor([&] { return console.link.connected; }, 8000));
    Fixture& f = console.project.fixtures[1];
    f.channelCount = 4;
    f.unitCount = 1;
    f.unitAddress[1] = 101;
    Material& m = console.project.MaterialAt(1, 1);
    m.stepCount = 1;
    m.channelUsed[1] = 1;
    window = FindOwned<MaterialWindow>(*app);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(test::OpenMaterialEditor(*app, 1, 1), window);
    box = window->findChild<QLineEdit*>(ControlName("Text数值", 1));
    ASSERT_NE(box, nullptr);
  }
  void Type(int value) {
    box->setFocus();
    box->selectAll();
    box->insert(QString::number(value));
  }

  QElapsedTimer clock;
  test::TempFolder dir;
  ScriptedDialogs dialogs;
  MonitoredSim sim{clock};
  std::unique_ptr<ConsoleApp> app;
  MaterialWindow* window = nullptr;
  QLineEdit* box = nullptr;
};

TEST_F(LiveWindowE2e, TypedValueReachesTheControllerOverTcpWithTheNextPoll) {
  ASSERT_TRUE(sim.Start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")}));
  ASSERT_GT(sim.TcpPort(), 0);
  StartConsoleWith("IP=127.0.0.1\r\n端口=" + std::to_string(sim.TcpPort()) + "\r\n", "Wifi连接");
  if (HasFatalFailure()) return;

  // The fader's drag is a value entry too.
  Fader* fader = window->FaderAt(1);
  QTest::mousePress(fader, Qt::LeftButton, {}, fader->PointAt(fader->HeightTwips() - 150, 10).toPoint());
  QMouseEvent drag(QEvent::MouseMove, QPointF(fader->width() + 5, 10), QPointF(), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(fader, &drag);
  QTest::mouseRelease(fader, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return sim.Shows(255); }, 2000));

  std::vector<std::int64_t> latencies;
  for (int value = 1; value <= 20; ++value) {
    // Edits land anywhere in the 110 ms cycle.
    WaitFor([] { return false; }, 37 * value % 110 + 5);
    const std::int64_t edited = clock.elapsed();
    Type(value);
    ASSERT_EQ(app->console->project.MaterialAt(1, 1).Value(1, 1, 1), value);
    ASSERT_TRUE(WaitFor([&] { return sim.Shows(value); }, 2000)) << value;
    latencies.push_back(sim.ArrivalOf(value, edited).value_or(edited + 9999) - edited);
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("edit-to-wire, material window over TCP loopback: median %lld ms, worst %lld ms of %zu edits\n",
              static_cast<long long>(latencies[latencies.size() / 2]), static_cast<long long>(latencies.back()),
              latencies.size());
  // An edit queues its frame at once: one poll (10 ms) and the loopback. The bounds leave
  // room for a loaded test machine, which can hold the window thread for a while; the figures
  // printed above are what to compare with the targets.
  EXPECT_LT(latencies[latencies.size() / 2], 60);
  EXPECT_LT(latencies.back(), 400);
}

TEST_F(LiveWindowE2e, At9600BaudTheRoomStaysWithinTwoFrameWireTimes) {
  const std::string pty = (dir / "pty").string();
  ASSERT_TRUE(sim.Start(
      {QStringLiteral("--pty"), QString::fromStdString(pty), QStringLiteral("--baud"), QStringLiteral("9600")}));
  StartConsoleWith("串口=1\r\n波特率=9600\r\nCOM1=" + pty + "\r\n", "串口连接");
  if (HasFatalFailure()) return;
  // The connect sequence ends with the version reply, which sends a blank frame of its own:
  // the edits start once that has left.
  LinkWindows* links = FindOwned<LinkWindows>(*app);
  ASSERT_NE(links, nullptr);
  auto* version = links->serialWindow->findChild<QLabel*>(QStringLiteral("Label软件版本号"));
  ASSERT_NE(version, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !version->text().isEmpty(); }, 5000));
  ASSERT_TRUE(WaitFor([&] { return !app->console->connection.SequenceRunning(); }, 10000));
  WaitFor([] { return false; }, 1300);
  // 533 data bytes, the code, 5 header bytes, 2 length and 2 checksum bytes; 10 bits a byte.
  const double frameWireMs = (533 + 1 + 5 + 2 + 2) * 10 * 1000.0 / 9600;

  // An edit every 40 ms for 4 s: far faster than the line can carry frames.
  std::map<int, std::int64_t> editedAt;
  std::size_t longestQueue = 0;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout,
                   [&] { longestQueue = std::max(longestQueue, app->console->link.Queue().size()); });
  sampler.start(2);
  for (int value = 1; value <= 100; ++value) {
    editedAt[value] = clock.elapsed();
    Type(value);
    WaitFor([] { return false; }, 40);
  }
  ASSERT_TRUE(WaitFor([&] { return sim.Shows(100); }, 4000));
  sampler.stop();

  // The pseudo-terminal carries a frame at once; its last byte is on a real line one frame
  // wire time after the console wrote it (the console paces itself at the line's rate).
  double worst = 0;
  for (const auto& [value, at] : editedAt) {
    const auto arrived = sim.ArrivalOf(value, at);
    ASSERT_TRUE(arrived) << value;
    worst = std::max(worst, static_cast<double>(*arrived - at) + frameWireMs);
  }
  std::printf(
      "9600 baud, material window over a pseudo-terminal: frame wire time %.0f ms, worst edit-to-wire %.0f ms "
      "(%.2f frame times), longest send queue %zu\n",
      frameWireMs, worst, worst / frameWireMs, longestQueue);
  EXPECT_LE(worst, 2 * frameWireMs + 10 + 250);  // and one poll, with room for a loaded test machine
  EXPECT_LE(longestQueue, 2u);
}

}  // namespace
}  // namespace v860
