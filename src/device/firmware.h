// Firmware files and the pieces of the upgrade exchange that need no link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/text.h"

namespace v860 {

inline constexpr std::string_view kFirmwareMarker = "V-860biaoji123456789";
inline constexpr std::string_view kFirmwareMarkerVariant9 = "V-86Ybiaoji123456789";
inline constexpr std::size_t kFirmwareBlock = 512;

// The marker the controller variant's firmware carries (variant 9, or any other).
std::string_view FirmwareMarker(int controllerVariant);

struct FirmwareCheck {
  enum class Result { kOk, kEmpty, kTooLarge, kNoMarker };
  Result result = Result::kEmpty;
  std::size_t length = 0;
  std::uint16_t checksum = 0;  // sum of all bytes modulo 65536
};

// Length, checksum and marker of a firmware file; files above maxLength are refused
// before anything is searched.
FirmwareCheck CheckFirmware(std::span<const std::uint8_t> file, int controllerVariant, std::size_t maxLength);

// "文件长度=【1.3K】   校验=【345F】"
std::string FirmwareSummary(const FirmwareCheck& check);
// "C8 " + length as eight hex digits + checksum as four.
std::string FirmwareHandshake(std::size_t length, std::uint16_t checksum);
// "C9 " + the bytes of block index (512 bytes each, the last holds the rest); empty past the end.
std::string FirmwareBlockCommand(std::span<const std::uint8_t> file, std::size_t index);
std::size_t FirmwareBlockCount(std::size_t length);

// An upload block (B6/B7 data): 255 image bytes and their sum modulo 256.
inline constexpr std::size_t kUploadBlock = 255;
bool UploadBlockValid(std::span<const std::uint8_t> data);
// B5 data: the image length twice, big-endian. 0 when the data is not 8 bytes, the copies
// differ or the length is 0.
std::uint32_t UploadLength(std::span<const std::uint8_t> data);

}  // namespace v860
