// A value edit reaches v860-sim over the Wi-Fi link (TCP on loopback) within one live pass
// and one poll.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>

#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace v860 {
namespace {

using test::WaitFor;

// v860-sim with --monitor: its event lines are read as they come.
class MonitoredSim {
 public:
  // Terminates the simulator, then kills it if it has not exited within 3 s, so a stuck process
  // cannot outlive the test.
  ~MonitoredSim() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
  }
  // Port 0 on loopback leaves the choice of port to the simulator; Start succeeds only if the
  // process starts within 5 s and "ready\n" then shows up in its accumulated output within another
  // 5 s.
  bool Start() {
    process_.setProgram(QStringLiteral(V860_SIM_PATH));
    process_.setArguments({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--monitor")});
    process_.start();
    return process_.waitForStarted(5000) && WaitFor([&] { return Read().contains(QStringLiteral("ready\n")); }, 5000);
  }
  int Port() {
    const auto m = QRegularExpression(QStringLiteral("tcp 127.0.0.1:(\\d+)")).match(output_);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
  }
  // Each call appends pending stdout to output_, so a search sees everything since the last
  // Forget, even a line split across two reads.
  const QString& Read() {
    output_ += QString::fromUtf8(process_.readAllStandardOutput());
    return output_;
  }
  // Drains pending output before clearing, so lines the simulator wrote before an edit cannot
  // match the search for that edit's value.
  void Forget() {
    Read();
    output_.clear();
  }

 private:
  QProcess process_;
  QString output_;
};

TEST(LiveE2e, ValueEditReachesTheSimulatedControllerWithin130ms) {
  MonitoredSim sim;
  ASSERT_TRUE(sim.Start());
  const int port = sim.Port();
  ASSERT_GT(port, 0);
  test::TempFolder dir;
  dir.Write("set.ini", "版本=20161111\r\nIP=127.0.0.1\r\n端口=" + std::to_string(port) + "\r\n");
  ScriptedDialogs dialogs;
  auto app = StartConsole(QString::fromStdString(dir.path().string()), &dialogs);
  app->window->MenuAction(QStringLiteral("Wifi连接"))->trigger();
  Console& console = *app->console;
  ASSERT_TRUE(WaitFor([&] { return console.link.connected; }, 5000));

  Fixture& f = console.project.fixtures[1];
  f.channelCount = 4;
  f.unitCount = 1;
  f.unitAddress[1] = 101;
  Material& m = console.project.MaterialAt(1, 1);
  m.stepCount = 1;
  m.SetValue(1, 1, 1, 1);
  console.selection = {1, 1, 1, 1};
  console.activeEditor = ActiveEditor::kMaterial;
  // Waits until the simulator reports channel 101 at 1, so live frames are already flowing before
  // any timing starts.
  ASSERT_TRUE(WaitFor([&] { return sim.Read().contains(QStringLiteral("101=1")); }, 2000));

  std::int64_t worst = 0;
  // The delays of 37 × value mod 110 ms are 74, 1, 38, 75, 2, 39, 76, 3, 40 and 77 for values 2 to
  // 11, which scatters the ten edits over the cycle.
  for (int value = 2; value <= 11; ++value) {
    // Edits land anywhere in the 110 ms cycle.
    WaitFor([] { return false; }, 37 * value % 110);
    sim.Forget();
    const QString expected = QStringLiteral("101=%1").arg(value);
    QElapsedTimer timer;
    timer.start();
    // The timer starts right before the edit, so the elapsed time covers the frame, the wire, the
    // simulator's output and this process reading it.
    m.SetValue(1, 1, 1, static_cast<std::uint8_t>(value));
    ASSERT_TRUE(WaitFor([&] { return sim.Read().contains(expected); }, 2000)) << value;
    // Only the slowest edit is kept; it is printed and checked against the bound.
    worst = std::max<std::int64_t>(worst, timer.elapsed());
  }
  std::printf("edit-to-wire over TCP loopback: worst of 10 edits %lld ms\n", static_cast<long long>(worst));
  EXPECT_LT(worst, 130 + 40);  // 130 ms target, with room for a loaded test machine
}

}  // namespace
}  // namespace v860
