/*
 * Supplies what timed backups need: a fingerprint (length plus two bounded sums) compared against
 * the last one kept, the number of ticks between backups taken from a settings index, and the
 * dated folder and time-stamped file names under the program's folder.
 */
#include "project/auto_backup.h"

#include <string>

#include "app/numbers.h"

namespace v860 {

namespace {

std::string Digits(int v, int width) {
  // Negative fields become 0, and shorter numbers are padded with leading zeros; a longer number
  // is kept whole, so 7 with width 2 gives "07" and 2022 with width 2 stays "2022".
  std::string s = std::to_string(v < 0 ? 0 : v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

}  // namespace

BackupFingerprint Fingerprint(std::span<const std::uint8_t> image) {
  BackupFingerprint fp;
  fp.length = image.size();
  int weight = 1;
  for (std::uint8_t b : image) {
    fp.sum1 += b;
    if (fp.sum1 > 100000) fp.sum1 -= 100000;
    // Adding 5 makes zero bytes count, and the weight ties the sum to byte order: bytes 0 then 1
    // add 5*1 + 6*2 = 17, while 1 then 0 add 6 + 10 = 16.
    fp.sum2 += static_cast<std::int64_t>(b + 5) * weight;
    if (fp.sum2 > 100000) fp.sum2 -= 100000;
    // The weight runs 1..200 and then starts again at 1.
    weight = weight == 200 ? 1 : weight + 1;
  }
  return fp;
}

int BackupPeriodForIndex(int index) {
  static constexpr int kPeriods[] = {1, 30, 60, 120, 300, 600, 1800};
  if (index < 0 || index > 6) return 1;
  return kPeriods[index];
}

void AutoBackup::ReadPeriod(std::string_view settingValue) {
  if (period != 0) return;
  SetPeriodIndex(LeadingInteger(settingValue));
}

bool AutoBackup::Tick() {
  // Period 0 (not read yet) and period 1 (index 0 or out of range) never make a backup due.
  if (period <= 1) return false;
  ++counter;
  // With period 30, the 31st tick after a reset returns true and starts the count again.
  if (counter <= period) return false;
  counter = 0;
  return true;
}

std::filesystem::path BackupFolder(const std::filesystem::path& programFolder, const LocalTime& t) {
  const std::string day = Digits(t.year, 4) + "年" + Digits(t.month, 2) + "月" + Digits(t.day, 2) + "日";
  return programFolder / "自动备份" / day;
}

std::filesystem::path BackupFile(const std::filesystem::path& programFolder, const LocalTime& t,
                                 const Text& fileNameText) {
  const std::string name =
      Digits(t.hour, 2) + "点" + Digits(t.minute, 2) + "分" + Digits(t.second, 2) + "秒" + Utf8(fileNameText) + ".V01";
  return BackupFolder(programFolder, t) / name;
}

}  // namespace v860
