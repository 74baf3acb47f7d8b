#include "programs/ui/program_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <future>
#include <thread>

#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "app/ui/window_helpers.h"
#include "fixtures/ui/fixture_window.h"
#include "project/image_writer.h"
#include "support/console_room.h"

namespace v860 {
namespace {

using ui::ControlName;

using test::Find;
using test::Q;

using test::Choose;

void ClickRow(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  ASSERT_NE(item, nullptr);
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

std::vector<int> Selected(QListWidget* list) {
  std::vector<int> rows;
  for (int r = 0; r < list->count(); ++r)
    if (list->item(r)->isSelected()) rows.push_back(r);
  return rows;
}

struct Room : test::ConsoleRoom {
  ProgramWindow* window = nullptr;

  void Start() {
    ConsoleRoom::Start();
    window = FindProgramWindow(*app);
    Project& p = project();
    for (int f : {2, 4}) {
      p.fixtures[f].name = f == 2 ? u"帕灯" : u"摇头";
      p.fixtures[f].channelCount = 3;
      p.fixtures[f].unitCount = 1;
      p.fixtures[f].unitAddress[1] = f;
    }
    p.MaterialAt(2, 3).name = u"X";
    p.MaterialAt(2, 3).stepCount = 2;
    p.MaterialAt(2, 4).name = u"Y";
  }
  Program& program(int n) { return project().programs[n]; }
  // As a person opens it: the scene editor's right click on the program's button.
  void Open(int n) {
    ChooseMenu("场景");
    test::RightClick(Find<QWidget>(Shown(), test::Name("Command程序", n)));
    ASSERT_EQ(Shown(), window);
  }
  // Program n given `steps` empty steps, opened and walked to step `step`.
  void OpenOnStep(int n, int steps, int step) {
    program(n).stepCount = steps;
    Open(n);
    for (int s = 1; s < step; ++s) QTest::mouseClick(Button("Command下一步"), Qt::LeftButton);
  }
  QPushButton* Button(const char* name) { return Find<QPushButton>(window, Q(name)); }
  QPushButton* Button(const char* name, int i) { return Find<QPushButton>(window, ControlName(name, i)); }
  QLabel* Label(const char* name) { return Find<QLabel>(window, Q(name)); }
  QComboBox* Combo(const char* name) { return Find<QComboBox>(window, Q(name)); }
  QListWidget* List(const char* name) { return Find<QListWidget>(window, Q(name)); }
  QProgressBar* Progress(const char* name) { return Find<QProgressBar>(window, Q(name)); }
};

// The scene editor's right click: its description, the fixtures with channels, the first
// with units chosen, its materials listed.
TEST(ProgramWindow, OpensFromTheSceneEditorOnTheFirstFixtureWithUnits) {
  Room room;
  room.Start();
  room.Open(7);
  EXPECT_EQ(room.window->objectName(), Q("Form单个程序"));
  EXPECT_EQ(room.app->console->activeEditor, ActiveEditor::kProgram);
  EXPECT_EQ(room.Label("Label程序描述")->text(), Q("无低音程序 - 7"));
  EXPECT_FALSE(Find<QCheckBox>(room.window, Q("Check低音步进"))->isHidden());
  EXPECT_EQ(room.Label("Label总步数")->text(), Q("共0步"));
  EXPECT_EQ(room.Combo("Combo当前步")->currentText(), Q("0"));

  EXPECT_TRUE(room.Button("Command灯具", 1)->isHidden());
  EXPECT_TRUE(room.Button("Command单步素材数量", 1)->isHidden());
  EXPECT_FALSE(room.Button("Command灯具", 2)->isHidden());
  EXPECT_EQ(room.Button("Command灯具", 2)->text(), Q("帕灯"));
  EXPECT_TRUE(room.Button("Command灯具", 2)->styleSheet().contains("128, 255, 128"));
  QListWidget* stepList = room.List("List单步素材");
  ASSERT_EQ(stepList->count(), 40);
  EXPECT_EQ(stepList->item(2)->text(), Q("03 - < X >"));
  EXPECT_EQ(room.List("List全局素材")->item(3)->text(), Q("04 - Y"));
}

// Steps added, given materials and a run time, copied to the next one and walked through; a
// sixth material of a step is refused and the list shows the stored five again.
TEST(ProgramWindow, StepsTakeMaterialsAndRunTimes) {
  Room room;
  room.Start();
  room.Open(7);
  QListWidget* stepList = room.List("List单步素材");
  QTest::mouseClick(room.Button("Command加一步"), Qt::LeftButton);
  EXPECT_EQ(room.program(7).stepCount, 1);
  EXPECT_EQ(room.Label("Label总步数")->text(), Q("共1步"));
  EXPECT_EQ(room.Combo("Combo运行时间")->currentText(), Q("30"));
  EXPECT_EQ(room.Label("Label运行时间")->text(), Q("3.0秒"));
  ClickRow(stepList, 2);
  ClickRow(stepList, 3);
  EXPECT_EQ(room.program(7).StepMaterialSlot(1, 2, 1), 3);
  EXPECT_EQ(room.program(7).StepMaterialSlot(1, 2, 2), 4);
  EXPECT_EQ(room.Button("Command单步素材数量", 2)->text(), Q("2"));
  EXPECT_TRUE(room.Button("Command单步素材数量", 2)->styleSheet().contains("0, 255, 255"));
  EXPECT_TRUE(room.Button("Command灯具", 2)->font().bold());
  ClickRow(room.List("List全局素材"), 0);
  EXPECT_EQ(room.program(7).globalMaterialSlot[2][1], 1);
  EXPECT_TRUE(room.Button("Command全局素材数量", 2)->styleSheet().contains("255, 255, 0"));

  Choose(room.Combo("Combo运行时间"), 11);  // "12"
  EXPECT_EQ(room.program(7).RunTime(1), 12);
  EXPECT_EQ(room.Label("Label运行时间")->text(), Q("1.2秒"));
  QTest::mouseClick(room.Button("Command复制到下一步"), Qt::LeftButton);
  EXPECT_EQ(room.program(7).stepCount, 2);
  EXPECT_EQ(room.Combo("Combo当前步")->currentText(), Q("2"));
  EXPECT_EQ(room.program(7).StepMaterialSlot(2, 2, 2), 4);
  EXPECT_EQ(Selected(stepList), (std::vector<int>{2, 3}));
  QTest::mouseClick(room.Button("Command上一步"), Qt::LeftButton);
  EXPECT_EQ(room.Combo("Combo当前步")->currentText(), Q("1"));
  QTest::mouseClick(room.Button("Command下一步"), Qt::LeftButton);
  EXPECT_EQ(room.Combo("Combo当前步")->currentText(), Q("2"));
  Choose(room.Combo("Combo当前步"), 0);
  EXPECT_EQ(room.window->model().CurrentStep(), 1);

  for (int row : {5, 6, 7}) ClickRow(stepList, row);
  ClickRow(stepList, 8);
  EXPECT_EQ(room.dialogs.informed, std::vector<std::string>{"选择超过5个"});
  EXPECT_EQ(Selected(stepList), (std::vector<int>{2, 3, 5, 6, 7}));
}

// The back count and repeat count of a step, with the label of the back jump; copy and paste
// of steps, the count to copy reduced to the steps there are.
TEST(ProgramWindow, BackJumpsAndCopiedSteps) {
  Room room;
  room.Start();
  room.OpenOnStep(7, 2, 2);
  Choose(room.Combo("Combo倒退"), 1);
  EXPECT_EQ(room.Label("Label倒退到第几步")->text(), QString());
  Choose(room.Combo("Combo重复次数"), 21);  // "30"
  EXPECT_EQ(room.program(7).RepeatCount(2), 30);
  EXPECT_EQ(room.Label("Label倒退到第几步")->text(), Q("第\n2\n步"));

  // Two steps from step 1 pasted at step 2 make three.
  QTest::mouseClick(room.Button("Command上一步"), Qt::LeftButton);
  QTest::mouseClick(room.Button("Command复制"), Qt::LeftButton);
  QTest::mouseClick(room.Button("Command下一步"), Qt::LeftButton);
  Choose(room.Combo("Combo复制步数"), 9);  // 10
  QTest::mouseClick(room.Button("Command粘贴"), Qt::LeftButton);
  EXPECT_EQ(room.Combo("Combo复制步数")->currentText(), Q("2"));
  EXPECT_EQ(room.program(7).stepCount, 3);
  EXPECT_EQ(room.Combo("Combo当前步")->count(), 3);
}

// Run time typed (the keys reach the drop-down itself): digits only, Backspace dropped; "A"
// asks and writes every step; a refused entry shows and keeps the run time from before it.
TEST(ProgramWindow, TypedRunTimes) {
  Room room;
  room.Start();
  room.OpenOnStep(7, 3, 2);
  QComboBox* runTime = room.Combo("Combo运行时间");
  test::TypeOver(runTime, Q("4x5"));
  EXPECT_EQ(runTime->currentText(), Q("45"));
  EXPECT_EQ(room.program(7).RunTime(2), 45);
  EXPECT_EQ(room.Label("Label运行时间")->text(), Q("4.5秒"));
  test::Press(runTime, Qt::Key_Backspace);
  EXPECT_EQ(runTime->currentText(), Q("45"));
  room.dialogs.answers = {true};
  test::Press(runTime, Qt::Key_A);
  EXPECT_EQ(room.dialogs.asked.back(), "是否把该时间覆盖到所有步？");
  EXPECT_EQ(runTime->currentText(), Q("45"));
  EXPECT_EQ(room.program(7).RunTime(1), 45);
  EXPECT_EQ(room.program(7).RunTime(3), 45);
  // "300" passes through 3 and 30 and is refused: Enter stores and shows the run time from
  // before the entry again, and the box stays marked until it shows a taken value.
  test::TypeOver(runTime, Q("300"));
  EXPECT_TRUE(runTime->property("refused").toBool());
  EXPECT_EQ(room.Label("Label运行时间")->text(), QString());  // no caption beside a refused text
  test::Press(runTime, Qt::Key_Return);
  EXPECT_EQ(room.program(7).RunTime(2), 45);
  EXPECT_EQ(runTime->currentText(), Q("45"));
  EXPECT_EQ(room.Label("Label运行时间")->text(), Q("4.5秒"));
  EXPECT_TRUE(runTime->property("refused").toBool());
  // "A" on a refused box: told why, nothing asked, the run time before the entry back.
  test::TypeOver(runTime, Q("300"));
  const std::size_t asked = room.dialogs.asked.size();
  test::Press(runTime, Qt::Key_A);
  EXPECT_EQ(room.dialogs.asked.size(), asked);
  EXPECT_EQ(room.dialogs.informed.back(), kRunTimeToAllRefused);
  EXPECT_EQ(room.program(7).RunTime(2), 45);
  EXPECT_EQ(runTime->currentText(), Q("45"));
  EXPECT_EQ(room.Label("Label运行时间")->text(), Q("4.5秒"));
  EXPECT_TRUE(runTime->property("refused").toBool());
  test::TypeOver(runTime, Q("50"));
  EXPECT_EQ(room.program(7).RunTime(2), 50);
  EXPECT_FALSE(runTime->property("refused").toBool());
}

// Bass step in the program, bass simulation in set.ini; a program saved, its step and then
// itself deleted, and loaded back whole.
TEST(ProgramWindow, BassBoxesAndTheProgramFile) {
  Room room;
  room.Start();
  Program& program = room.program(7);
  program.stepCount = 3;
  for (int k = 1; k <= 5; ++k) program.SetStepMaterialSlot(1, 2, k, std::array{3, 4, 6, 7, 8}[k - 1]);
  room.Open(7);
  test::ClickCheckIndicator(Find<QCheckBox>(room.window, Q("Check低音步进")));
  EXPECT_EQ(program.bassStep, 1);
  test::ClickCheckIndicator(Find<QCheckBox>(room.window, Q("Check模拟低音")));
  EXPECT_TRUE(room.window->model().BassSimulation());
  EXPECT_EQ(room.app->console->Setting(kBassSimulationKey), "1");

  room.dialogs.files = {(room.dir / "p7").string()};
  QTest::mouseClick(room.Button("Command保存程序"), Qt::LeftButton);
  ASSERT_TRUE(std::filesystem::exists(room.dir / "p7.cx10"));
  QTest::mouseClick(room.Button("Command删除一步"), Qt::LeftButton);
  EXPECT_EQ(program.stepCount, 2);
  room.dialogs.answers = {true};
  QTest::mouseClick(room.Button("Command删除程序"), Qt::LeftButton);
  EXPECT_EQ(program.stepCount, 0);
  EXPECT_EQ(room.Label("Label总步数")->text(), Q("共0步"));
  EXPECT_EQ(room.Combo("Combo当前步")->currentText(), Q("0"));
  room.dialogs.files = {(room.dir / "p7.cx10").string()};
  QTest::mouseClick(room.Button("Command读取程序"), Qt::LeftButton);
  EXPECT_EQ(program.stepCount, 3);
  EXPECT_EQ(program.bassStep, 1);
  EXPECT_EQ(room.Combo("Combo当前步")->currentText(), Q("1"));
  EXPECT_EQ(Selected(room.List("List单步素材")), (std::vector<int>{2, 3, 5, 6, 7}));
}

// Another fixture shows its own lists and colours; 返回 does the scene menu's work.
TEST(ProgramWindow, AnotherFixtureAndBackToTheScenes) {
  Room room;
  room.Start();
  room.program(7).stepCount = 1;
  room.program(7).SetStepMaterialSlot(1, 2, 1, 3);
  room.Open(7);
  EXPECT_EQ(Selected(room.List("List单步素材")), (std::vector<int>{2}));
  QTest::mouseClick(room.Button("Command灯具", 4), Qt::LeftButton);
  EXPECT_EQ(room.window->model().CurrentFixture(), 4);
  EXPECT_TRUE(room.Button("Command灯具", 4)->styleSheet().contains("128, 255, 128"));
  EXPECT_FALSE(room.Button("Command灯具", 2)->styleSheet().contains("128, 255, 128"));
  EXPECT_TRUE(Selected(room.List("List单步素材")).empty());

  bool scenes = false;
  room.app->window->SetMenuHandler(Q("场景"), [&] { scenes = true; });
  QTest::mouseClick(room.Button("Command返回"), Qt::LeftButton);
  EXPECT_TRUE(scenes);
}

TEST(ProgramWindow, BassStepBoxOnlyForPrograms1To50) {
  Room room;
  room.Start();
  for (const auto& [p, shown] :
       std::vector<std::pair<int, bool>>{{1, true}, {50, true}, {51, false}, {100, false}, {151, false}}) {
    room.app->console->openProgramEditor(p, "");
    EXPECT_EQ(!Find<QCheckBox>(room.window, Q("Check低音步进"))->isHidden(), shown) << p;
    // Leave for another window, as the scene editor would show itself in between.
    room.app->window->MenuAction(Q("灯具"))->trigger();
  }
}

TEST(ProgramWindow, EmptyProgramBlinks) {
  Room room;
  room.Start();
  room.app->console->openProgramEditor(9, "");
  QLabel* count = room.Label("Label总步数");
  QSet<QString> seen;
  for (int ms = 0; ms < 900; ms += 20) {
    test::TickFor(*room.app, 20);
    seen.insert(count->styleSheet());
  }
  EXPECT_TRUE(seen.contains(QString()));
  EXPECT_TRUE(seen.contains(QStringLiteral("background-color: rgb(255, 128, 255);")));
}

// 读取电脑文件 over an open program: the window shows the loaded program's steps, its step
// moved into range.
TEST(ProgramWindow, RedrawsWhenAFileIsLoaded) {
  Room room;
  room.Start();
  Project file = room.project();
  file.programs[5].stepCount = 2;
  const WriteResult written = WriteImage(file, ImageStamp{u"", LocalTime{2024, 1, 2, 3, 4, 5}});
  ASSERT_TRUE(written.ok());
  room.dir.Write("room.V01", std::string(written.image.begin(), written.image.end()));

  room.OpenOnStep(5, 4, 3);
  ASSERT_EQ(room.Combo("Combo当前步")->currentText(), Q("3"));
  room.app->window->openGlobalSettings = [] {};  // a load shows the settings; stay here
  room.dialogs.files = {(room.dir / "room.V01").string()};
  room.ChooseMenu("读取电脑文件");
  room.Tick(60);  // the 10 ms tier serves the command
  ASSERT_EQ(room.program(5).stepCount, 2);
  EXPECT_EQ(room.Label("Label总步数")->text(), Q("共2步"));
  EXPECT_EQ(room.Combo("Combo当前步")->currentText(), Q("2"));
}

// 歌曲…: a song chosen, analysed, played against the demo; the transport shows it, the bass
// simulation and the song exclude each other, a refused file changes nothing.
TEST(ProgramWindow, SongDrivesTheDemoBeats) {
  Room room;
  room.Start();
  ProgramWindow* w = room.window;
  Console& console = *room.app->console;
  // Material 3 of fixture 2 in step 1 waits at each of its two marked steps for a beat.
  Material& m = room.project().MaterialAt(2, 3);
  m.callMode = 3;
  m.channelUsed[1] = 1;
  for (int s = 1; s <= 2; ++s) {
    m.SetStepTime(s, 1);
    m.SetStepSeparator(s, 1);
  }
  room.program(7).stepCount = 1;
  room.program(7).SetStepMaterialSlot(1, 2, 1, 3);
  const auto analysed = std::make_shared<std::vector<std::string>>();
  w->SetSongAnalysis(
      [analysed](const std::filesystem::path& file, SongMode mode, const SongProgress& progress,
                 const std::atomic<bool>* cancel) -> SongAnalysis {
        analysed->push_back(file.filename().string() + (mode == SongMode::kBassHits ? " bass" : " beats"));
        if (file.filename() != "舞曲.flac") return AnalyseSong(file, mode, progress, cancel);
        progress(100);
        return {SongBeats{127.8, {1000, 1500, 2000}, mode == SongMode::kBassHits, 3000}, {}};
      },
      true);
  console.openProgramEditor(7, "程序7");
  const auto step = [w] { return w->model().demo().StepCounter(2, 11); };
  EXPECT_EQ(room.Label("Label歌曲")->text(), Q("未选歌曲"));
  EXPECT_FALSE(room.Button("Command播放")->isEnabled());

  // Muted, the song runs on the console's clock whether this machine has sound or not.
  test::ClickCheckIndicator(Find<QCheckBox>(w, Q("Check静音")));
  room.dialogs.files = {(room.dir / "舞曲.flac").string()};
  test::Click(room.Button("Command歌曲"));
  test::TickFor(*room.app, 60);
  EXPECT_EQ(*analysed, (std::vector<std::string>{"舞曲.flac beats"}));
  EXPECT_EQ(room.Label("Label歌曲")->text(), Q("舞曲.flac"));
  EXPECT_EQ(room.Label("Label速度")->text(), Q("128 BPM"));
  EXPECT_EQ(room.Label("Label歌曲位置")->text(), Q("0:00 / 0:03"));
  EXPECT_TRUE(room.Progress("Progress分析")->isHidden());

  // The bass simulation is on: playing the song turns it off.
  auto* bass = Find<QCheckBox>(w, Q("Check模拟低音"));
  test::ClickCheckIndicator(bass);
  ASSERT_TRUE(w->model().BassSimulation());
  test::TickFor(*room.app, 150);
  const int before = step();
  ASSERT_NE(before, 0);
  test::Click(room.Button("Command播放"));
  EXPECT_FALSE(bass->isChecked());
  EXPECT_EQ(room.Button("Command播放")->text(), Q("暂停"));
  test::TickFor(*room.app, 990);
  EXPECT_EQ(step(), before) << "no beat before the song's first";
  test::TickFor(*room.app, 20);
  EXPECT_NE(step(), before);
  test::TickFor(*room.app, 200);
  EXPECT_EQ(room.Label("Label歌曲位置")->text(), Q("0:01 / 0:03"));

  // Paused, the beats hold; the bass simulation pauses the song and beats every 500 ms.
  test::Click(room.Button("Command播放"));
  const int paused = step();
  test::TickFor(*room.app, 1000);
  EXPECT_EQ(step(), paused);
  test::Click(room.Button("Command播放"));
  test::TickFor(*room.app, 310);
  EXPECT_NE(step(), paused) << "the beat at 1500";
  test::ClickCheckIndicator(bass);
  EXPECT_EQ(room.Button("Command播放")->text(), Q("播放"));
  const int simulated = step();
  test::TickFor(*room.app, 510);
  EXPECT_NE(step(), simulated);

  // Bass hits of the same file; then a file that is no song is refused and the song stays.
  test::Choose(room.Combo("Combo节拍"), 1);
  test::TickFor(*room.app, 60);
  EXPECT_EQ(analysed->back(), "舞曲.flac bass");
  EXPECT_TRUE(w->model().song().Beats().bassHits);
  room.dir.Write("empty.mp3", "");
  room.dialogs.files = {(room.dir / "empty.mp3").string()};
  test::Click(room.Button("Command歌曲"));
  test::TickFor(*room.app, 60);
  ASSERT_FALSE(room.dialogs.informed.empty());
  EXPECT_EQ(room.dialogs.informed.back(), std::string(kSongEmpty) + "：empty.mp3");
  EXPECT_EQ(room.Label("Label歌曲")->text(), Q("舞曲.flac"));
}

// The analysis runs beside the window: its progress shows, 取消 stops it and nothing changes.
TEST(ProgramWindow, SongAnalysisShowsProgressAndCancels) {
  Room room;
  room.Start();
  ProgramWindow* w = room.window;
  auto halfway = std::make_shared<std::promise<void>>();
  w->SetSongAnalysis(
      [halfway](const std::filesystem::path&, SongMode, const SongProgress& progress,
                const std::atomic<bool>* cancel) -> SongAnalysis {
        progress(40);
        halfway->set_value();
        while (!cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {std::nullopt, kSongCancelled};
      },
      false);
  room.app->console->openProgramEditor(7, "程序7");
  room.dialogs.files = {(room.dir / "长歌.mp3").string()};
  test::Click(room.Button("Command歌曲"));
  halfway->get_future().wait();
  test::TickFor(*room.app, 60);
  QProgressBar* progress = room.Progress("Progress分析");
  EXPECT_FALSE(progress->isHidden());
  EXPECT_EQ(progress->value(), 40);
  EXPECT_FALSE(room.Button("Command歌曲")->isEnabled());
  test::Click(room.Button("Command取消分析"));
  test::TickFor(*room.app, 60);
  EXPECT_TRUE(progress->isHidden());
  EXPECT_TRUE(room.Button("Command取消分析")->isHidden());
  EXPECT_TRUE(room.Button("Command歌曲")->isEnabled());
  EXPECT_TRUE(room.dialogs.informed.empty());
  EXPECT_EQ(room.Label("Label歌曲")->text(), Q("未选歌曲"));
}

}  // namespace
}  // namespace v860
