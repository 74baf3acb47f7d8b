#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QTest>

#include "app/ui/startup.h"
#include "project/auto_backup.h"
#include "project/image_reader.h"
#include "project/project_files.h"
#include "support/console_room.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

using test::Q;

struct Rig : test::ConsoleRoom {
  // `file`: a project file named on the command line; `realSettings`: a load opens the
  // global settings window, as in the program.
  explicit Rig(const QString& file = {}, bool realSettings = false)
      : ConsoleRoom(test::RoomOptions().Size({}).ProjectFile(file)) {
    if (!realSettings) app->window->openGlobalSettings = [this] { ++settingsOpened; };
  }
  void Trigger(const char* entry) {
    ChooseMenu(entry);
    Tick(60);  // the 10 ms tier serves the command
  }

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

// 读取电脑文件 over unsaved work asks first: 取消 leaves everything as it is (no file
// dialog), 不保存 reads the file, 保存 saves (a cancelled save reads nothing).
TEST(ProjectFileMenus, UnsavedWorkIsSavedOrGivenUpKnowinglyBeforeAFileReplacesIt) {
  struct Case {
    SaveAnswer answer;
    std::vector<std::optional<std::string>> files;  // "" for a cancelled dialog
    bool saved, loaded;
  };
  const Case cases[] = {
      {SaveAnswer::kCancel, {}, false, false},
      {SaveAnswer::kDiscard, {"room.V01"}, false, true},
      {SaveAnswer::kSave, {"mine.V01", "room.V01"}, true, true},
      {SaveAnswer::kSave, {std::nullopt}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    Rig rig;
    rig.console().project.fixtures[4].name = u"顶灯";
    rig.dialogs.files = {(rig.dir / "room.V01").string()};
    ASSERT_EQ(SaveProject(rig.console()), FileOutcome::kDone);
    {
      auto change = rig.console().history.Change("改名", Touch::Fixture(4));
      rig.console().project.fixtures[4].name = u"改过";
    }
    ASSERT_TRUE(rig.console().history.Dirty());
    rig.dialogs.informed.clear();
    rig.dialogs.fileRequests.clear();
    rig.dialogs.saveAnswers = {c.answer};
    rig.dialogs.files.clear();
    for (const auto& f : c.files) rig.dialogs.files.push_back(f ? std::optional((rig.dir / *f).string()) : f);
    rig.console().project.identity.oldFormatRead = true;  // 读取古老文件's request lasts one load
    rig.Trigger("读取电脑文件");
    EXPECT_EQ(rig.dialogs.askedSave, std::vector<std::string>{kReplaceUnsavedQuestion});
    EXPECT_EQ(rig.dialogs.fileRequests.size(), c.files.size());
    EXPECT_EQ(std::filesystem::exists(rig.dir / "mine.V01"), c.saved);
    EXPECT_EQ(rig.console().project.fixtures[4].name, c.loaded ? u"顶灯" : u"改过");
    EXPECT_FALSE(rig.console().project.identity.oldFormatRead);
  }
  // Saved work is not asked about.
  Rig rig;
  rig.dialogs.files = {std::nullopt};
  rig.Trigger("读取电脑文件");
  EXPECT_TRUE(rig.dialogs.askedSave.empty());
}

// A project whose stored data the windows could be tempted to tidy: descriptions beyond the
// channel count, a program step without a run time.
Project TemptingProject() {
  Project p;
  for (int f : {1, 3}) {
    Fixture& fx = p.fixtures[f];
    fx.name = f == 1 ? u"帕灯" : u"摇头";
    fx.channelCount = 8;
    fx.unitCount = 2;
    fx.unitAddress[1] = 1 + 20 * f;
    fx.unitAddress[2] = 9 + 20 * f;
    for (int c = 1; c <= kChannels; ++c) fx.channelDescription[c] = u"通道" + Utf16(std::to_string(c));
    Material& m = p.MaterialAt(f, 1);
    m.name = u"跑马";
    m.stepCount = 2;
    m.SetStepTime(1, 20);
    m.SetStepTime(2, 30);
  }
  p.programs[1].stepCount = 2;
  p.programs[1].SetStepMaterialSlot(1, 1, 1, 1);
  p.programs[1].SetRunTime(2, 40);
  p.scenes[1].noBassPrograms[1] = 1;
  return p;
}

// Loading a project stores nothing, whatever windows were shown before it: saved at once, the
// project is the file that was read, byte for byte, and the console has nothing unsaved.
TEST(ProjectFileMenus, ALoadedProjectSavesBackByteForByteWhateverWindowsWereShown) {
  const LocalTime when{2023, 3, 4, 5, 6, 7};
  const std::vector<std::vector<const char*>> cases = {
      {"灯具"}, {"灯具", "门牌灯"}, {"素材"}, {"素材", "场景"},     {"场景"},      {"程序"},
      {"程序", "门牌灯"}, {"全局设置"}, {"门牌灯"}, {"测试升级"}, {"灯具", "素材", "程序", "全局设置"},
  };
  for (const auto& windows : cases) {
    std::string trace;
    for (const char* w : windows) trace += std::string(w) + " ";
    SCOPED_TRACE(trace);
    Rig rig({}, true);
    rig.app->window->resize(1366, 768);
    rig.app->window->show();
    // The windows see the project of the file before they see the file.
    Project file = TemptingProject();
    file.identity = rig.console().project.identity;
    file.identity.fileNameText = u"-(room)";
    const WriteResult written = WriteImage(file, ImageStamp{Utf16(rig.console().programFolder.string()), when});
    ASSERT_TRUE(written.ok());
    const std::string original(written.image.begin(), written.image.end());
    rig.dir.Write("room.V01", original);
    rig.console().project = file;
    rig.console().selection.fixture = 1;
    rig.console().selection.material = 1;

    for (const char* w : windows) {
      const std::string name = w;
      if (name == "素材") {
        rig.Trigger("灯具");
        test::ClickButton(rig.app->window.get(), "Command编辑素材");
      } else if (name == "程序") {
        rig.Trigger("场景");
        test::RightClick(test::Find<QWidget>(rig.app->window.get(), test::Name("Command程序", 1)));
      } else {
        rig.Trigger(w);
      }
      test::TickFor(*rig.app, 300);
    }
    rig.dialogs.files = {(rig.dir / "room.V01").string()};
    rig.Trigger("读取电脑文件");
    test::TickFor(*rig.app, 500);
    EXPECT_FALSE(rig.console().history.Dirty());
    // The stamp is to the second: the save must not cross one.
    while (test::ClockOf(*rig.app).now % 1000 >= 500) test::TickOnce(*rig.app);
    test::ClockOf(*rig.app).SetLocalTime(when);
    rig.dialogs.files = {(rig.dir / "room.V01").string()};
    rig.Trigger("保存到电脑");
    const std::string saved = rig.dir.Read("room.V01");
    ASSERT_EQ(saved.size(), original.size());
    EXPECT_TRUE(saved == original);
  }
}

TEST(ProjectFileMenus, OldFileEntryReadsTheOldLayoutAndRefusalsStillOpenSettings) {
  Rig rig;
  rig.dir.Write("junk.V01", "junk");
  rig.dialogs.files = {(rig.dir / "junk.V01").string()};
  rig.Trigger("读取古老文件");
  EXPECT_FALSE(rig.console().project.identity.oldFormatRead);  // asked for that one file only
  EXPECT_EQ(rig.dialogs.informed, std::vector<std::string>{" 文件非法！"});
  EXPECT_EQ(rig.settingsOpened, 1);
  // Cancelling the dialog does nothing at all.
  rig.Trigger("读取古老文件");
  EXPECT_EQ(rig.settingsOpened, 1);
}

// A project file or an automatic backup cut short: refused with the reason, and the project
// is exactly what it was before.
TEST(ProjectFileMenus, CutFilesAreRefusedAndTheProjectStays) {
  Rig rig;
  rig.console().project.fixtures[4].name = u"顶灯";
  rig.console().project.MaterialAt(4, 1).name = u"闪";
  const WriteResult written = WriteImage(rig.console().project, StampFor(rig.console()));
  ASSERT_TRUE(written.ok());
  const std::string whole(written.image.begin(), written.image.end());
  const std::filesystem::path backup =
      BackupFile(rig.console().programFolder, {2022, 9, 7, 9, 5, 30}, rig.console().project.identity.fileNameText);
  std::filesystem::create_directories(backup.parent_path());

  rig.console().project.fixtures[4].name = u"现在的";
  rig.console().project.programs[3].stepCount = 2;
  const Project before = rig.console().project;
  for (const std::filesystem::path& file : {rig.dir / "room.V01", backup}) {
    for (std::size_t length : {whole.size() / 2, whole.size() - 17}) {
      ASSERT_TRUE(WriteProjectFile(file, std::span<const std::uint8_t>(written.image).first(length)));
      rig.dialogs.informed.clear();
      rig.dialogs.files = {file.string()};
      rig.Trigger("读取电脑文件");
      EXPECT_EQ(rig.dialogs.informed, std::vector<std::string>{kCutShortMessage}) << file << " " << length;
      EXPECT_TRUE(rig.console().project == before) << file << " " << length;
    }
  }
}

// A file named on the command line (a file manager's "open with") is read once the console
// runs, as 读取电脑文件 reads it; a refused one is named with the reason and the console goes
// on with its empty project, the menu entry asking for files as before.
TEST(ProjectFileMenus, FileNamedAtStartLoadsAsTheMenuEntryLoadsIt) {
  test::TempFolder files;
  {
    Rig maker;
    maker.console().project.fixtures[4].name = u"顶灯";
    const WriteResult written = WriteImage(maker.console().project, StampFor(maker.console()));
    ASSERT_TRUE(written.ok());
    files.Write("room.V01", std::string(written.image.begin(), written.image.end()));
    files.Write("junk.V01", "junk");
  }
  struct Case {
    const char* file;
    std::string message;  // the start of the one message; empty: none
  };
  const Case cases[] = {
      {"room.V01", ""},
      {"junk.V01", kNotAnImageMessage},
      {"missing.V01", "读取失败！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Rig rig(QString::fromStdString((files / c.file).string()));
    test::TickFor(*rig.app, 60);
    EXPECT_TRUE(rig.dialogs.fileRequests.empty());
    EXPECT_EQ(rig.settingsOpened, 1);
    if (c.message.empty()) {
      EXPECT_TRUE(rig.dialogs.informed.empty());
      EXPECT_EQ(rig.console().project.fixtures[4].name, u"顶灯");
      EXPECT_EQ(rig.console().project.identity.fileNameText, u"-(room)");
      EXPECT_FALSE(rig.console().history.Dirty());
    } else {
      ASSERT_EQ(rig.dialogs.informed.size(), 1u);
      EXPECT_EQ(rig.dialogs.informed[0].rfind(c.message, 0), 0u) << rig.dialogs.informed[0];
      EXPECT_TRUE(rig.console().project.fixtures[4].name.empty());
      EXPECT_TRUE(rig.console().project.identity.fileNameText.empty());
      // The console runs on: the menu entry asks for a file and reads it.
      rig.dialogs.files = {(files / "room.V01").string()};
      rig.Trigger("读取电脑文件");
      EXPECT_EQ(rig.dialogs.fileRequests.size(), 1u);
      EXPECT_EQ(rig.console().project.fixtures[4].name, u"顶灯");
    }
  }
}

// The console's arguments as Qt leaves them: options and --data-dir's folder are not files.
TEST(ProjectFileMenus, ProjectFileArgumentSkipsOptions) {
  const QString cwd = QDir::currentPath();
  struct Case {
    QStringList arguments;
    QString file;
  };
  const Case cases[] = {
      {{"v860-console"}, ""},
      {{"v860-console", "/rooms/a.V01"}, "/rooms/a.V01"},
      {{"v860-console", "a.V01"}, cwd + "/a.V01"},
      {{"v860-console", "--data-dir", "/data", "/rooms/a.V01", "/rooms/b.V01"}, "/rooms/a.V01"},
      {{"v860-console", "--data-dir=/data", "--version"}, ""},
      {{"v860-console", "--data-dir", "/data"}, ""},
      {{"v860-console", "", "--", "-a.V01"}, cwd + "/-a.V01"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProjectFileArgument(c.arguments), c.file) << c.arguments.join(' ').toStdString();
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
