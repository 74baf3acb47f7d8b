/*
 * Maps the download options to their set.ini keys and to the download's flags, and loads and
 * stores them through the console's settings. It also decides which transfer is under way, for the
 * refusal and exit texts. UnderWay checks the download first, including one the console has left
 * kIdle for, then the upgrade, then the upload; the text table is looked up by that kind.
 * PickFirmware and StartUpload do nothing while an upgrade or upload runs.
 */
#include "device/transfers.h"

#include "project/project_files.h"

namespace v860 {

const char* DownloadOptionKey(DownloadOption option) {
  switch (option) {
    case DownloadOption::kCompress:
      return "开启数据压缩";
    case DownloadOption::kRestartAfter:
      return "下载后重启";
    case DownloadOption::kVerify:
      return "下载后校验";
  }
  return "";
}

namespace {

// Returns a reference to the download's flag, so one switch serves both reading and writing.
// kVerify, and any value the switch does not match, falls through to verify.
template <typename D>
auto& Flag(D& download, DownloadOption option) {
  switch (option) {
    case DownloadOption::kCompress:
      return download.compress;
    case DownloadOption::kRestartAfter:
      return download.restartAfter;
    case DownloadOption::kVerify:
      break;
  }
  return download.verify;
}

struct UnderWayTexts {
  TransferKind kind;
  const char* name;
  const char* consequence;
};
constexpr UnderWayTexts kUnderWayTexts[] = {
    {TransferKind::kDownload, "正在下载到设备", "现在关闭程序会使设备中的参数不完整。"},
    {TransferKind::kUpgrade, "正在升级设备程序", "现在关闭程序会使升级中断。"},
    {TransferKind::kUpload, "正在从设备上传参数", "现在关闭程序会使上传中断。"},
};

// A linear search over the three entries; kNone has no entry, so it gives nullptr and the callers
// return empty text.
const UnderWayTexts* TextsOf(TransferKind kind) {
  for (const UnderWayTexts& texts : kUnderWayTexts)
    if (texts.kind == kind) return &texts;
  return nullptr;
}

}  // namespace

DeviceTransfers::DeviceTransfers(Console& console)
    : download(console), upgrade(console), upload(console), console_(console) {}

void DeviceTransfers::LoadOptions() {
  for (DownloadOption option : kDownloadOptions) {
    const std::string value = console_.Setting(DownloadOptionKey(option));
    // Only "1" or "0" change the flag; a missing or other stored value keeps the flag's current
    // value.
    if (value == "1" || value == "0") Flag(download, option) = value == "1";
  }
}

bool DeviceTransfers::Option(DownloadOption option) const { return Flag(download, option); }

bool DeviceTransfers::SetOption(DownloadOption option, bool on) {
  Flag(download, option) = on;
  return console_.SetSetting(DownloadOptionKey(option), on ? "1" : "0");
}

TransferKind DeviceTransfers::UnderWay() const {
  // A download counts as under way once downloadState is not kIdle, even while Download::Running
  // is still false.
  if (download.Running() || console_.downloadState != DownloadState::kIdle) return TransferKind::kDownload;
  if (upgrade.Running()) return TransferKind::kUpgrade;
  if (upload.Running()) return TransferKind::kUpload;
  return TransferKind::kNone;
}

std::string DeviceTransfers::UnderWayText() const {
  const UnderWayTexts* texts = TextsOf(UnderWay());
  return texts ? texts->name : "";
}

std::string DeviceTransfers::ExitWarning() const {
  const UnderWayTexts* texts = TextsOf(UnderWay());
  return texts ? std::string(texts->name) + "，" + texts->consequence : "";
}

void DeviceTransfers::PickFirmware() {
  if (MaintenanceRunning()) return;
  upgrade.PickFile();
}

bool DeviceTransfers::StartUpload(const std::function<void()>& clearInfo) {
  if (MaintenanceRunning()) return false;
  // When SaveChangesFirst returns false, clearInfo is not called and nothing starts.
  if (!SaveChangesFirst(console_)) return false;
  if (clearInfo) clearInfo();
  upload.Start();
  return true;
}

}  // namespace v860
