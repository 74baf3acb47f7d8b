#include "scenes/ui/scene_window.h"

#include <gtest/gtest.h>
#include <time.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "app/ui/startup.h"
#include "programs/ui/program_window.h"
#include "support/console_room.h"

namespace v860 {
namespace {

using test::Find;
using test::Name;
using test::Q;
using test::Tick;

bool Green(QWidget* w) { return w->styleSheet().contains(QStringLiteral("128, 255, 128")); }

struct Room : test::ConsoleRoom {
  SceneWindow* window = nullptr;

  void Start() {
    ConsoleRoom::Start();
    window = FindSceneWindow(*app);
  }
  void Open() { ChooseMenu("场景"); }
  Scene& scene(int n) { return console().project.scenes[static_cast<std::size_t>(n)]; }
  QPushButton* Program(int p) { return Find<QPushButton>(window, Name("Command程序", p)); }
  QPushButton* SceneButton(int n) { return Find<QPushButton>(window, Name("Command普通场景", n)); }
};

TEST(SceneWindow, ControlsCaptionsAndTheRemarksFile) {
  Room room;
  room.dir.Write("场景备注.txt", "场景03=明亮\r\n场景07=A&B\r\n");
  room.Start();
  ASSERT_NE(room.window, nullptr);
  room.Open();
  SceneWindow* w = room.window;
  EXPECT_EQ(room.app->window->LastShown(), w);
  EXPECT_EQ(w->objectName(), Q("Form场景"));
  EXPECT_EQ(room.SceneButton(3)->text(), Q("[3]明亮"));
  EXPECT_EQ(room.SceneButton(7)->text(), Q("[7]A&&B"));  // shown as typed, no shortcut
  EXPECT_EQ(room.SceneButton(1)->text(), Q("[1]"));
  EXPECT_EQ(room.SceneButton(41)->text(), Q("全关"));
  EXPECT_EQ(room.SceneButton(45)->toolTip(), Q("没有音乐或者音乐很小的时候"));
  EXPECT_EQ(room.SceneButton(50)->text(), QString());

  for (const ProgramCategory& c : kProgramCategories) {
    auto* frame = Find<QGroupBox>(w, Q(c.frame));
    if (!frame) continue;
    EXPECT_EQ(frame->title(), Q(c.caption));
    for (int p = c.first; p <= c.last; ++p) {
      QPushButton* b = room.Program(p);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->parentWidget(), frame);
      EXPECT_EQ(b->text(), QString::number(p - c.first + 1));
    }
  }
  EXPECT_EQ(w->findChild<QPushButton*>(Name("Command程序", 152)), nullptr);
  for (const char* name :
       {"Mic1", "Mic6", "music1", "music4", "video1", "video3", "CheckDmx512控制", "Label开关", "Label调光",
        "Check低音程序时间到达前保持", "Label低音程序鼓点检测时间", "Label声控持续时间"})
    EXPECT_NE(w->findChild<QWidget*>(Q(name)), nullptr) << name;
  EXPECT_EQ(Find<QCheckBox>(w, Q("Mic5"))->text(), Q("音效5"));
  EXPECT_EQ(Find<QRadioButton>(w, Name("Option程序步操作方式", 1))->text(), Q("从上次结束加一步开始"));
  // A fresh project: fast beat off, no scene-independent time.
  EXPECT_FALSE(Find<QGroupBox>(w, Q("Frame快拍程序"))->isVisible());
  EXPECT_FALSE(Find<QComboBox>(w, Q("Combo声控持续时间"))->isVisible());

  // The settings window's first opening names the unnamed scenes in the remarks file: the
  // scene buttons follow without the scene window being opened again.
  room.ChooseMenu("全局设置");
  EXPECT_EQ(room.SceneButton(1)->text(), Q("[1]动感"));
  EXPECT_EQ(room.SceneButton(3)->text(), Q("[3]明亮"));
}

TEST(SceneWindow, ClickingProgramsAndScenes) {
  Room room;
  room.Start();
  room.console().project.programs[55].stepCount = 3;
  room.Open();
  EXPECT_TRUE(Green(room.SceneButton(1)));
  EXPECT_TRUE(room.Program(55)->font().bold());
  EXPECT_EQ(room.Program(55)->font().pointSize(), 13);
  EXPECT_FALSE(room.Program(56)->font().bold());
  EXPECT_EQ(room.Program(56)->font().pointSize(), 9);

  QTest::mouseClick(room.Program(55), Qt::LeftButton);
  QTest::mouseClick(room.Program(140), Qt::LeftButton);
  EXPECT_EQ(room.scene(1).bassPrograms[1], 55);
  EXPECT_EQ(room.scene(1).vodAudioProgram, 140);
  EXPECT_TRUE(Green(room.Program(55)));
  EXPECT_TRUE(room.SceneButton(1)->font().bold());

  // Another scene: its own programs, the first scene keeps bold, nothing else green.
  QTest::mouseClick(room.SceneButton(2), Qt::LeftButton);
  EXPECT_FALSE(Green(room.Program(55)));
  EXPECT_TRUE(Green(room.SceneButton(2)));
  EXPECT_FALSE(Green(room.SceneButton(1)));
  EXPECT_TRUE(room.SceneButton(1)->font().bold());
  QTest::mouseClick(room.Program(148), Qt::LeftButton);  // BOX video alone: not bold
  EXPECT_FALSE(room.SceneButton(2)->font().bold());
  EXPECT_TRUE(Green(room.Program(148)));

  // The eleventh no-bass program is refused with a message.
  for (int p = 1; p <= 11; ++p) QTest::mouseClick(room.Program(p), Qt::LeftButton);
  EXPECT_EQ(room.dialogs.informed, std::vector<std::string>{"最大选择10个程序！"});
  EXPECT_FALSE(Green(room.Program(11)));
  EXPECT_TRUE(Green(room.Program(10)));
}

// Relays, a dimmer and DMX control each send the scene's relay command.
TEST(SceneWindow, RelaysDimmersAndDmxControlSendTheRelayCommand) {
  Room room;
  room.Start();
  room.console().project.settings.sceneIndependentTime = 1;
  room.Open();
  SceneWindow* w = room.window;
  auto* relay4 = Find<QCheckBox>(w, Name("Check通道", 4));
  Tick(relay4);
  EXPECT_EQ(room.scene(1).relayLevels[4], 1);
  EXPECT_EQ(room.LastCommand(), "65000000010000000000000000000000000000");

  auto* dimmer = Find<QComboBox>(w, Name("Combo调光", 1));
  dimmer->setFocus();
  QTest::keyClick(dimmer, Qt::Key_Down);
  QTest::keyClick(dimmer, Qt::Key_Down);
  EXPECT_EQ(room.scene(1).relayLevels[13], 2);
  EXPECT_EQ(room.LastCommand(), "65000000010000000000000000020000000000");

  auto* dmx = Find<QCheckBox>(w, Q("CheckDmx512控制"));
  Tick(dmx);
  EXPECT_EQ(room.scene(1).dmxControl, 1);
  EXPECT_FALSE(relay4->isVisible());
  EXPECT_FALSE(dimmer->isVisible());
  EXPECT_FALSE(Find<QLabel>(w, Q("Label开关"))->isVisible());
  EXPECT_EQ(room.LastCommand(), "65000000000000000000000000020000000000");
  Tick(dmx);
  EXPECT_TRUE(relay4->isVisible());
}

// One microphone effect at a time, and the video source.
TEST(SceneWindow, MicrophoneEffectsExcludeEachOtherAndTheVideoSourceIsStored) {
  Room room;
  room.Start();
  room.Open();
  SceneWindow* w = room.window;
  auto* mic2 = Find<QCheckBox>(w, Q("Mic2"));
  auto* mic4 = Find<QCheckBox>(w, Q("Mic4"));
  Tick(mic2);
  Tick(mic4);
  EXPECT_EQ(room.scene(1).micEffect, 4);
  EXPECT_FALSE(mic2->isChecked());
  Tick(mic4);
  EXPECT_EQ(room.scene(1).micEffect, 0);
  Tick(Find<QCheckBox>(w, Q("video2")));
  EXPECT_EQ(room.scene(1).videoSource, 2);
}

// Scene-independent time on: each scene shows its own duration, 0 shown as 20; a scene that
// stored values outside the lists shows them without storing anything.
TEST(SceneWindow, DurationsAndStepModesPerScene) {
  Room room;
  room.Start();
  room.console().project.settings.sceneIndependentTime = 1;
  room.Open();
  SceneWindow* w = room.window;
  Tick(Find<QCheckBox>(w, Q("video2")));
  auto* duration = Find<QComboBox>(w, Q("Combo声控持续时间"));
  EXPECT_TRUE(duration->isVisible());
  EXPECT_EQ(duration->currentText(), Q("20"));
  EXPECT_EQ(Find<QLabel>(w, Q("Label声控持续时间"))->text(), Q("2.0秒"));
  duration->setFocus();
  QTest::keyClick(duration, Qt::Key_Down);
  EXPECT_EQ(room.scene(1).voiceControlDuration, 25);
  EXPECT_EQ(Find<QLabel>(w, Q("Label声控持续时间"))->text(), Q("2.5秒"));
  Tick(Find<QRadioButton>(w, Name("Option程序步操作方式", 2)));
  Tick(Find<QCheckBox>(w, Q("Check低音程序时间到达前保持")));
  EXPECT_EQ(room.scene(1).programStepMode, 2);
  EXPECT_EQ(room.scene(1).holdBassProgram, 1);

  // Scene 2 stored out-of-list values: the boxes show them without storing anything.
  room.scene(2).voiceControlDuration = 35;
  room.scene(2).programStepMode = 7;
  QTest::mouseClick(room.SceneButton(2), Qt::LeftButton);
  EXPECT_EQ(duration->currentIndex(), -1);
  EXPECT_EQ(duration->placeholderText(), Q("35"));
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(Find<QRadioButton>(w, Name("Option程序步操作方式", k))->isChecked());
  EXPECT_EQ(room.scene(2).programStepMode, 7);
  EXPECT_FALSE(Find<QCheckBox>(w, Q("video2"))->isChecked());
}

TEST(SceneWindow, RightClickOpensTheProgramEditor) {
  Room room;
  room.Start();
  room.Open();
  const auto before = room.scene(1);
  QTest::mousePress(room.Program(55), Qt::RightButton);
  QTest::mouseRelease(room.Program(55), Qt::RightButton);
  EXPECT_EQ(room.Shown(), room.Owned<ProgramWindow>());
  EXPECT_EQ(room.console().activeEditor, ActiveEditor::kProgram);
  EXPECT_EQ(room.scene(1), before);  // a right click chooses nothing
}

// The program editor says which program it edits, whatever order the windows were made in.
TEST(SceneWindow, ProgramEditorOpenedByRightClickIsCaptionedWithTheProgram) {
  Room room;
  room.Start();
  const std::pair<int, const char*> cases[] = {{1, "无低音程序 - 1"}, {55, "低音程序 - 5"}, {151, "VOD视频 - 2"}};
  for (const auto& [program, caption] : cases) {
    room.Open();
    QTest::mousePress(room.Program(program), Qt::RightButton);
    QTest::mouseRelease(room.Program(program), Qt::RightButton);
    QWidget* editor = room.app->window->LastShown();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->objectName(), Q("Form单个程序"));
    EXPECT_EQ(Find<QLabel>(editor, "Label程序描述")->text(), Q(caption)) << program;
  }
}

// Time this thread spent, so that other work on a busy machine does not count.
double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs `step` and the events it leaves (layout, painting); its thread time in ms.
template <typename Step>
double Measure(Step step) {
  const double start = ThreadMs();
  step();
  QApplication::processEvents();
  return ThreadMs() - start;
}

TEST(SceneWindow, FitsTheLaptopScreenOpensAndSwitchesScenesQuickly) {
  Room room;
  room.Start();
  for (int n = 1; n <= kScenes; ++n) {
    room.scene(n).noBassPrograms[1] = n;
    room.scene(n).bassPrograms[1] = 50 + n;
    room.scene(n).relayLevels[static_cast<std::size_t>(n % 10 + 1)] = 1;
    room.scene(n).micEffect = n % 7;
  }
  for (int p = 1; p <= kScenePrograms; p += 2)
    room.console().project.programs[static_cast<std::size_t>(p)].stepCount = 1;
  const double firstOpen = Measure([&] { room.Open(); });

  auto* scroll = Find<QScrollArea>(room.window, QStringLiteral("scrollArea"));
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());

  // Opening again after another window was shown: the controls exist already.
  double open = 0;
  for (int round = 0; round < 3; ++round) {
    room.ChooseMenu("灯具");
    QApplication::processEvents();
    open = std::max(open, Measure([&] { room.Open(); }));
  }

  const QList<QWidget*> widgets = room.window->findChildren<QWidget*>();
  double worstSwitch = 0;
  for (int n : {2, 17, 33, 50, 1, 9}) {
    worstSwitch = std::max(worstSwitch, Measure([&] { QTest::mouseClick(room.SceneButton(n), Qt::LeftButton); }));
    EXPECT_TRUE(Green(room.Program(n)));
    EXPECT_TRUE(Green(room.Program(50 + n)));
  }
  // A switch only recolours: no control is created or deleted.
  EXPECT_EQ(room.window->findChildren<QWidget*>(), widgets);
  std::printf(
      "scene window, %lld widgets (thread time): first opening %.1f ms, opening %.1f ms, worst switch %.1f ms\n",
      static_cast<long long>(widgets.size()), firstOpen, open, worstSwitch);
  EXPECT_LT(open, 50);
  EXPECT_LT(worstSwitch, 50);
}

// On the area a 1366 x 768 screen leaves beside a panel, the whole scene window is in view
// across: no horizontal scroll bar, the right column included.
TEST(SceneWindow, FitsA1366By768ScreenAcross) {
  Room room;
  room.Start();
  room.app->window->resize(1366, 768 - 32);
  room.Open();
  QApplication::processEvents();
  auto* page = Find<QScrollArea>(room.window, "scrollArea");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0) << page->widget()->minimumSizeHint().width();
}

}  // namespace
}  // namespace v860
