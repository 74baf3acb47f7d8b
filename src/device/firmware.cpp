/*
 * Checks firmware files, builds the text of the upgrade commands and decodes the data that the
 * read-back receives. CheckFirmware records the length before it refuses anything, so a file that
 * is too large still reports its size. The command builders turn lengths, checksums and bytes into
 * hex text.
 */
#include "device/firmware.h"

#include <algorithm>

#include "device/transfer_text.h"

namespace v860 {

std::string_view FirmwareMarker(int controllerVariant) {
  return controllerVariant == 9 ? kFirmwareMarkerVariant9 : kFirmwareMarker;
}

FirmwareCheck CheckFirmware(std::span<const std::uint8_t> file, int controllerVariant, std::size_t maxLength) {
  FirmwareCheck check;
  check.length = file.size();
  // An empty file keeps the default result kEmpty and checksum 0.
  if (file.empty()) return check;
  if (file.size() > maxLength) {
    check.result = FirmwareCheck::Result::kTooLarge;
    return check;
  }
  unsigned sum = 0;
  // Masking on each step keeps the sum in 16 bits: a 20000-byte file of 0xFF sums to 5100000,
  // which is stored as 53728.
  for (std::uint8_t b : file) sum = (sum + b) & 0xFFFF;
  check.checksum = static_cast<std::uint16_t>(sum);
  const std::string_view marker = FirmwareMarker(controllerVariant);
  const auto found = std::search(file.begin(), file.end(), marker.begin(), marker.end(),
                                 [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  check.result = found == file.end() ? FirmwareCheck::Result::kNoMarker : FirmwareCheck::Result::kOk;
  return check;
}

std::string FirmwareSummary(const FirmwareCheck& check) {
  return "文件长度=【" + KiloText(check.length) + "K】 " + "  校验=【" + ZeroPad(HexByte(check.checksum), 4) + "】";
}

std::string FirmwareHandshake(std::size_t length, std::uint16_t checksum) {
  return "C8 " + ZeroPad(HexByte(static_cast<std::int64_t>(length)), 8) + ZeroPad(HexByte(checksum), 4);
}

// Rounds up: a 1300-byte file needs 3 blocks of 512, 512 and 276 bytes, and block index 2 starts
// at 1024.
std::size_t FirmwareBlockCount(std::size_t length) { return (length + kFirmwareBlock - 1) / kFirmwareBlock; }

std::string FirmwareBlockCommand(std::span<const std::uint8_t> file, std::size_t index) {
  const std::size_t start = index * kFirmwareBlock;
  if (start >= file.size()) return {};
  const std::size_t count = std::min(kFirmwareBlock, file.size() - start);
  const auto block = file.subspan(start, count);
  return "C9 " + BytesToHex(Bytes(block.begin(), block.end()));
}

bool UploadBlockValid(std::span<const std::uint8_t> data) {
  if (data.size() != kUploadBlock + 1) return false;
  unsigned sum = 0;
  for (std::size_t i = 0; i < kUploadBlock; ++i) sum += data[i];
  return (sum & 0xFF) == data[kUploadBlock];
}

std::uint32_t UploadLength(std::span<const std::uint8_t> data) {
  if (data.size() != 8) return 0;
  auto read32 = [&](std::size_t at) {
    return (static_cast<std::uint32_t>(data[at]) << 24) | (static_cast<std::uint32_t>(data[at + 1]) << 16) |
           (static_cast<std::uint32_t>(data[at + 2]) << 8) | data[at + 3];
  };
  const std::uint32_t total = read32(0);
  // Example: 00 00 02 58 00 00 02 58 gives 600. If the two copies differ, the result is 0, the
  // same as for a malformed reply.
  return total == read32(4) ? total : 0;
}

}  // namespace v860
