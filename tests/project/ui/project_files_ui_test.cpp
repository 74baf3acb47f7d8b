#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "app/ui/startup.h"
#include "project/project_files.h"
#include "support/console_ticks.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

struct Rig {
  Rig() {
    app = test::StartTicked(dir.path(), dialogs);
    app->window->openGlobalSettings = [this] { ++settingsOpened; };
  }
  void Trigger(const char* entry) {
    QAction* a = app->window->MenuAction(Q(entry));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << entry;
    a->trigger();
    test::TickFor(*app, 60);  // the 10 ms tier serves the command
  }
  Console& console() { return *app->console; }

  test::TempFolder dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<ConsoleApp> app;
  int settingsOpened = 0;
};

TEST(ProjectFileMenus, SaveThenLoadThroughTheMainWindow) {
  Rig rig;
  rig.console().project.fixtures[4].name = u"顶灯";
  rig.dialogs.files = {(rig.dir / "room").string()};
  rig.Trigger("保存到电脑");
  EXPECT_EQ(rig.dialogs.informed, std::vector<std::string>{"保存完成!!!"});
  EXPECT_FALSE(rig.dir.Read("room.V01").empty());
  EXPECT_EQ(rig.console().project.identity.fileNameText, u"-(room)");

  rig.console().project.fixtures[4].name = u"改过";
  rig.console().project.identity.oldFormatRead = true;
  rig.dialogs.files = {(rig.dir / "room.V01").string()};
  rig.Trigger("读取电脑文件");
  EXPECT_FALSE(rig.console().project.identity.oldFormatRead);
  EXPECT_EQ(rig.console().project.fixtures[4].name, u"顶灯");
  EXPECT_EQ(rig.settingsOpened, 1);
  EXPECT_FALSE(rig.console().pendingLoad.Pending());
}

TEST(ProjectFileMenus, OldFileEntryReadsTheOldLayoutAndRefusalsStillOpenSettings) {
  Rig rig;
  rig.dir.Write("junk.V01", "junk");
  rig.dialogs.files = {(rig.dir / "junk.V01").string()};
  rig.Trigger("读取古老文件");
  EXPECT_TRUE(rig.console().project.identity.oldFormatRead);
  EXPECT_EQ(rig.dialogs.informed, std::vector<std::string>{" 文件非法！"});
  EXPECT_EQ(rig.settingsOpened, 1);
  // Cancelling the dialog does nothing at all.
  rig.Trigger("读取古老文件");
  EXPECT_EQ(rig.settingsOpened, 1);
}

TEST(ProjectFileMenus, BackupRunsOnTheOneSecondTier) {
  Rig rig;
  rig.console().SetSetting(kBackupPeriodKey, "1");
  ReadBackupPeriod(rig.console());
  EXPECT_EQ(rig.console().autoBackup.period, 30);
  test::TickFor(*rig.app, 2100);
  EXPECT_GE(rig.console().autoBackup.counter, 1);
}

}  // namespace
}  // namespace v860
