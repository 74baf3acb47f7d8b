#include "device/ui/device_windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "support/console_ticks.h"
#include "support/find_widget.h"
#include "support/input.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// Answers every download step at once, as a controller on a fast link would.
class AckingWire : public Transport {
 public:
  explicit AckingWire(Link& link) : link_(link) {}
  void Write(const Bytes& frame) override {
    const std::uint8_t code = frame[7];
    codes.push_back(code);
    if (code == 0x90 || code == 0x91 || code == 0x92) pending_.push_back(code);
  }
  void AfterSend() override {
    if (hold) return;  // the controller is busy: its answers come once it is let go
    for (std::uint8_t code : pending_) {
      const Bytes reply{
          0xAA, 0x55, 0xAA, 0x55, 0xA5, 0x00, 0x06, code, 0x00, 0x00, static_cast<std::uint8_t>(6 + code)};
      link_.TakeReceived(reply);
    }
    pending_.clear();
  }
  std::vector<std::uint8_t> codes;
  bool hold = false;

 private:
  Link& link_;
  std::vector<std::uint8_t> pending_;
};

struct Rig {
  // `settings`: set.ini as the console finds it.
  explicit Rig(const char* settings = nullptr) {
    if (settings) dir.Write("set.ini", settings);
    app = test::StartTicked(dir.path(), dialogs);
    app->window->show();  // clicked as a person clicks: on a window that is there
    wire = std::make_unique<AckingWire>(app->console->link);
    download = FindOwned<DownloadWindow>(*app);
    upgrade = FindOwned<UpgradeWindow>(*app);
  }
  void Connect() {
    console().link.SetTransport(wire.get());
    console().connection.MarkConnected(LinkKind::kWifi);
  }
  void Trigger(const char* entry) {
    QAction* a = app->window->MenuAction(Q(entry));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << entry;
    a->trigger();
  }
  bool MenusVisible() const { return app->window->MenuAction(Q("测试升级"))->isVisible(); }
  Console& console() { return *app->console; }
  DeviceTransfers& transfers() { return download->model(); }
  QPushButton* DownloadButton() { return test::Find<QPushButton>(download, "Command下载"); }
  QString StepText() { return test::Find<QLabel>(download, "Label显示")->text(); }
  ProgressPicture* Progress() { return test::Find<ProgressPicture>(download, "Picture进度"); }
  QCheckBox* Option(const char* name) { return test::Find<QCheckBox>(download, name); }
  QPushButton* UpgradeButton(const char* name) { return test::Find<QPushButton>(upgrade, name); }
  QPlainTextEdit* Info() { return test::Find<QPlainTextEdit>(upgrade, "Text信息"); }

  test::TempFolder dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<ConsoleApp> app;
  DownloadWindow* download = nullptr;
  UpgradeWindow* upgrade = nullptr;
  std::unique_ptr<AckingWire> wire;
};

TEST(DownloadWindow, MenuEntryRunsTheDownloadWithMenusHidden) {
  auto rig = std::make_unique<Rig>();
  ASSERT_NE(rig->download, nullptr);
  rig->Connect();
  rig->transfers().download.buildImage = [] { return std::optional<Bytes>(Bytes(450, 0x11)); };
  rig->Trigger("下载到设备");
  ASSERT_TRUE(test::TickUntil(
      *rig->app, [&] { return rig->transfers().download.Running(); }, 2000));
  EXPECT_FALSE(rig->MenusVisible());
  EXPECT_EQ(rig->app->window->LastShown(), rig->download);
  EXPECT_TRUE(rig->DownloadButton()->isHidden());
  ASSERT_TRUE(test::TickUntil(
      *rig->app, [&] { return !rig->transfers().download.Running(); }, 5000));
  EXPECT_TRUE(rig->MenusVisible());
  EXPECT_EQ(rig->StepText(), Q("下载成功！100%"));
  EXPECT_FALSE(rig->DownloadButton()->isHidden());
  EXPECT_EQ(rig->Progress()->LastDrawn(), rig->Progress()->width());
  test::TickFor(*rig->app, 100);
  EXPECT_EQ(rig->wire->codes, (std::vector<std::uint8_t>{0x90, 0x91, 0x92, 0x92, 0x92, 0x98}));
  EXPECT_TRUE(rig->dialogs.informed.empty());
}

TEST(DownloadWindow, WaitsWhileAFirmwareUpgradeRuns) {
  auto rig = std::make_unique<Rig>();
  rig->Connect();
  rig->transfers().download.buildImage = [] { return std::optional<Bytes>(Bytes(10, 0x11)); };
  Bytes firmware(600, 1);
  ASSERT_TRUE(rig->transfers().upgrade.Start(firmware, 600));
  rig->Trigger("下载到设备");
  test::TickFor(*rig->app, 200);
  EXPECT_FALSE(rig->transfers().download.Running());
  EXPECT_TRUE(rig->console().pendingDownload.Pending());
  // No C8 answer from this wire: the upgrade gives up after 3 s, then the download runs.
  ASSERT_TRUE(test::TickUntil(
      *rig->app, [&] { return rig->transfers().download.Running(); }, 5000));
  EXPECT_FALSE(rig->transfers().upgrade.Running());
}

// While a download, an upload or a firmware upgrade runs, nothing replaces or edits the
// project under it: the download's window stays in view with every menu hidden, and a load or
// an undo asked for meanwhile is refused with the transfer's name.
TEST(Transfers, NothingReplacesOrEditsTheProjectWhileOneRuns) {
  enum class Kind { kDownload, kUpload, kUpgrade };
  struct Case {
    Kind kind;
    const char* refusal;
  };
  for (const Case& c : {Case{Kind::kDownload, "正在下载到设备，请等它完成后再修改工程。"},
                        Case{Kind::kUpload, "正在从设备上传参数，请等它完成后再修改工程。"},
                        Case{Kind::kUpgrade, "正在升级设备程序，请等它完成后再修改工程。"}}) {
    SCOPED_TRACE(c.refusal);
    auto rig = std::make_unique<Rig>();
    rig->Connect();
    rig->dir.Write("other.V01", "whatever");
    {
      auto change = rig->console().history.Change("改名", Touch::Fixture(1));
      rig->console().project.fixtures[1].name = u"改过";
    }
    rig->dialogs.saveAnswers = {SaveAnswer::kDiscard};
    const auto running = [&] {
      switch (c.kind) {
        case Kind::kDownload: return rig->transfers().download.Running();
        case Kind::kUpload: return rig->transfers().upload.Running();
        case Kind::kUpgrade: return rig->transfers().upgrade.Running();
      }
      return false;
    };
    if (c.kind == Kind::kDownload) {
      rig->wire->hold = true;  // a slow controller: the download stays under way
      rig->transfers().download.buildImage = [] { return std::optional<Bytes>(Bytes(450, 0x11)); };
      rig->Trigger("下载到设备");
    } else {
      rig->Trigger("测试升级");
      if (c.kind == Kind::kUpload)
        test::Click(rig->UpgradeButton("Command上传参数"));
      else
        ASSERT_TRUE(rig->transfers().upgrade.Start(Bytes(600, 1), 600));
    }
    ASSERT_TRUE(test::TickUntil(*rig->app, running, 2000));
    QWidget* transferWindow = rig->app->window->LastShown();

    if (c.kind == Kind::kDownload) {
      for (QAction* a : rig->app->window->menuBar()->actions())
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    } else {
      rig->dialogs.files = {(rig->dir / "other.V01").string()};
      for (const char* entry : {"读取电脑文件", "读取古老文件"}) {
        rig->dialogs.informed.clear();
        rig->Trigger(entry);
        test::TickFor(*rig->app, 60);
        EXPECT_EQ(rig->dialogs.informed, std::vector<std::string>{c.refusal}) << entry;
      }
      EXPECT_TRUE(rig->dialogs.fileRequests.empty());
      EXPECT_FALSE(rig->console().project.identity.oldFormatRead);
    }
    rig->dialogs.informed.clear();
    QTest::keyClick(rig->app->window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig->dialogs.informed, std::vector<std::string>{c.refusal});
    EXPECT_EQ(rig->console().project.fixtures[1].name, u"改过");
    EXPECT_EQ(rig->app->window->LastShown(), transferWindow);
    EXPECT_TRUE(running());
    if (c.kind == Kind::kDownload) {
      rig->wire->hold = false;
      ASSERT_TRUE(test::TickUntil(*rig->app, [&] { return !running(); }, 5000));
      EXPECT_EQ(rig->StepText(), Q("下载成功！100%"));
      for (QAction* a : rig->app->window->menuBar()->actions()) EXPECT_TRUE(a->isVisible());
    }
  }
}

TEST(DownloadWindow, NotConnectedSaysSo) {
  auto rig = std::make_unique<Rig>();
  rig->Trigger("下载到设备");
  ASSERT_TRUE(test::TickUntil(
      *rig->app, [&] { return !rig->dialogs.informed.empty(); }, 2000));
  EXPECT_EQ(rig->dialogs.informed, std::vector<std::string>{"未连接！"});
  EXPECT_TRUE(rig->MenusVisible());
}

// The options live in set.ini: the boxes show what is stored when the console starts (a value
// that is neither 1 nor 0 leaves its box off), and a click stores its option at once.
TEST(DownloadWindow, OptionBoxesShowAndStoreTheSettings) {
  auto rig = std::make_unique<Rig>("版本=20161111\r\n开启数据压缩=1\r\n下载后重启=x\r\n");
  EXPECT_TRUE(rig->Option("Check开启数据压缩")->isChecked());
  EXPECT_TRUE(rig->transfers().download.compress);
  EXPECT_FALSE(rig->Option("Check下载后重启")->isChecked());
  EXPECT_FALSE(rig->Option("Check下载后校验")->isChecked());
  EXPECT_EQ(rig->Option("Check下载后校验")->text(), Q("下载后校验"));

  struct Case {
    const char* box;
    const char* key;
    bool Download::*flag;
  };
  for (const Case& c : {Case{"Check开启数据压缩", "开启数据压缩", &Download::compress},
                        Case{"Check下载后重启", "下载后重启", &Download::restartAfter},
                        Case{"Check下载后校验", "下载后校验", &Download::verify}}) {
    SCOPED_TRACE(c.key);
    for (int click = 0; click < 2; ++click) {
      test::ClickCheckIndicator(rig->Option(c.box));
      const bool on = rig->Option(c.box)->isChecked();
      EXPECT_EQ(rig->console().Setting(c.key), on ? "1" : "0");
      EXPECT_EQ(rig->transfers().download.*c.flag, on);
    }
  }
}

TEST(UpgradeWindow, EntryHistoryAndKeyPanel) {
  auto rig = std::make_unique<Rig>();
  ASSERT_NE(rig->upgrade, nullptr);
  rig->Info()->setPlainText(Q("old"));
  rig->console().activeEditor = ActiveEditor::kProgram;
  rig->Trigger("测试升级");
  EXPECT_EQ(rig->app->window->LastShown(), rig->upgrade);
  EXPECT_EQ(rig->console().activeEditor, ActiveEditor::kNone);
  EXPECT_TRUE(rig->Info()->toPlainText().isEmpty());

  test::Click(rig->UpgradeButton("Command软件更新说明"));
  EXPECT_TRUE(rig->Info()->toPlainText().startsWith(Q(" \n>>>>>>>>>>>>>>>> 软件版本更新说明")));

  auto* shake = test::Find<QPushButton>(rig->upgrade, Q("Command场景(35)"));
  ASSERT_NE(shake, nullptr);
  EXPECT_EQ(shake->text(), Q("摇麦"));
  rig->console().link.connected = true;
  test::Click(shake);
  ASSERT_FALSE(rig->console().link.Queue().empty());
  EXPECT_EQ(rig->console().link.Queue().back(), "F0F4");

  // The wall-panel keys carry the scene captions of the global settings editor.
  auto* first = test::Find<QPushButton>(rig->upgrade, Q("Command场景(1)"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(), Q("[1]动感"));
  EXPECT_EQ(test::Find<QPushButton>(rig->upgrade, Q("Command场景(4)"))->text(), Q("[4]抒情"));
}

// Keys 1..13 carry the wall-panel captions the global settings show, read from the scene
// remarks file; opening the window writes neither that file nor set.ini.
TEST(UpgradeWindow, WallPanelKeysShowTheRemarksAndOpeningWritesNothing) {
  struct Case {
    const char* remarks;  // null: no remarks file
    std::vector<std::pair<int, const char*>> captions;
  };
  const std::vector<Case> cases = {
      {nullptr, {{1, "[1]动感"}, {4, "[4]抒情"}, {5, "[5]"}, {13, "[13]"}}},
      {"墙板场景01=派对\r\n墙板场景02=慢摇\r\n墙板场景03=生日\r\n墙板场景13=清场\r\n",
       {{1, "[1]派对"}, {3, "[3]生日"}, {4, "[4]"}, {13, "[13]清场"}}},
      // Fewer than four keys named: the first four take the default names, the others keep theirs.
      {"墙板场景07=迪斯科\r\n", {{1, "[1]动感"}, {4, "[4]抒情"}, {7, "[7]迪斯科"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remarks ? c.remarks : "no file");
    auto rig = std::make_unique<Rig>();
    if (c.remarks) rig->dir.Write("场景备注.txt", c.remarks);
    const std::string settings = rig->dir.Read("set.ini");
    rig->Trigger("测试升级");
    for (const auto& [key, caption] : c.captions)
      EXPECT_EQ(test::Find<QPushButton>(rig->upgrade, test::Name("Command场景", key))->text(), Q(caption)) << key;
    EXPECT_EQ(rig->dir.Read("set.ini"), settings);
    if (c.remarks)
      EXPECT_EQ(rig->dir.Read("场景备注.txt"), c.remarks);
    else
      EXPECT_FALSE(std::filesystem::exists(rig->dir / "场景备注.txt"));
  }
}

TEST(UpgradeWindow, UploadStopsAskingWhenAnotherWindowIsShown) {
  auto rig = std::make_unique<Rig>();
  rig->Trigger("测试升级");
  test::Click(rig->UpgradeButton("Command上传参数"));
  test::TickFor(*rig->app, 400);
  EXPECT_EQ(rig->transfers().upload.Status(), Upload::kStatusRunning);
  rig->app->window->ShowInMainWindow(rig->download);
  EXPECT_EQ(rig->transfers().upload.Status(), "");
}

// An upload replaces the project: unsaved work is asked about first, and 取消 starts nothing.
TEST(UpgradeWindow, UploadOverUnsavedWorkAsksFirst) {
  for (SaveAnswer answer : {SaveAnswer::kCancel, SaveAnswer::kDiscard}) {
    SCOPED_TRACE(static_cast<int>(answer));
    auto rig = std::make_unique<Rig>();
    rig->app->window->show();
    rig->Trigger("测试升级");
    {
      auto change = rig->console().history.Change("改名", Touch::Fixture(1));
      rig->console().project.fixtures[1].name = u"改过";
    }
    rig->dialogs.saveAnswers = {answer};
    QTest::mouseClick(rig->UpgradeButton("Command上传参数"), Qt::LeftButton);
    EXPECT_EQ(rig->dialogs.askedSave.size(), 1u);
    test::TickFor(*rig->app, 400);
    EXPECT_EQ(rig->transfers().upload.Running(), answer == SaveAnswer::kDiscard);
  }
}

TEST(UpgradeWindow, UpdateNotesOpenAtTheirTop) {
  auto rig = std::make_unique<Rig>();
  rig->Trigger("测试升级");
  rig->app->window->resize(1366, 700);
  test::Click(rig->UpgradeButton("Command软件更新说明"));
  test::TickFor(*rig->app, 20);
  EXPECT_GT(rig->Info()->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(rig->Info()->verticalScrollBar()->value(), 0);
}

// An exit restarts the controller. In the middle of an upload the question says so and
// stays by default: "No" lets the upload go on; "Yes" stops it, the restart the last thing sent.
TEST(UpgradeWindow, ExitQuestionDuringAnUpload) {
  for (bool quit : {true, false}) {
    SCOPED_TRACE(quit);
    auto rig = std::make_unique<Rig>();
    rig->app->window->show();
    rig->Connect();
    rig->Trigger("测试升级");
    QTest::mouseClick(rig->UpgradeButton("Command上传参数"), Qt::LeftButton);
    const auto& codes = rig->wire->codes;
    ASSERT_TRUE(test::TickUntil(
        *rig->app, [&] { return std::count(codes.begin(), codes.end(), 0xB5) == 1; }, 3000));
    ASSERT_EQ(rig->transfers().upload.Status(), Upload::kStatusRunning);
    rig->dialogs.answers = {quit};
    rig->app->window->close();
    ASSERT_EQ(rig->dialogs.asked.size(), 1u);  // one question
    EXPECT_NE(rig->dialogs.asked[0].find("正在从设备上传参数"), std::string::npos);
    EXPECT_EQ(rig->transfers().upload.Status(), quit ? "" : Upload::kStatusRunning);
    // The length arrives after the question: a block is asked for only if the console stays.
    rig->console().link.TakeReceivedHex("AA55AA55A5 000D B5 000001F4000001F4 02AC");
    test::TickFor(*rig->app, 100);
    std::vector<std::uint8_t> afterB5(std::find(rig->wire->codes.begin(), rig->wire->codes.end(), 0xB5),
                                      rig->wire->codes.end());
    EXPECT_EQ(std::count(afterB5.begin(), afterB5.end(), 0xB6), quit ? 0 : 1);
    const auto restarts = [&] { return std::count(rig->wire->codes.begin(), rig->wire->codes.end(), 0xF4); };
    if (quit) {
      EXPECT_TRUE(test::TickUntil(*rig->app, [&] { return restarts() == 2; }, 1000));
    }
    EXPECT_EQ(restarts(), quit ? 2 : 0);
    EXPECT_EQ(rig->transfers().upload.Running(), !quit);
  }
}

// Leaving during a download would leave the controller erased and half written: the
// question says so, No is its default, and after No the download runs to its end with no
// restart in between.
TEST(DownloadWindow, ExitDuringADownloadSaysSoAndStays) {
  auto rig = std::make_unique<Rig>();
  rig->app->window->show();
  rig->Connect();
  rig->transfers().download.buildImage = [] { return std::optional<Bytes>(Bytes(450, 0x11)); };
  rig->wire->hold = true;
  rig->Trigger("下载到设备");
  ASSERT_TRUE(test::TickUntil(*rig->app, [&] { return !rig->wire->codes.empty(); }, 3000));  // 90 00 has left
  ASSERT_TRUE(rig->transfers().download.Running());

  rig->app->window->close();  // answered No
  ASSERT_EQ(rig->dialogs.asked.size(), 1u);
  EXPECT_EQ(rig->dialogs.asked[0], "正在下载到设备，现在关闭程序会使设备中的参数不完整。\n要关闭程序吗？");
  EXPECT_TRUE(rig->app->window->isVisible());
  EXPECT_TRUE(rig->transfers().download.Running());

  rig->wire->hold = false;
  rig->wire->AfterSend();  // the answer held back
  ASSERT_TRUE(test::TickUntil(*rig->app, [&] { return !rig->transfers().download.Running(); }, 5000));
  EXPECT_EQ(rig->StepText(), Q("下载成功！100%"));
  test::TickFor(*rig->app, 100);
  EXPECT_EQ(rig->wire->codes, (std::vector<std::uint8_t>{0x90, 0x91, 0x92, 0x92, 0x92, 0x98}));

  // With the download over, the question is the usual one again.
  rig->dialogs.answers = {false};
  rig->app->window->close();
  EXPECT_EQ(rig->dialogs.asked.back(), "要关闭程序吗？");
}

// The message box itself: No is its default button, so Enter does not cut the download off.
TEST(DownloadWindow, ExitQuestionBoxDefaultsToStaying) {
  test::TempFolder dir;
  auto app = StartConsole(QString::fromStdString(dir.path().string()));
  app->window->show();
  AckingWire wire(app->console->link);
  wire.hold = true;
  app->console->link.SetTransport(&wire);
  app->console->connection.MarkConnected(LinkKind::kWifi);
  app->window->MenuAction(Q("下载到设备"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !wire.codes.empty(); }, 3000));

  QString text;
  bool noIsDefault = false;
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    text = box->text();
    noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
    QTest::keyClick(box, Qt::Key_Return);
  });
  app->window->close();
  EXPECT_TRUE(text.startsWith(Q("正在下载到设备"))) << text.toStdString();
  EXPECT_TRUE(noIsDefault);
  EXPECT_TRUE(app->window->isVisible());
  EXPECT_EQ(std::count(wire.codes.begin(), wire.codes.end(), 0xF4), 0);
  app->console->link.SetTransport(nullptr);
}

}  // namespace
}  // namespace v860
