/*
 * Exercises the firmware and transfer-text helpers as pure functions. It covers the verdicts
 * CheckFirmware gives for marker placement per variant, empty input and the size limit, and the
 * handshake and summary text built from its length and checksum. It also checks how a file splits
 * into C9 block commands, how upload blocks and length replies are accepted, and the rounding used
 * by the progress and size texts.
 */
#include "device/firmware.h"

#include <gtest/gtest.h>

#include "device/transfer_text.h"

namespace v860 {
namespace {

// Overwrites bytes from index `at` with the characters of text; the caller keeps at + text.size()
// within bytes.size(), since indexing is unchecked.
Bytes WithText(Bytes bytes, std::size_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(text[i]);
  return bytes;
}

TEST(CheckFirmware, MarkerPerVariantLengthAndChecksum) {
  const Bytes plain = WithText(Bytes(100, 1), 80, kFirmwareMarker);  // marker ends at the last byte
  const Bytes nine = WithText(Bytes(100, 1), 0, kFirmwareMarkerVariant9);
  // The 19 characters placed at 81 end at byte 100, so a full 20-character marker there would need
  // byte 101: it never lies wholly inside the file.
  const Bytes cut = WithText(Bytes(100, 1), 81, kFirmwareMarker.substr(0, 19));  // not entirely inside
  struct Case {
    const char* name;
    const Bytes& file;
    int variant;
    FirmwareCheck::Result expected;
  };
  // A plain marker passes for any variant except 9, which accepts only its own marker, and that
  // marker is refused by variant 0.
  const Case cases[] = {
      {"plain marker, variant 0", plain, 0, FirmwareCheck::Result::kOk},
      {"plain marker, another variant", plain, 3, FirmwareCheck::Result::kOk},
      {"plain marker refused by variant 9", plain, 9, FirmwareCheck::Result::kNoMarker},
      {"variant 9 marker", nine, 9, FirmwareCheck::Result::kOk},
      {"variant 9 marker refused by variant 0", nine, 0, FirmwareCheck::Result::kNoMarker},
      {"marker cut by the end of the file", cut, 0, FirmwareCheck::Result::kNoMarker},
  };
  for (const Case& c : cases) {
    // The limit of 1000 is above every file's 100 bytes, so only the marker decides these
    // verdicts.
    EXPECT_EQ(CheckFirmware(c.file, c.variant, 1000).result, c.expected) << c.name;
  }
  EXPECT_EQ(CheckFirmware(Bytes{}, 0, 1000).result, FirmwareCheck::Result::kEmpty);
  // A 100-byte file against a limit of 99 is refused on size.
  EXPECT_EQ(CheckFirmware(plain, 0, 99).result, FirmwareCheck::Result::kTooLarge);
}

TEST(CheckFirmware, HandshakeCarriesLengthAndSixteenBitChecksum) {
  // 1024 bytes summing to 0x2345F: the checksum keeps the low 16 bits.
  Bytes file(1024, 0);
  std::size_t left = 0x2345F;
  // Fills bytes with 255 until the sum is reached: 566 × 255 = 144330 and a final 149 make
  // 0x2345F, well inside 1024 bytes.
  for (std::size_t i = 0; i < file.size() && left > 0; ++i) {
    file[i] = static_cast<std::uint8_t>(std::min<std::size_t>(left, 255));
    left -= file[i];
  }
  const FirmwareCheck check = CheckFirmware(file, 0, 4096);
  EXPECT_EQ(check.checksum, 0x345F);
  // The handshake is "C8 ", the length 1024 as eight hex digits (00000400), then the checksum as
  // four.
  EXPECT_EQ(FirmwareHandshake(check.length, check.checksum), "C8 00000400345F");
  EXPECT_EQ(FirmwareSummary(check), "文件长度=【1.0K】   校验=【345F】");
}

TEST(FirmwareBlocks, LastBlockHoldsTheRestUnpadded) {
  Bytes file(1300);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i);
  // 1300 bytes in 512-byte blocks: ceil(1300 / 512) = 3, and the last holds 1300 − 1024 = 276.
  ASSERT_EQ(FirmwareBlockCount(file.size()), 3u);
  const std::size_t sizes[] = {512, 512, 276};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string command = FirmwareBlockCommand(file, k);
    // Each byte becomes two hex digits after the three-character "C9 " prefix, so the last block
    // is not padded to 512.
    EXPECT_EQ(command.size(), 3 + 2 * sizes[k]) << k;
    // Byte k*512 holds (k*512) mod 256 = 0, so a first data byte of 00 shows that each block
    // starts at its own offset.
    EXPECT_EQ(command.substr(0, 5), "C9 " + HexByte(static_cast<std::uint8_t>(k * 512)));
  }
  // An index past the last block yields an empty command.
  EXPECT_EQ(FirmwareBlockCommand(file, 3), "");
  EXPECT_EQ(FirmwareBlockCount(512), 1u);
}

TEST(UploadReplies, BlockChecksumAndLength) {
  Bytes block(256, 0);
  for (std::size_t i = 0; i < 255; ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  unsigned sum = 0;
  for (std::size_t i = 0; i < 255; ++i) sum += block[i];
  // The last of the 256 bytes is the low 8 bits of the sum of the first 255.
  block[255] = static_cast<std::uint8_t>(sum);
  EXPECT_TRUE(UploadBlockValid(block));
  Bytes offByOne = block;
  offByOne[255] = static_cast<std::uint8_t>(offByOne[255] + 1);
  EXPECT_FALSE(UploadBlockValid(offByOne));
  Bytes longer = block;
  longer.push_back(0);
  // Exactly 256 bytes are required, so 257 here and 255 below are refused even with a matching
  // sum.
  EXPECT_FALSE(UploadBlockValid(longer));
  EXPECT_FALSE(UploadBlockValid(Bytes(block.begin(), block.end() - 1)));

  // Two big-endian 32-bit copies of 0x000001F4 = 500 must agree; a mismatch, a ninth byte or a
  // zero length all give 0.
  EXPECT_EQ(UploadLength(Bytes{0, 0, 1, 0xF4, 0, 0, 1, 0xF4}), 500u);
  EXPECT_EQ(UploadLength(Bytes{0, 0, 1, 0xF4, 0, 0, 1, 0xF5}), 0u);
  EXPECT_EQ(UploadLength(Bytes{0, 0, 1, 0xF4, 0, 0, 1, 0xF4, 0}), 0u);
  EXPECT_EQ(UploadLength(Bytes(8, 0)), 0u);
}

TEST(TransferText, PercentagesAndSizes) {
  // A 450-byte plain download counts 200, 400, 600.
  EXPECT_EQ(ProgressPercent(450, 200), 44);
  // 400 × 100 / 450 = 88.9 shows as 89, so the percentage is rounded to nearest, not truncated.
  EXPECT_EQ(ProgressPercent(450, 400), 89);
  // 600 counted against 450 is capped at 100.
  EXPECT_EQ(ProgressPercent(450, 600), 100);
  EXPECT_EQ(ProgressPercent(1, 0), 0);
  // The bar end scales the width: 300 × 200 / 450 = 133.3 gives 133, and 600 is capped at the full
  // 300.
  EXPECT_EQ(ProgressBarEnd(300, 450, 200), 133);
  EXPECT_EQ(ProgressBarEnd(300, 450, 600), 300);
  // 12595 / 1024 ≈ 12.30 gives "12.3"; a single byte rounds to "0.0".
  EXPECT_EQ(KiloText(12595), "12.3");
  EXPECT_EQ(KiloText(1), "0.0");
  // Exact halves round up: 0.25 gives "0.3".
  EXPECT_EQ(OneDecimal(0.25), "0.3");
}

}  // namespace
}  // namespace v860
