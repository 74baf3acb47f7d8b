// Timed backups of the project into dated folders, skipping copies identical to the last.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "app/clock.h"
#include "app/text.h"

namespace v860 {

// Length and two running sums of an image, each sum kept at or below 100,000.
struct BackupFingerprint {
  std::size_t length = 0;
  std::int64_t sum1 = 0;
  std::int64_t sum2 = 0;
  bool operator==(const BackupFingerprint&) const = default;
};

BackupFingerprint Fingerprint(std::span<const std::uint8_t> image);

// Ticks of the 1000 ms tier between backups for the list index 0..6 (不自动备份 .. 30分钟).
// Index 0, and any index outside the list, gives 1, which never triggers.
int BackupPeriodForIndex(int index);

// 自动备份/2022年09月07日/09点05分30秒-(KTV01).V01 under the program's folder.
std::filesystem::path BackupFolder(const std::filesystem::path& programFolder, const LocalTime& now);
std::filesystem::path BackupFile(const std::filesystem::path& programFolder, const LocalTime& now,
                                 const Text& fileNameText);

// One backup file being written, possibly on another thread.
struct BackupWrite {
  BackupFingerprint fingerprint;
  std::atomic<bool> done{false};
  bool ok = false;  // read only once done
};

struct AutoBackup {
  int period = 0;   // 0 until the setting is first read
  int counter = 0;  // ticks since the last attempt
  BackupFingerprint last;
  // Runs the writing of a backup file. Inline unless the window installs a worker thread:
  // writing and syncing 2 MB must not stall the window thread.
  std::function<void(std::function<void()> work)> runWrite;
  // The write under way, if any; its result is taken on the next tick.
  std::shared_ptr<BackupWrite> writing;

  // Only the first time in a run: the settings value as an index; not a number counts as 0.
  void ReadPeriod(std::string_view settingValue);
  void SetPeriodIndex(int index) { period = BackupPeriodForIndex(index); }
  // One tick of the 1000 ms tier; true when a backup is due.
  bool Tick();
};

}  // namespace v860
