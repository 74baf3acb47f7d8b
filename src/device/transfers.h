// The console's three transfers with a controller (download, upload, firmware upgrade) and
// the rules between them: an upgrade and an upload run one at a time, a download waits for
// either to end (it would clear the link under them), the names a refusal or the exit
// question gives the one that runs, and the download options kept in set.ini.
#pragma once

#include <array>
#include <string>

#include "device/download.h"
#include "device/upgrade.h"
#include "device/upload.h"

namespace v860 {

enum class DownloadOption { kCompress, kRestartAfter, kVerify };
inline constexpr std::array<DownloadOption, 3> kDownloadOptions = {
    DownloadOption::kCompress, DownloadOption::kRestartAfter, DownloadOption::kVerify};
// The option's key in set.ini, which is also its caption.
const char* DownloadOptionKey(DownloadOption option);

enum class TransferKind { kNone, kDownload, kUpgrade, kUpload };

class DeviceTransfers {
 public:
  explicit DeviceTransfers(Console& console);

  Download download;
  Upgrade upgrade;
  Upload upload;

  // The stored options onto the download; a value that is neither "1" nor "0" leaves its
  // option as it is.
  void LoadOptions();
  bool Option(DownloadOption option) const;
  // The option for the next download, stored; false when set.ini could not be written.
  bool SetOption(DownloadOption option, bool on);

  // What runs; a download counts from the moment the console handed it over.
  TransferKind UnderWay() const;
  // "正在下载到设备", ...; empty when nothing runs.
  std::string UnderWayText() const;
  // What an exit would cut off, the exit question's first line; empty when nothing runs.
  std::string ExitWarning() const;
  // An upgrade or an upload runs: neither starts again, and a download waits, still
  // pending, until it has ended.
  bool MaintenanceRunning() const { return upgrade.Running() || upload.Running(); }

  // 升级程序: the file dialog, then the exchange; nothing while an upgrade or upload runs.
  void PickFirmware();
  // 上传参数: false, nothing started, while an upgrade or upload runs or when the user keeps
  // unsaved work (the controller's image replaces the project). `clearInfo` runs just before
  // the upload starts.
  bool StartUpload(const std::function<void()>& clearInfo);

 private:
  Console& console_;
};

}  // namespace v860
