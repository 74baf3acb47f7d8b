// The room's frames reach a real OLA daemon: from the console (a live edit in the material
// window, a program demo step, olad going away and coming back), from `v860ctl preview --ola`
// and from `v860-sim --ola-universe`. Each universe read back from olad must equal, byte for
// byte, channels 1..512 of the last frame the console built.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <optional>

#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "app/ui/window_helpers.h"
#include "ola/daemon/olad.h"
#include "materials/ui/material_window.h"
#include "ola/ui/ola_window.h"
#include "programs/ui/program_window.h"
#include "project/image_writer.h"
#include "support/find_widget.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace v860 {
namespace {

using test::Find;
using test::Q;
using test::Universe512;
using test::WaitFor;
using ui::ControlName;

// Universe index i holds DMX channel i + 1, so address 101 is index 100; only the first 512 bytes
// of the frame are taken.
Universe512 Channels(const RoomFrame& frame) {
  Universe512 u{};
  std::copy_n(frame.begin(), u.size(), u.begin());
  return u;
}

// Replaces the text of a box as a user does: click into it, select it all with the keys
// (the value boxes take letters and Backspace as commands), type over it.
void TypeInto(QLineEdit* box, const QString& text) {
  QTest::mouseClick(box, Qt::LeftButton);
  // End, then Shift+Home, selects the whole text, so the typed characters replace it instead of
  // being inserted.
  QTest::keyClick(box, Qt::Key_End);
  QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClicks(box, text);
}

// Each test gets its own olad, and a test is skipped rather than failed when olad cannot start.
// Its RPC port is placed in V860_OLA_PORT before any console starts and removed after the test.
class OlaRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!olad.Start()) GTEST_SKIP() << "olad cannot run on this machine: " << olad.Why();
    qputenv("V860_OLA_PORT", QByteArray::number(olad.Port()));
  }
  void TearDown() override { qunsetenv("V860_OLA_PORT"); }

  void StartConsoleWith(const std::string& settings) {
    // The settings file starts with a version line, its lines end in CRLF, and each test appends
    // its own keys such as OLA宇宙.
    dir.Write("set.ini", "版本=20161111\r\n" + settings);
    app = StartConsole(QString::fromStdString(dir.path().string()), &dialogs);
    app->window->resize(1366, 768);
    app->window->show();
    // Keeps only the newest frame the console builds; Arrives, BuiltWith and Differing compare
    // olad's universe against it.
    app->console->link.onRoomFrame.push_back([this](const RoomFrame& f) { built = f; });
  }
  Console& console() { return *app->console; }
  // 设备 → DMX输出(OLA)…
  void OpenOlaWindow() {
    // Found by object name; the assertions stop the test if the menu entry is missing or disabled.
    auto* action = app->window->findChild<QAction*>(Q("DMX输出(OLA)"));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
  }
  std::string Caption() const { return app->window->windowTitle().toStdString(); }

  // Fixture 1: 4 channels, one unit at address 101; material 1 of one step, channel 1
  // selected and the others at constant levels, shown in the material window.
  QLineEdit* ShowMaterial() {
    Fixture& f = console().project.fixtures[1];
    f.channelCount = 4;
    f.unitCount = 1;
    // Address 101 puts channels 1 to 4 at indices 100 to 103. Channel 2 holds 77, channel 4 holds
    // 255, and channel 3 is unused.
    f.unitAddress[1] = 101;
    Material& m = console().project.MaterialAt(1, 1);
    m.stepCount = 1;
    m.channelUsed[1] = m.channelUsed[2] = m.channelUsed[4] = 1;
    m.SetValue(1, 1, 2, 77);
    m.SetValue(1, 1, 4, 255);
    console().selection = {1, 1, 1, 1};
    auto* window = FindOwned<MaterialWindow>(*app);
    EXPECT_NE(window, nullptr);
    // Returns null when no material window exists, so callers assert before typing.
    if (!window) return nullptr;
    window->Open();
    return Find<QLineEdit>(window, ControlName("Text数值", 1));
  }

  int Differing() const {
    // -1 means one side is still missing; otherwise it counts the 512 positions where built and
    // read differ.
    if (!built || !read) return -1;
    int n = 0;
    for (std::size_t i = 0; i < read->size(); ++i) n += (*built)[i] != (*read)[i];
    return n;
  }
  std::string Seen() const {
    // Reports index 100 (address 101) and index 9 (address 10), the two addresses the tests watch.
    return "built " + (built ? std::to_string((*built)[100]) + "/" + std::to_string((*built)[9]) : std::string("none")) +
           ", read " + (read ? std::to_string((*read)[100]) + "/" + std::to_string((*read)[9]) : std::string("none")) +
           ", differing bytes " + std::to_string(Differing()) + ", caption " + Caption() + ", editor code " + std::to_string(static_cast<int>(app->console->activeEditor));
  }
  // Polls olad (every 50 ms, the console running meanwhile) until the universe holds what
  // `expected` gives; the last reading is kept for the failure message.
  bool Arrives(int universe, const std::function<std::optional<Universe512>()>& expected, int ms = 10000) {
    QElapsedTimer since;
    since.start();
    // Starting at -100 makes the first poll fetch at once, because 0 - (-100) is at least 50.
    std::int64_t lastFetch = -100;
    bool arrived = false;
    return WaitFor(
        [&] {
          // Between fetches the poll only reports; once the universe matched, arrived stays true.
          if (arrived || since.elapsed() - lastFetch < 50) return arrived;
          lastFetch = since.elapsed();
          // want is taken from the newest frame first. olad is read even when want is empty, so
          // the failure message still shows what olad holds.
          const auto want = expected();
          read = olad.Fetch(universe);
          arrived = want && read == *want;
          return arrived;
        },
        ms);
  }
  // The console's newest frame, once it carries `level` on address 101.
  std::function<std::optional<Universe512>()> BuiltWith(int level) {
    return [this, level]() -> std::optional<Universe512> {
      // Until the console's frame carries level at address 101, the expectation stays empty and
      // Arrives keeps waiting.
      if (!built || (*built)[100] != level) return std::nullopt;
      return Channels(*built);
    };
  }

  // Members are destroyed in reverse order, so the console app goes first, then the folder, and
  // olad is stopped last.
  test::Olad olad;
  test::TempFolder dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<ConsoleApp> app;
  std::optional<RoomFrame> built;
  std::optional<Universe512> read;
};

TEST_F(OlaRoom, TheUserChoosesAUniverseAndALiveEditArrivesAsTheConsoleBuiltIt) {
  // The Dummy device's output port is patched to the universe the user will choose, before the
  // console starts.
  ASSERT_TRUE(olad.PatchDummyOutput(3));
  StartConsoleWith("");
  EXPECT_EQ(console().Setting(kOlaUniverseKey), "");  // nothing stored before the user chooses
  QLineEdit* value = ShowMaterial();
  ASSERT_NE(value, nullptr);

  OpenOlaWindow();
  OlaOutputOwner* owner = FindOlaOutput(*app);
  ASSERT_NE(owner, nullptr);
  OlaWindow& form = *owner->window;
  ASSERT_TRUE(form.isVisible());
  EXPECT_FALSE(test::Find<QCheckBox>(&form, "Check输出")->isChecked());
  // Output starts off with no stored universe; ticking the box turns it on before a universe is
  // typed.
  test::Tick(test::Find<QCheckBox>(&form, "Check输出"));
  TypeInto(test::Find<QLineEdit>(&form, "TextOLA宇宙"), QStringLiteral("3"));
  test::ClickButton(&form, "Command确定");
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(console().Setting(kOlaUniverseKey), "3");
  // The caption names the universe once output to it runs; it is polled because it may change
  // after the form closes.
  ASSERT_TRUE(WaitFor([&] { return Caption().find("[OLA宇宙3]") != std::string::npos; }, 5000)) << Caption();

  // Typing into the value box edits channel 1 of unit 1, step 1, which sits at address 101.
  TypeInto(value, QStringLiteral("123"));
  ASSERT_EQ(console().project.MaterialAt(1, 1).Value(1, 1, 1), 123);
  ASSERT_TRUE(Arrives(3, BuiltWith(123))) << Seen();
  // Indices 100, 101 and 103 are addresses 101, 102 and 104: the typed value and the two constant
  // channels.
  EXPECT_EQ((*read)[100], 123);
  EXPECT_EQ((*read)[101], 77);
  EXPECT_EQ((*read)[103], 255);
  EXPECT_TRUE(dialogs.informed.empty());
}

TEST_F(OlaRoom, ARefusedUniverseIsNeitherStoredNorUsed) {
  StartConsoleWith("OLA宇宙=9\r\n");
  OpenOlaWindow();
  OlaWindow& form = *FindOlaOutput(*app)->window;
  EXPECT_TRUE(test::Find<QCheckBox>(&form, "Check输出")->isChecked());
  EXPECT_EQ(test::Find<QLineEdit>(&form, "TextOLA宇宙")->text(), QStringLiteral("9"));
  // 65536 is one above the highest universe, so the form refuses it with a message, stays open,
  // and keeps 9 both stored and in use.
  TypeInto(test::Find<QLineEdit>(&form, "TextOLA宇宙"), QStringLiteral("65536"));
  test::ClickButton(&form, "Command确定");
  ASSERT_EQ(dialogs.informed.size(), 1u);
  EXPECT_EQ(dialogs.informed[0], "OLA宇宙号为1到65535的整数。");
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(console().Setting(kOlaUniverseKey), "9");
  EXPECT_EQ(FindOlaOutput(*app)->output->Universe(), 9);
  // Off is a choice too, and stored as 0.
  test::Tick(test::Find<QCheckBox>(&form, "Check输出"));
  test::ClickButton(&form, "Command确定");
  EXPECT_EQ(console().Setting(kOlaUniverseKey), "0");
  EXPECT_EQ(FindOlaOutput(*app)->output->Universe(), 0);
  EXPECT_TRUE(WaitFor([&] { return Caption().find("OLA") == std::string::npos; }, 2000)) << Caption();
}

TEST_F(OlaRoom, AProgramDemoStepArrivesAsTheConsoleBuiltIt) {
  ASSERT_TRUE(olad.PatchDummyOutput(4));
  StartConsoleWith("OLA宇宙=4\r\n");
  Project& p = console().project;
  Fixture& f = p.fixtures[2];
  f.channelCount = 3;
  f.unitCount = 2;
  f.unitAddress[1] = 10;
  // Units at addresses 10 and 500 put unit 1's channels at indices 9 to 11 and unit 2's at 499 to
  // 501.
  f.unitAddress[2] = 500;
  for (int m = 1; m <= 2; ++m) {
    Material& material = p.MaterialAt(2, m);
    material.stepCount = 1;
    material.SetStepTime(1, 10);
    for (int c = 1; c <= 3; ++c) {
      material.channelUsed[c] = 1;
      // The value m*100 + u*10 + c names material, unit and channel: material 1, unit 1, channel 1
      // gives 111.
      for (int u = 1; u <= 2; ++u) material.SetValue(1, u, c, static_cast<std::uint8_t>(m * 100 + u * 10 + c));
    }
  }
  Program& program = p.programs[1];
  program.stepCount = 2;
  // Steps 1 and 2 are set to materials 1 and 2 of fixture 2, so address 10 reads 111 in step 1 and
  // 211 in step 2.
  program.SetStepMaterialSlot(1, 2, 1, 1);
  program.SetStepMaterialSlot(2, 2, 1, 2);
  console().openProgramEditor(1, "无低音程序 - 1");
  ProgramWindow* window = FindProgramWindow(*app);
  ASSERT_NE(window, nullptr);
  // Once the editor is open, the wait is for the frame whose address 10 holds 111.
  ASSERT_TRUE(Arrives(4, [&]() -> std::optional<Universe512> {
    if (!built || (*built)[9] != 111) return std::nullopt;
    return Channels(*built);
  })) << Seen();

  // 下一步 moves to step 2, material 2. That puts 211 at address 10, and unit 2's 221 and 223 at
  // addresses 500 and 502.
  QTest::mouseClick(Find<QPushButton>(window, "Command下一步"), Qt::LeftButton);
  ASSERT_TRUE(Arrives(4, [&]() -> std::optional<Universe512> {
    if (!built || (*built)[9] != 211) return std::nullopt;
    return Channels(*built);
  })) << Seen();
  EXPECT_EQ((*read)[499], 221);
  EXPECT_EQ((*read)[501], 223);
}

TEST_F(OlaRoom, OutputResumesWhenOladIsStoppedAndStartedAgainWhileTheConsoleRuns) {
  ASSERT_TRUE(olad.PatchDummyOutput(6));
  StartConsoleWith("OLA宇宙=6\r\n");
  QLineEdit* value = ShowMaterial();
  ASSERT_NE(value, nullptr);
  TypeInto(value, QStringLiteral("10"));
  ASSERT_TRUE(Arrives(6, BuiltWith(10))) << Seen();

  // olad goes away while the console runs; the caption reports the lost connection and the retry.
  olad.Stop();
  ASSERT_TRUE(WaitFor([&] { return Caption().find("[OLA宇宙6：olad已断开，正在重连]") != std::string::npos; }, 10000))
      << Caption();
  TypeInto(value, QStringLiteral("20"));  // the console keeps working meanwhile
  EXPECT_EQ(console().project.MaterialAt(1, 1).Value(1, 1, 1), 20);

  // Start uses the same port chosen in the constructor, so the console can reach the new olad
  // where it looked before.
  ASSERT_TRUE(olad.Start()) << olad.Why();
  olad.PatchDummyOutput(6);  // olad may have kept the patch itself
  ASSERT_TRUE(WaitFor([&] { return Caption().find("[OLA宇宙6]") != std::string::npos; }, 10000)) << Caption();
  // The 20 typed during the outage arrives after the reconnect, and a fresh edit of 30 follows it.
  ASSERT_TRUE(Arrives(6, BuiltWith(20))) << Seen();
  TypeInto(value, QStringLiteral("30"));
  ASSERT_TRUE(Arrives(6, BuiltWith(30))) << Seen();
  EXPECT_TRUE(dialogs.informed.empty());
}

// v860-sim publishes the universe it keeps, which is what the console sent it.
TEST_F(OlaRoom, TheSimulatorPublishesItsUniverseAfterALiveFrame) {
  ASSERT_TRUE(olad.PatchDummyOutput(7));
  QProcess sim;
  sim.setProgram(QStringLiteral(V860_SIM_PATH));
  // Port 0 lets the simulator bind any free port; the port is read back from its output below.
  sim.setArguments({Q("--tcp"), Q("127.0.0.1:0"), Q("--ola-universe"), Q("7")});
  // The child inherits this process's environment, including the V860_OLA_PORT set in SetUp.
  sim.start();
  QString out;
  ASSERT_TRUE(WaitFor(
      [&] {
        // Output is accumulated because the ready line can arrive over several reads.
        out += QString::fromUtf8(sim.readAllStandardOutput());
        return out.contains(Q("ready\n"));
      },
      5000));
  const auto port = QRegularExpression(Q("tcp 127.0.0.1:(\\d+)")).match(out).captured(1);
  // The console reaches the simulator through its IP and 端口 settings; no OLA universe is set for
  // the console itself.
  StartConsoleWith("IP=127.0.0.1\r\n端口=" + port.toStdString() + "\r\n");
  app->window->MenuAction(Q("Wifi连接"))->trigger();
  ASSERT_TRUE(WaitFor([&] { return console().link.connected; }, 8000));
  QLineEdit* value = ShowMaterial();
  ASSERT_NE(value, nullptr);
  TypeInto(value, QStringLiteral("200"));
  EXPECT_TRUE(Arrives(7, BuiltWith(200))) << Seen();
  EXPECT_EQ(console().Setting(kOlaUniverseKey), "");  // the console's own output stays off
  sim.terminate();
  sim.waitForFinished(3000);
}

// v860ctl preview --ola: the frames it prints are the ones it built; the last one is in olad.
struct CtlRun {
  int code = -1;
  QString out, err;
};

CtlRun RunCtl(const QStringList& args, int port) {
  QProcess ctl;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Each call sets the child's V860_OLA_PORT to the given port, over the inherited environment.
  env.insert(Q("V860_OLA_PORT"), QString::number(port));
  ctl.setProcessEnvironment(env);
  ctl.start(QStringLiteral(V860_CTL_PATH), args);
  ctl.waitForFinished(60000);
  // A crashed or killed tool gives -1, so it cannot pass as an exit code.
  return {ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1, QString::fromUtf8(ctl.readAllStandardOutput()),
          QString::fromUtf8(ctl.readAllStandardError())};
}

std::string ProgramProject(test::TempFolder& dir) {
  Project p;
  Fixture& f = p.fixtures[1];
  f.channelCount = 2;
  f.unitCount = 1;
  f.unitAddress[1] = 1;
  Material& m = p.MaterialAt(1, 1);
  // Three steps of time 1. Channel 1 runs 40, 80, 120 and channel 2 runs 254, 253, 252.
  m.stepCount = 3;
  for (int s = 1; s <= 3; ++s) {
    m.SetStepTime(s, 1);
    m.channelUsed[1] = m.channelUsed[2] = 1;
    m.SetValue(s, 1, 1, static_cast<std::uint8_t>(s * 40));
    m.SetValue(s, 1, 2, static_cast<std::uint8_t>(255 - s));
  }
  p.programs[1].stepCount = 1;
  p.programs[1].SetStepMaterialSlot(1, 1, 1, 1);
  // The project is written as the image file p.V01 with a fixed stamp; the returned path is what
  // preview loads.
  const WriteResult r = WriteImage(p, ImageStamp{u"/x", {2022, 9, 7, 9, 5, 30}});
  EXPECT_TRUE(r.ok());
  dir.Write("p.V01", std::string(r.image.begin(), r.image.end()));
  return (dir / "p.V01").string();
}

TEST_F(OlaRoom, CtlPreviewSendsItsFramesToTheUniverse) {
  ASSERT_TRUE(olad.PatchDummyOutput(5));
  const std::string project = ProgramProject(dir);
  // With the script ttt the tool prints the three frames counted below, on universe 5 of this
  // test's olad.
  const CtlRun run = RunCtl({Q("--data-dir"), QString::fromStdString(dir.path().string()), Q("preview"),
                             QString::fromStdString(project), Q("--program"), Q("1"), Q("--script"), Q("ttt"),
                             Q("--ola"), Q("5")},
                            olad.Port());
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  // Each line has a two-character prefix followed by space-separated hex bytes. They decode to 533
  // bytes, of which the first 512 are the universe.
  const QByteArray last = QByteArray::fromHex(lines.back().mid(2).remove(QLatin1Char(' ')).toLatin1());
  ASSERT_EQ(last.size(), 533);
  Universe512 expected{};
  std::copy_n(reinterpret_cast<const std::uint8_t*>(last.data()), expected.size(), expected.begin());
  EXPECT_EQ(expected[0], 120);  // step 3, unlike the frames before it
  const auto got = olad.Fetch(5);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, expected);
}

// With nothing on port 1, the tool exits with code 1 and names the missing olad once on stderr. It
// still prints both frames of script tt.
TEST(CtlOla, PreviewWithoutOladSaysSoAndFails) {
  test::TempFolder dir;
  const std::string project = ProgramProject(dir);
  // Nothing listens on this port: the test's namespace has no olad of its own here.
  const CtlRun run = RunCtl({Q("--data-dir"), QString::fromStdString(dir.path().string()), Q("preview"),
                             QString::fromStdString(project), Q("--program"), Q("1"), Q("--script"), Q("tt"),
                             Q("--ola"), Q("5")},
                            1);
  EXPECT_EQ(run.code, 1) << run.err.toStdString();
  EXPECT_EQ(run.err.count(Q("olad未运行")), 1) << run.err.toStdString();
  EXPECT_EQ(run.out.count(QLatin1Char('\n')), 2);  // the frames are still printed
}

}  // namespace
}  // namespace v860
