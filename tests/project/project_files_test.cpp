#include "project/project_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "app/key_value.h"
#include "project/image_reader.h"
#include "project/sample_project.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

namespace fs = std::filesystem;

struct Rig {
  Rig() : console(clock, dialogs, dir.path()) { console.StartUp(); }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  std::string Bytes(const std::string& name) const { return dir.Read(name); }

  test::TempFolder dir;
  FakeClock clock;
  ScriptedDialogs dialogs;
  Console console;
};

std::string AsString(const v860::Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(ProjectFiles, SaveWritesTheImageAndNamesTheProject) {
  Rig rig;
  rig.console.project = *test::VariedProject();
  rig.dialogs.files = {rig.Path("KTV01.V01")};
  EXPECT_EQ(SaveProject(rig.console), FileOutcome::kDone);
  EXPECT_EQ(rig.console.project.identity.fileNameText, u"-(KTV01)");
  EXPECT_EQ(rig.dialogs.informed, std::vector<std::string>{"保存完成!!!"});
  ASSERT_EQ(rig.dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(rig.dialogs.fileRequests[0].title, "保存文件(Save)");
  EXPECT_EQ(rig.dialogs.fileRequests[0].filter, "文件 (*.V01)");
  EXPECT_EQ(rig.dialogs.fileRequests[0].folder, rig.dir.path().string());

  Project copy = rig.console.project;
  const WriteResult again = WriteImage(copy, StampFor(rig.console));
  EXPECT_EQ(rig.Bytes("KTV01.V01"), AsString(again.image));
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(rig.dir.path())) files += e.path().extension() != ".ini";
  EXPECT_EQ(files, 1);
}

TEST(ProjectFiles, DialogPathRules) {
  struct Case {
    std::string chosen, written;
    Text fileNameText;
  };
  const Case cases[] = {
      {"a.v01", "a.v01.V01", u"-(a.v01)"},
      {"b.V01  ", "b.V01", u"-(b)"},
      {std::string("c.V01\0", 6), "c.V01", u"-(c)"},
      {"一二三四五六七八九十abcdefghijklm.V01", "一二三四五六七八九十abcdefghijklm.V01",
       u"-(一二三四五六七八九十abcdefghij)"},
      {"09点05分30秒-(KTV01).V01", "09点05分30秒-(KTV01).V01", u""},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.dialogs.files = {rig.Path(c.chosen)};
    EXPECT_EQ(SaveProject(rig.console), FileOutcome::kDone) << c.chosen;
    EXPECT_TRUE(fs::exists(rig.dir / c.written)) << c.chosen;
    EXPECT_EQ(rig.console.project.identity.fileNameText, c.fileNameText) << c.chosen;
  }
  EXPECT_EQ(FileNameText("C:\\rooms\\KTV01.V01"), u"-(KTV01)");
}

TEST(ProjectFiles, SaveThatCannotHappenWritesNothing) {
  Rig rig;
  // Cancelled.
  EXPECT_EQ(SaveProject(rig.console), FileOutcome::kCancelled);
  // The image cannot be built: no file and no message.
  rig.console.project.scenes[1].micEffect = 300;
  rig.dialogs.files = {rig.Path("bad.V01")};
  EXPECT_EQ(SaveProject(rig.console), FileOutcome::kFailed);
  EXPECT_FALSE(fs::exists(rig.dir / "bad.V01"));
  EXPECT_TRUE(rig.dialogs.informed.empty());
  // The disk refuses: said so, never "saved".
  rig.console.project.scenes[1].micEffect = 0;
  rig.dir.Write("file", "x");
  rig.dialogs.files = {rig.Path("file/inside.V01")};
  EXPECT_EQ(SaveProject(rig.console), FileOutcome::kFailed);
  ASSERT_EQ(rig.dialogs.informed.size(), 1u);
  EXPECT_NE(rig.dialogs.informed[0], kSavedMessage);
}

TEST(ProjectFiles, LoadFillsTheProjectAndNamesIt) {
  Rig rig;
  auto source = test::VariedProject();
  const WriteResult image = WriteImage(*source, StampFor(rig.console));
  rig.dir.Write("room.V01", AsString(image.image));
  rig.dialogs.files = {rig.Path("room.V01")};
  EXPECT_EQ(LoadProject(rig.console), FileOutcome::kDone);
  EXPECT_TRUE(rig.dialogs.informed.empty());
  EXPECT_EQ(rig.dialogs.fileRequests.at(0).title, "打开文件(Open)");
  EXPECT_EQ(rig.console.project.identity.fileNameText, u"-(room)");
  EXPECT_EQ(rig.console.project.MaterialAt(2, 7), source->MaterialAt(2, 7));
  EXPECT_EQ(rig.console.project.scenes[9], source->scenes[9]);

  // A file longer than the image buffer is read from its first 2,097,001 bytes.
  std::string longer = AsString(image.image);
  longer.resize(kImageCapacity + 5000, '\x7F');
  rig.dir.Write("long.V01", longer);
  v860::Bytes read;
  ASSERT_TRUE(ReadProjectFile(rig.dir / "long.V01", read));
  EXPECT_EQ(read.size(), kImageCapacity);
  rig.dialogs.files = {rig.Path("long.V01")};
  EXPECT_EQ(LoadProject(rig.console), FileOutcome::kDone);
}

TEST(ProjectFiles, RefusedFileKeepsTheProjectInMemory) {
  Rig rig;
  rig.console.project = *test::VariedProject();
  rig.console.project.identity.fileNameText = u"-(mine)";
  rig.console.project.reservedOffsets = {9, 9, 9, 9, 9, 9};
  rig.console.LoadPasswords();
  const Project before = rig.console.project;

  Project theirs;
  theirs.identity.parameterPassword = "0031";
  std::string other = AsString(WriteImage(theirs, StampFor(rig.console)).image);
  other[12] = 1;  // a reserved header offset
  rig.dir.Write("theirs.V01", other);
  rig.dir.Write("junk.V01", "not a project");
  rig.dialogs.files = {rig.Path("theirs.V01"), rig.Path("junk.V01"), rig.Path("missing.V01")};
  EXPECT_EQ(LoadProject(rig.console), FileOutcome::kRefused);
  EXPECT_EQ(LoadProject(rig.console), FileOutcome::kRefused);
  EXPECT_EQ(LoadProject(rig.console), FileOutcome::kFailed);
  ASSERT_EQ(rig.dialogs.informed.size(), 3u);
  EXPECT_EQ(rig.dialogs.informed[0], "参数密码不符！请查看[set.ini]文件 [参数密码] 选项");
  EXPECT_EQ(rig.dialogs.informed[1], " 文件非法！");
  EXPECT_TRUE(rig.console.project == before);
}

TEST(AutoBackupFingerprint, SumsWrapAtOneHundredThousand) {
  EXPECT_EQ(Fingerprint(v860::Bytes{1, 2, 3}), (BackupFingerprint{3, 6, 6 * 1 + 7 * 2 + 8 * 3}));
  // Weights run 1..200 and start again: 5 x (1 + ... + 200) + 5 x 1 = 100,505.
  EXPECT_EQ(Fingerprint(v860::Bytes(201, 0)), (BackupFingerprint{201, 0, 505}));
  // 393 x 255 = 100,215.
  EXPECT_EQ(Fingerprint(v860::Bytes(393, 255)).sum1, 215);
}

TEST(AutoBackupPeriod, FromTheSettingsFileOnceThenFromTheEditor) {
  struct Case {
    const char* value;
    int period;
  };
  const Case cases[] = {{"", 1},    {"x", 1},   {"0", 1},    {"1", 30},    {"2", 60}, {"3", 120},
                        {"4", 300}, {"5", 600}, {"6", 1800}, {"6 ", 1800}, {"7", 1},  {"-1", 1}};
  for (const Case& c : cases) {
    Rig rig;
    EXPECT_EQ(rig.console.autoBackup.period, 0);
    rig.console.SetSetting(kBackupPeriodKey, c.value);
    ReadBackupPeriod(rig.console);
    EXPECT_EQ(rig.console.autoBackup.period, c.period) << c.value;
  }
  Rig rig;
  rig.console.SetSetting(kBackupPeriodKey, "1");
  ReadBackupPeriod(rig.console);
  rig.console.SetSetting(kBackupPeriodKey, "6");
  ReadBackupPeriod(rig.console);  // known already: the file is not read again
  EXPECT_EQ(rig.console.autoBackup.period, 30);
  SetBackupPeriod(rig.console, 2);
  EXPECT_EQ(rig.console.autoBackup.period, 60);
}

// Backup files under 自动备份, as paths relative to it.
std::vector<std::string> BackupFiles(const Rig& rig) {
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path root = rig.dir / "自动备份";
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out.push_back(fs::relative(it->path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs the 1000 ms tier `ticks` times, one second apart on the fake clock.
void Ticks(Rig& rig, int ticks) {
  for (int i = 0; i < ticks; ++i) {
    rig.clock.Advance(1000);
    BackupTick(rig.console);
  }
}

TEST(AutoBackupRun, OneFilePerChangeNamedByDayAndTime) {
  Rig rig;
  rig.clock.SetLocalTime({2022, 9, 7, 9, 4, 59});
  rig.console.project.identity.fileNameText = u"-(KTV01)";
  SetBackupPeriod(rig.console, 1);  // 30 seconds: an attempt every 31 ticks
  Ticks(rig, 30);
  EXPECT_TRUE(BackupFiles(rig).empty());
  Ticks(rig, 1);
  EXPECT_EQ(BackupFiles(rig), std::vector<std::string>{"2022年09月07日/09点05分30秒-(KTV01).V01"});

  // Unchanged: no more files.
  Ticks(rig, 31 * 3);
  EXPECT_EQ(BackupFiles(rig).size(), 1u);

  // The backup holds the image as it was written.
  const std::string stored = rig.dir.Read("自动备份/2022年09月07日/09点05分30秒-(KTV01).V01");
  Project loaded;
  loaded.identity.parameterPassword = rig.console.project.identity.parameterPassword;
  EXPECT_EQ(LoadImage(loaded, v860::Bytes(stored.begin(), stored.end())), ImageVerdict::kAccepted);

  // Any change gives a new file at the next attempt.
  rig.console.project.scenes[3].micEffect = 2;
  Ticks(rig, 31);
  EXPECT_EQ(BackupFiles(rig).size(), 2u);

  // So does the hour of the date stamp, even for an unchanged project.
  rig.clock.SetLocalTime({2022, 9, 7, 9, 59, 50});
  Ticks(rig, 31);
  EXPECT_EQ(BackupFiles(rig).size(), 3u);
  EXPECT_EQ(BackupFiles(rig).back(), "2022年09月07日/10点00分21秒-(KTV01).V01");
}

// The worker builds the image from a copy taken at the tick: the window's project is not
// touched, and changes made while the copy is written wait for the next one.
TEST(AutoBackupRun, WorkerWritesTheProjectAsItStoodAtTheTick) {
  Rig rig;
  rig.console.project = std::move(*test::VariedProject());
  rig.console.project.identity.parameterPassword = "";
  rig.console.project.fixtures[1].name = u"甲";
  std::vector<std::function<void()>> queued;
  rig.console.autoBackup.runWrite = [&](std::function<void()> work) { queued.push_back(std::move(work)); };
  const Project before = rig.console.project;
  EXPECT_TRUE(MakeBackup(rig.console));
  EXPECT_TRUE(rig.console.project == before);  // not even the derived address lists
  EXPECT_FALSE(MakeBackup(rig.console));       // one at a time
  rig.console.project.fixtures[1].name = u"乙";
  ASSERT_EQ(queued.size(), 1u);
  queued[0]();
  Ticks(rig, 1);  // takes the result
  EXPECT_FALSE(rig.console.autoBackup.writing);
  const auto files = BackupFiles(rig);
  ASSERT_EQ(files.size(), 1u);
  const std::string stored = rig.dir.Read("自动备份/" + files[0]);
  Project loaded;
  ASSERT_EQ(LoadImage(loaded, v860::Bytes(stored.begin(), stored.end())), ImageVerdict::kAccepted);
  EXPECT_EQ(loaded.fixtures[1].name, u"甲");
}

TEST(AutoBackupRun, NoBackupStopsTheCounterWhichResumesWhereItStood) {
  Rig rig;
  SetBackupPeriod(rig.console, 1);
  Ticks(rig, 20);
  SetBackupPeriod(rig.console, 0);
  Ticks(rig, 500);
  EXPECT_EQ(rig.console.autoBackup.counter, 20);
  EXPECT_TRUE(BackupFiles(rig).empty());
  SetBackupPeriod(rig.console, 1);
  Ticks(rig, 10);
  EXPECT_TRUE(BackupFiles(rig).empty());
  Ticks(rig, 1);
  EXPECT_EQ(BackupFiles(rig).size(), 1u);
  // Before the period is known nothing counts.
  Rig fresh;
  Ticks(fresh, 5000);
  EXPECT_EQ(fresh.console.autoBackup.counter, 0);
}

TEST(AutoBackupRun, FailuresAreSilentAndTriedAgain) {
  Rig rig;
  rig.dir.Write("自动备份", "a file where the folder belongs");
  SetBackupPeriod(rig.console, 1);
  Ticks(rig, 31);
  EXPECT_TRUE(rig.dialogs.informed.empty());
  EXPECT_EQ(rig.console.autoBackup.last, BackupFingerprint{});
  // An image that cannot be built is skipped as well.
  fs::remove(rig.dir / "自动备份");
  rig.console.project.wallPanelToVodScene[1] = 256;
  Ticks(rig, 31);
  EXPECT_TRUE(BackupFiles(rig).empty());
  // Once the folder can be made, the unchanged project is backed up.
  rig.console.project.wallPanelToVodScene[1] = 1;
  Ticks(rig, 31);
  EXPECT_EQ(BackupFiles(rig).size(), 1u);
}

}  // namespace
}  // namespace v860

namespace v860 {
namespace {

// Ended from outside (SIGTERM, SIGHUP): unsaved work is written at once as an automatic
// backup, on the calling thread, and nothing more goes out on the link.
TEST(AutoBackupRun, TerminationWritesUnsavedWorkFirst) {
  struct NullTransport : Transport {
    void Write(const v860::Bytes&) override { ++writes; }
    int writes = 0;
  };
  for (const bool unsaved : {false, true}) {
    SCOPED_TRACE(unsaved ? "unsaved" : "saved");
    Rig rig;
    rig.clock.SetLocalTime({2022, 9, 7, 9, 4, 59});
    NullTransport wire;
    rig.console.link.SetTransport(&wire);
    rig.console.link.connected = true;
    if (unsaved) {
      auto change = rig.console.history.Change("改名", Touch::Project());
      rig.console.project.fixtures[1].name = u"甲";
    }
    ASSERT_EQ(rig.console.history.Dirty(), unsaved);
    // A worker is installed but never runs: the last write must not be left to it.
    std::vector<std::function<void()>> queued;
    rig.console.autoBackup.runWrite = [&](std::function<void()> work) { queued.push_back(std::move(work)); };
    rig.console.link.QueueCommand("90 00");
    EXPECT_TRUE(BackupBeforeTermination(rig.console));
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(BackupFiles(rig).size(), unsaved ? 1u : 0u);
    EXPECT_EQ(rig.console.link.ActiveTransport(), nullptr);
    EXPECT_FALSE(rig.console.link.connected);
    rig.console.link.Poll();
    EXPECT_EQ(wire.writes, 0);
    if (!unsaved) continue;
    const std::string stored = rig.dir.Read("自动备份/" + BackupFiles(rig)[0]);
    Project loaded;
    loaded.identity.parameterPassword = rig.console.project.identity.parameterPassword;
    ASSERT_EQ(LoadImage(loaded, v860::Bytes(stored.begin(), stored.end())), ImageVerdict::kAccepted);
    EXPECT_EQ(loaded.fixtures[1].name, u"甲");
  }
}

// A backup already being written on the worker is finished before the last one is made.
TEST(AutoBackupRun, TerminationWaitsForTheWriteUnderWay) {
  Rig rig;
  std::vector<std::function<void()>> queued;
  rig.console.autoBackup.runWrite = [&](std::function<void()> work) { queued.push_back(std::move(work)); };
  ASSERT_TRUE(MakeBackup(rig.console));
  {
    auto change = rig.console.history.Change("改名", Touch::Project());
    rig.console.project.fixtures[1].name = u"乙";
  }
  std::thread worker([&] { queued[0](); });
  EXPECT_TRUE(BackupBeforeTermination(rig.console, 60000));
  worker.join();
  EXPECT_FALSE(rig.console.autoBackup.writing);
}

}  // namespace
}  // namespace v860
