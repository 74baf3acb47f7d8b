// The DMX512 demo window and the test window inside the running console.
#include "device/ui/demo_windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "support/console_ticks.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

struct DemoRig {
  DemoRig() {
    app = test::StartTicked(dir.path(), dialogs);
    host = FindLiveHost(*app);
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
  test::TempFolder dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<ConsoleApp> app;
  LiveHost* host = nullptr;
};

TEST(DemoWindows, DemoShowsTicksAndStopReturns) {
  DemoRig rig;
  ASSERT_NE(rig.host, nullptr);
  Form演示DMX512& w = *rig.host->demoWindow;
  int returned = 0;
  w.onReturn = [&] { ++returned; };
  w.Fun_切换到当前窗体();
  EXPECT_EQ(rig.app->window->LastShown(), &w);
  EXPECT_EQ(rig.app->console->activeEditor, ActiveEditor::kDmxDemo);
  rig.host->demo.发送演示();
  EXPECT_EQ(w.Text第几步->text(), Q("1/2"));
  EXPECT_EQ(w.Text时间->text(), Q("2/2"));
  EXPECT_EQ(w.Text数值->toPlainText(), Q("[1]   007---\n\n"));
  QTest::mouseClick(w.Command直接跳下一步, Qt::LeftButton);
  rig.host->demo.发送演示();
  EXPECT_EQ(w.Text第几步->text(), Q("2/2"));
  EXPECT_EQ(w.Text时间->text(), Q("1/3"));
  QTest::mouseClick(w.Command停止, Qt::LeftButton);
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
  c.link.ClearLink();
  entry->trigger();
  Form测试& w = *rig.host->testWindow;
  EXPECT_EQ(rig.app->window->LastShown(), &w);
  EXPECT_FALSE(w.isHidden());
  EXPECT_EQ(c.link.Queue().back(), "F1");
  // Not hex: the console's own message box says so, and nothing is sent.
  const std::size_t queued = c.link.Queue().size();
  QTest::keyClicks(w.Text发送, "0x");
  QTest::mouseClick(w.Command发送, Qt::LeftButton);
  EXPECT_EQ(rig.dialogs.informed, std::vector<std::string>{"发送的数据不是十六进制数！"});
  EXPECT_EQ(c.link.Queue().size(), queued);
  QTest::keyClick(w.Text发送, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w.Text发送, "01 02");
  QTest::mouseClick(w.Command发送, Qt::LeftButton);
  EXPECT_EQ(c.link.Queue().back(), "510102");
  Reply r;
  r.code = 0x53;
  r.data = {0x00, 0x02};
  c.link.TakeReceived(Bytes{0xAA, 0x55, 0xAA, 0x55, 0xA5, 0x00, 0x07, 0x53, 0x00, 0x02, 0x00, 0x5C});
  EXPECT_EQ(w.Text显示->toPlainText(), Q("0002\n"));
  QTest::mouseClick(w.Command退出, Qt::LeftButton);
  EXPECT_TRUE(w.isHidden());
  const auto& q = c.link.Queue();
  ASSERT_GE(q.size(), 2u);
  EXPECT_EQ(q[q.size() - 1], "CC");
  EXPECT_EQ(q[q.size() - 2], "CC");
  entry->trigger();  // opens again though it was the last shown window
  EXPECT_FALSE(w.isHidden());
}

TEST(DemoWindows, WindowSwitchReleasesTheConsoleRelay) {
  DemoRig rig;
  Console& c = *rig.app->console;
  rig.host->live.SetRelayBox(true);
  c.link.ClearLink();
  rig.host->demoWindow->Fun_切换到当前窗体();
  EXPECT_FALSE(rig.host->live.RelayBox());
  EXPECT_EQ(c.link.Queue().back(), "70");
}

}  // namespace
}  // namespace v860
