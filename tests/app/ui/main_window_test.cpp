/*
 * Tests of the console's main window, each started over its own temporary data folder with
 * scripted dialogs that record what would have been shown and answer from a list. They check the
 * caption and menus, the start hint, whether set.ini is written or left alone, that the scheduler
 * sleeps when idle, the exit question and a data folder that cannot be written. StartTicked and
 * StartConsole both take the folder and the dialogs; ConsoleRoom wraps the same setup with menu
 * and tick helpers.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

#include "app/ui/startup.h"
#include "support/console_room.h"
#include "support/console_ticks.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace v860 {
namespace {

using test::Q;

// With no set.ini in the folder the console comes up unconnected, with no message shown, and
// writes a default settings file.
TEST(MainWindow, StartsOnAnEmptyFolder) {
  test::TempFolder dir;
  ScriptedDialogs dialogs;
  auto app = test::StartTicked(dir.path(), dialogs);
  app->window->show();
  EXPECT_EQ(app->window->windowTitle(), Q("V-860 A29[未连接]"));
  EXPECT_TRUE(dialogs.informed.empty());

  // Each action is looked up by its object name; its shown text differs from the name by padding
  // spaces, so both are checked.
  const std::pair<const char*, const char*> captions[] = {
      {"设备", "    设备    "},
      {"串口连接", " 串口连接 "},
      {"Wifi连接", " Wifi连接 "},
      {"TCP/IP连接", " TCP/IP连接 "},
      {"重启设备", " 重启设备 "},
      {"全局设置", " 全局设置 "},
      {"场景", "    场景    "},
      {"灯具", "    灯具    "},
      {"下载到设备", "  下载到设备  "},
      {"读取电脑文件", " 读取电脑文件 "},
      {"保存到电脑", " 保存到电脑 "},
      {"测试升级", "测试升级 "},
      {"门牌灯", "门牌灯"},
      {"读取古老文件", " 读取古老文件"},
  };
  for (const auto& [name, caption] : captions) {
    QAction* a = app->window->MenuAction(Q(name));
    // ASSERT rather than EXPECT, because a missing action would otherwise be dereferenced on the
    // next line.
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->text(), Q(caption)) << name;
  }
  // The top level of the menu bar, in order.
  QStringList top;
  for (QAction* a : app->window->menuBar()->actions()) top << a->objectName();
  // 编辑 closes the bar even though its caption is not among those checked above.
  EXPECT_EQ(top, (QStringList{Q("设备"), Q("全局设置"), Q("场景"), Q("灯具"), Q("下载到设备"), Q("读取电脑文件"),
                              Q("保存到电脑"), Q("测试升级"), Q("门牌灯"), Q("读取古老文件"), Q("编辑")}));

  // The default file is compared byte for byte, CRLF line ends included.
  EXPECT_EQ(dir.Read("set.ini"),
            "版本=20161111\r\n串口=1\r\n波特率=115200\r\nIP=192.168.1.219\r\n端口=3219\r\n参数密码=枫\r\n");
  // The password in set.ini becomes four hex digits per character, here the code of 枫.
  EXPECT_EQ(app->console->project.identity.parameterPassword, "67AB");
}

// The empty client area says where to begin, until the first window is shown.
TEST(MainWindow, StartHintUntilTheFirstWindowIsShown) {
  test::TempFolder dir;
  ScriptedDialogs dialogs;
  auto app = StartConsole(QString::fromStdString(dir.path().string()), &dialogs);
  app->window->show();
  auto* hint = app->window->findChild<QLabel*>(Q("Label开始提示"));
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  for (const char* word : {"设备", "灯具", "读取电脑文件"}) EXPECT_TRUE(hint->text().contains(Q(word))) << word;
  // The hint fills the whole client area.
  EXPECT_EQ(hint->size(), app->window->ClientArea()->size());
  // Opening the fixtures window through its menu action is enough to hide the hint.
  app->window->MenuAction(Q("灯具"))->trigger();
  EXPECT_FALSE(hint->isVisible());
}

// A set.ini whose 版本 value matches the default is not rewritten, though its keys are out of order
// and most are missing.
TEST(MainWindow, UpToDateSettingsFileIsLeftUntouched) {
  test::TempFolder dir;
  const std::string content = "端口=9\r\n版本=20161111\r\n参数密码=abc\r\n";
  dir.Write("set.ini", content);
  ScriptedDialogs dialogs;
  auto app = test::StartTicked(dir.path(), dialogs);
  EXPECT_EQ(dir.Read("set.ini"), content);
  // Same encoding as the default password: "abc" gives 0061, 0062 and 0063.
  EXPECT_EQ(app->console->project.identity.parameterPassword, "006100620063");
}

// Connected to nothing, with no window running a pass, the console does not wake at all;
// work arriving (a queued command) sets the timer, and it is served at the poll's pace.
TEST(MainWindow, IdleConsoleSleepsUntilWorkArrives) {
  test::TempFolder dir;
  ScriptedDialogs dialogs;
  auto app = StartConsole(QString::fromStdString(dir.path().string()), &dialogs);
  app->window->show();
  Console& console = *app->console;
  int polls = 0;
  // The due function never asks for a wake-up, so the poll count shows only whether something else
  // woke the timer.
  console.scheduler.Add(
      Tier::k10ms, [&] { ++polls; }, [] { return kDueNever; });
  // A predicate that is never true turns WaitFor into a plain wait of the given milliseconds.
  test::WaitFor([] { return false; }, 300);  // start-up settles

  EXPECT_EQ(console.scheduler.NextDueMs(), kDueNever);
  polls = 0;
  test::WaitFor([] { return false; }, 500);
  EXPECT_EQ(polls, 0);

  console.link.QueueCommand("90 00");
  console.link.QueueCommand("91 00");
  EXPECT_TRUE(test::WaitFor([&] { return console.link.Queue().empty(); }, 2000));
  // At most one queued frame leaves per poll, so two commands need at least two polls.
  EXPECT_GE(polls, 2);  // one command per poll
  EXPECT_EQ(console.link.framesSent, 2u);
  // Once the queue drains, the last poll is allowed to finish before the count is reset; after
  // that the console goes back to sleep and no poll runs for 300 ms.
  test::WaitFor([] { return false; }, 50);
  polls = 0;
  test::WaitFor([] { return false; }, 300);
  EXPECT_EQ(polls, 0);
}

// Choosing the download twice without a link gives a single 未连接！ box and leaves nothing pending to
// run once a link appears.
TEST(MainWindow, DownloadWithoutLinkSaysNotConnectedOnce) {
  test::ConsoleRoom room(test::RoomOptions{});
  room.ChooseMenu("下载到设备");
  room.ChooseMenu("下载到设备");
  room.Tick(60);
  EXPECT_EQ(room.dialogs.informed, std::vector<std::string>{"未连接！"});
  EXPECT_FALSE(room.console().pendingDownload.Pending());
}

TEST(MainWindow, ExitAsksAndNoKeepsRunning) {
  test::TempFolder dir;
  ScriptedDialogs dialogs;
  // Answers are used in order: No to the first close, Yes to the second.
  dialogs.answers = {false, true};
  auto app = test::StartTicked(dir.path(), dialogs);
  app->window->show();
  app->window->close();
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"要关闭程序吗？"});
  EXPECT_TRUE(app->window->isVisible());

  app->window->close();  // Yes: restart queued, window hidden, program ends 644 ms later
  EXPECT_FALSE(app->window->isVisible());
  // The queue is read right after the close, before anything has been sent.
  EXPECT_EQ(app->console->link.Queue().size(), 2u);
}

// With a file where the data folder should be, settings cannot be saved; that is told once, and
// the window still comes up with its usual caption.
TEST(MainWindow, UnwritableFolderIsReportedOnceAndConsoleRuns) {
  test::TempFolder dir;
  // A folder nobody can write into, not even root: one that is really a file.
  dir.Write("not-a-folder", "x");
  ScriptedDialogs dialogs;
  auto app = test::StartTicked(dir / "not-a-folder", dialogs);
  EXPECT_EQ(dialogs.informed.size(), 1u);
  EXPECT_EQ(app->window->windowTitle(), Q("V-860 A29[未连接]"));
}

}  // namespace
}  // namespace v860
