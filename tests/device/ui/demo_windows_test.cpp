// The DMX512 demo window and the test window inside the running console.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "device/ui/live_output_owner.h"
#include "support/console_ticks.h"
#include "support/find_widget.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

// Converts UTF-8 literals, since the widget names and texts compared here are Chinese.
QString Q(const char* s) { return QString::fromUtf8(s); }

// Starts the console in a temporary folder with scripted dialogs and finds its live-output owner.
// It then gives fixture 1 one channel and one unit at address 1, and material (1, 1) two steps
// lasting 2 and 3.
struct DemoRig {
  DemoRig() {
    app = test::StartTicked(dir.path(), dialogs);
    // This may be null; the first test asserts against it before use.
    host = FindLiveOutput(*app);
    Console& c = *app->console;
    Fixture& f = c.project.fixtures[1];
    f.channelCount = 1;
    f.unitCount = 1;
    f.unitAddress[1] = 1;
    Material& m = c.project.MaterialAt(1, 1);
    m.stepCount = 2;
    m.SetStepTime(1, 2);
    m.SetStepTime(2, 3);
    m.SetValue(1, 1, 1, 7);
  }
  // Members are destroyed in reverse order, so app goes before dialogs and dir.
  test::TempFolder dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<ConsoleApp> app;
  LiveOutputOwner* host = nullptr;
};

TEST(DemoWindows, DemoShowsTicksAndStopReturns) {
  DemoRig rig;
  ASSERT_NE(rig.host, nullptr);
  DmxDemoWindow& w = *rig.host->demoWindow;
  int returned = 0;
  w.onReturn = [&] { ++returned; };
  w.Open();
  const auto text = [&](const char* name) { return test::Find<QLineEdit>(&w, name)->text(); };
  EXPECT_EQ(rig.app->window->LastShown(), &w);
  EXPECT_EQ(rig.app->console->activeEditor, ActiveEditor::kDmxDemo);
  // After one Advance the window shows step 1 of 2 and its time 2 of 2.
  rig.host->demo.Advance();
  EXPECT_EQ(text("Text第几步"), Q("1/2"));
  EXPECT_EQ(text("Text时间"), Q("2/2"));
  EXPECT_EQ(test::Find<QPlainTextEdit>(&w, "Text数值")->toPlainText(), Q("[1]   007---\n\n"));
  // Skipping jumps to step 2, whose time is then 1 of its 3.
  test::ClickButton(&w, "Command直接跳下一步");
  rig.host->demo.Advance();
  EXPECT_EQ(text("Text第几步"), Q("2/2"));
  EXPECT_EQ(text("Text时间"), Q("1/3"));
  // Stopping returns the console to the material editor and runs onReturn exactly once.
  test::ClickButton(&w, "Command停止");
  EXPECT_EQ(rig.app->console->activeEditor, ActiveEditor::kMaterial);
  EXPECT_EQ(returned, 1);
}

TEST(DemoWindows, TestWindowFromTheDeviceMenu) {
  DemoRig rig;
  Console& c = *rig.app->console;
  QMenu* menu = rig.app->window->menuBar()->findChild<QMenu*>(Q("设备"));
  ASSERT_NE(menu, nullptr);
  QAction* entry = nullptr;
  for (QAction* a : menu->actions())
    if (a->objectName() == Q("测试窗口")) entry = a;
  ASSERT_NE(entry, nullptr);
  // Empties the queue so that only commands sent by opening the window are seen; opening sends F1.
  c.link.ClearLink();
  entry->trigger();
  DeviceTestWindow& w = *rig.host->testWindow;
  QLineEdit* sendBox = test::Find<QLineEdit>(&w, "Text发送");
  EXPECT_EQ(rig.app->window->LastShown(), &w);
  EXPECT_FALSE(w.isHidden());
  EXPECT_EQ(c.link.Queue().back(), "F1");
  // Not hex: the console's own message box says so, and nothing is sent.
  const std::size_t queued = c.link.Queue().size();
  QTest::keyClicks(sendBox, "0x");
  test::ClickButton(&w, "Command发送");
  EXPECT_EQ(rig.dialogs.informed, std::vector<std::string>{"发送的数据不是十六进制数！"});
  EXPECT_EQ(c.link.Queue().size(), queued);
  // Ctrl+A selects the "0x" already typed, so the next text replaces it.
  QTest::keyClick(sendBox, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(sendBox, "01 02");
  test::ClickButton(&w, "Command发送");
  // The typed bytes are sent after code 51 with the spaces dropped.
  EXPECT_EQ(c.link.Queue().back(), "510102");
  Reply r;
  r.code = 0x53;
  r.data = {0x00, 0x02};
  // The last byte is the sum of the length, code and data: 0x00 + 0x07 + 0x53 + 0x00 + 0x02 =
  // 0x5C; the data 0002 is what the window displays.
  c.link.TakeReceived(Bytes{0xAA, 0x55, 0xAA, 0x55, 0xA5, 0x00, 0x07, 0x53, 0x00, 0x02, 0x00, 0x5C});
  EXPECT_EQ(test::Find<QPlainTextEdit>(&w, "Text显示")->toPlainText(), Q("0002\n"));
  test::ClickButton(&w, "Command退出");
  EXPECT_TRUE(w.isHidden());
  const auto& q = c.link.Queue();
  ASSERT_GE(q.size(), 2u);
  // Leaving the window queues CC twice, and these are the last two commands.
  EXPECT_EQ(q[q.size() - 1], "CC");
  EXPECT_EQ(q[q.size() - 2], "CC");
  entry->trigger();  // opens again though it was the last shown window
  EXPECT_FALSE(w.isHidden());
}

TEST(DemoWindows, WindowSwitchReleasesTheConsoleRelay) {
  DemoRig rig;
  Console& c = *rig.app->console;
  // With the relay box on, switching to the demo window turns it off and queues 70.
  rig.host->live.SetRelayBox(true);
  c.link.ClearLink();
  rig.host->demoWindow->Open();
  EXPECT_FALSE(rig.host->live.RelayBox());
  EXPECT_EQ(c.link.Queue().back(), "70");
}

}  // namespace
}  // namespace v860
