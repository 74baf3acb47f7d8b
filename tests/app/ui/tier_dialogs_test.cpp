// A box told from a scheduler tier must not hold the tiers: the link poll, live output and
// messaging keep their periods while it is open. Questions of the deferred menu commands
// get an event loop of their own without stopping the main timer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "app/console.h"
#include "app/ui/qt_dialogs.h"
#include "app/ui/startup.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

// The time every frame left at.
struct RecordingTransport : Transport {
  explicit RecordingTransport(const Clock& c) : clock(c) {}
  void Write(const Bytes&) override { sentAt.push_back(clock.NowMs()); }
  const Clock& clock;
  std::vector<std::int64_t> sentAt;
};

// Should a box still block, it is closed after a while so the test fails instead of hanging.
void CloseModalBoxesLater() {
  QTimer::singleShot(3000, qApp, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
}

TEST(TierDialogs, BoxesFromATierOpenWithoutStoppingTheTiers) {
  test::TempFolder dir;
  FakeClock clock;
  QtDialogs dialogs;
  Console console(clock, dialogs, dir.path());
  RecordingTransport wire(clock);
  console.link.SetTransport(&wire);
  int polls = 0;
  console.scheduler.Add(Tier::k10ms, [&] { ++polls; });
  // A command every 50 ms, as a live pass queues its frame.
  console.scheduler.Add(Tier::k50ms, [&] { console.link.QueueCommand("F4"); });
  std::vector<std::string> tell;
  console.scheduler.Add(Tier::k20ms, [&] {
    for (const std::string& text : tell) console.dialogs.Inform(text);
    tell.clear();
  });
  const auto run = [&](int ms) {
    for (int t = 0; t < ms; t += 5) {
      clock.Advance(5);
      console.scheduler.Tick();
    }
  };

  CloseModalBoxesLater();
  tell = {"请先在灯具界面选择有通道和灯的灯具及其素材！"};
  run(20);
  ASSERT_EQ(dialogs.OpenBoxes().size(), 1u);
  QMessageBox* box = dialogs.OpenBoxes()[0];
  EXPECT_EQ(box->text(), QString::fromUtf8("请先在灯具界面选择有通道和灯的灯具及其素材！"));

  // Two seconds with the box open: every tier on time, a frame every 50 ms.
  polls = 0;
  wire.sentAt.clear();
  const std::int64_t from = clock.NowMs();
  run(2000);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(polls, 200);
  ASSERT_GE(wire.sentAt.size(), 39u);
  EXPECT_LE(wire.sentAt.front() - from, 50);
  for (std::size_t i = 1; i < wire.sentAt.size(); ++i) EXPECT_EQ(wire.sentAt[i] - wire.sentAt[i - 1], 50) << i;

  // The same text again does not stack a second box; another text opens its own.
  tell = {"请先在灯具界面选择有通道和灯的灯具及其素材！", "文件为空！"};
  run(20);
  ASSERT_EQ(dialogs.OpenBoxes().size(), 2u);
  EXPECT_EQ(dialogs.OpenBoxes()[1]->text(), QString::fromUtf8("文件为空！"));

  // The user's OK closes a box.
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(dialogs.OpenBoxes().size(), 1u);
  QTest::keyClick(dialogs.OpenBoxes()[0], Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(dialogs.OpenBoxes().empty());
}

// On the real main timer: a box told from a tier stays open for two seconds while the
// 10 ms tier keeps running (real time, so only a loose count: a held timer runs it once).
TEST(TierDialogs, TheMainTimerKeepsRunningWhileABoxFromATierIsOpen) {
  test::TempFolder dir;
  auto app = StartConsole(QString::fromStdString(dir.path().string()));
  app->window->show();
  int polls = 0;
  bool told = false;
  app->console->scheduler.Add(Tier::k10ms, [&] {
    ++polls;
    if (!told) {
      told = true;
      // What a material arriving while its editor is not shown runs into.
      if (app->console->loadMaterialFromFile)
        app->console->loadMaterialFromFile(dir / "missing.sc10");
      else
        app->console->dialogs.Inform("未连接！");
    }
  });
  CloseModalBoxesLater();
  QTest::qWait(2000);
  ASSERT_TRUE(told);
  EXPECT_EQ(app->ownDialogs->OpenBoxes().size(), 1u);
  EXPECT_GT(polls, 40);
}

// A deferred menu command's file dialog has an event loop of its own, as a modal dialog
// does; the tiers keep running meanwhile.
struct ModalFileDialogs : ScriptedDialogs {
  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                      const std::string& folder) override {
    const int before = *polls;
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    pollsWhileOpen = *polls - before;
    return ScriptedDialogs::OpenFile(title, filter, folder);
  }
  int* polls = nullptr;
  int pollsWhileOpen = -1;
};

TEST(TierDialogs, AFileDialogOfAMenuCommandDoesNotStopTheTiers) {
  test::TempFolder dir;
  ModalFileDialogs dialogs;
  int polls = 0;
  dialogs.polls = &polls;
  auto app = StartConsole(QString::fromStdString(dir.path().string()), &dialogs);
  app->window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window.get()));
  app->console->scheduler.Add(Tier::k10ms, [&] { ++polls; });
  QMenuBar* bar = app->window->menuBar();
  QAction* load = app->window->MenuAction(QString::fromUtf8("读取电脑文件"));
  ASSERT_NE(load, nullptr);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(load).center());
  QTest::qWait(600);
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_GT(dialogs.pollsWhileOpen, 5);
  EXPECT_FALSE(app->console->pendingLoad.Pending());
}

}  // namespace
}  // namespace v860
