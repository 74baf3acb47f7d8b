/*
 * Tests DeviceTransfers on a connected ConsoleBench. The tests cover how download options are
 * loaded from and stored to the console settings, and which transfer counts as under way along
 * with its refusal and exit texts. They also check that an upgrade or upload keeps further
 * maintenance out, and that a download the console has handed over already counts as running.
 */
#include "device/transfers.h"

#include <gtest/gtest.h>

#include <optional>

#include "device_bench.h"

namespace v860 {
namespace {

using test::ConsoleBench;

// Connects the console and gives the download a builder returning 450 bytes of 0x11, so it starts
// from a fixed image.
struct TransfersBench : ConsoleBench {
  TransfersBench() {
    Connect();
    transfers.download.buildImage = [] { return std::optional<Bytes>(Bytes(450, 0x11)); };
  }
  // Members are built before the constructor body runs, so the body above can already set this
  // member's builder.
  DeviceTransfers transfers{console};
};

// A stored "1" or "0" sets an option; anything else leaves it as it was.
TEST(DeviceTransfers, LoadOptionsTakesOnlyOneOrZero) {
  struct Case {
    const char* stored;
    bool before;
    bool after;
  };
  // "x", "" and "10" all leave the earlier value, and each case runs for every option on a fresh
  // bench.
  for (const Case& c : {Case{"1", false, true}, Case{"0", true, false}, Case{"x", true, true}, Case{"", true, true},
                        Case{"", false, false}, Case{"10", false, false}}) {
    for (DownloadOption option : kDownloadOptions) {
      SCOPED_TRACE(std::string(DownloadOptionKey(option)) + "=" + c.stored);
      TransfersBench bench;
      // SetOption also writes the setting, so the stored text is overwritten afterwards for
      // LoadOptions to read c.stored.
      bench.transfers.SetOption(option, c.before);
      bench.console.SetSetting(DownloadOptionKey(option), c.stored);
      bench.transfers.LoadOptions();
      EXPECT_EQ(bench.transfers.Option(option), c.after);
    }
  }
}

TEST(DeviceTransfers, SetOptionReachesTheDownloadAndSetIni) {
  TransfersBench bench;
  bench.transfers.SetOption(DownloadOption::kVerify, true);
  bench.transfers.SetOption(DownloadOption::kCompress, true);
  bench.transfers.SetOption(DownloadOption::kCompress, false);
  EXPECT_TRUE(bench.transfers.download.verify);
  EXPECT_FALSE(bench.transfers.download.compress);
  EXPECT_FALSE(bench.transfers.download.restartAfter);
  EXPECT_EQ(bench.console.Setting("下载后校验"), "1");
  EXPECT_EQ(bench.console.Setting("开启数据压缩"), "0");
  // An option never set leaves its setting empty rather than "0".
  EXPECT_EQ(bench.console.Setting("下载后重启"), "");
}

// Whichever runs is named by the refusals and the exit question; while an upgrade or an
// upload runs, neither starts again.
TEST(DeviceTransfers, TheRunningTransferIsNamedAndKeepsTheOthersOut) {
  struct Case {
    TransferKind kind;
    const char* name;
    const char* exitWarning;
    bool keepsMaintenanceOut;
  };
  for (const Case& c : {
           // A download does not block maintenance, while an upgrade and an upload do.
           Case{TransferKind::kDownload, "正在下载到设备", "正在下载到设备，现在关闭程序会使设备中的参数不完整。",
                false},
           Case{TransferKind::kUpgrade, "正在升级设备程序", "正在升级设备程序，现在关闭程序会使升级中断。", true},
           Case{TransferKind::kUpload, "正在从设备上传参数", "正在从设备上传参数，现在关闭程序会使上传中断。", true},
       }) {
    SCOPED_TRACE(c.name);
    TransfersBench bench;
    DeviceTransfers& t = bench.transfers;
    EXPECT_EQ(t.UnderWay(), TransferKind::kNone);
    EXPECT_EQ(t.UnderWayText(), "");
    EXPECT_EQ(t.ExitWarning(), "");
    switch (c.kind) {
      case TransferKind::kDownload:
        // The download starts only once the console reports it requested, as in the last test.
        bench.console.downloadState = DownloadState::kRequested;
        ASSERT_TRUE(t.download.Start());
        break;
      case TransferKind::kUpgrade:
        ASSERT_TRUE(t.upgrade.Start(Bytes(600, 1), 600));
        break;
      case TransferKind::kUpload:
        ASSERT_TRUE(t.StartUpload(nullptr));
        break;
      case TransferKind::kNone:
        break;
    }
    EXPECT_EQ(t.UnderWay(), c.kind);
    EXPECT_EQ(t.UnderWayText(), c.name);
    EXPECT_EQ(t.ExitWarning(), c.exitWarning);
    EXPECT_EQ(t.MaintenanceRunning(), c.keepsMaintenanceOut);

    // Only upgrade and upload go on to check the refusals.
    if (!c.keepsMaintenanceOut) continue;
    bool cleared = false;
    // A refused upload never runs its callback.
    EXPECT_FALSE(t.StartUpload([&] { cleared = true; }));
    EXPECT_FALSE(cleared);
    // Picking firmware opens no file dialog while maintenance runs.
    t.PickFirmware();
    EXPECT_TRUE(bench.dialogs.fileRequests.empty());
    EXPECT_EQ(t.UnderWay(), c.kind);
  }
}

// The console counts a download from the moment it hands it over, before the sequence runs.
TEST(DeviceTransfers, AHandedOverDownloadCountsAsRunning) {
  TransfersBench bench;
  // kRequested alone makes UnderWay report a download although the sequence itself is not yet
  // running.
  bench.console.downloadState = DownloadState::kRequested;
  EXPECT_FALSE(bench.transfers.download.Running());
  EXPECT_EQ(bench.transfers.UnderWay(), TransferKind::kDownload);
}

}  // namespace
}  // namespace v860
