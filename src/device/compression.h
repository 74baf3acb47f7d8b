// Run-length code of the compressed download blocks ("93"). One escape byte, 0xFE:
//   FE FE      one byte 0xFE
//   FE n v     n copies of v (4 <= n <= 250, v != 0xFE)
//   b          the byte b itself (b != 0xFE)
// Blocks are cut while the image is sent; each starts where the previous one stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/text.h"

namespace v860 {

inline constexpr std::uint8_t kCompressionEscape = 0xFE;
inline constexpr std::size_t kMinRun = 4;
inline constexpr std::size_t kMaxRun = 250;
// Runs are only looked for while more than this many image bytes follow.
inline constexpr std::size_t kLiteralTail = 300;
// A new token starts only fewer than this many bytes after the block start.
inline constexpr std::size_t kBlockSpan = 250;
// Largest encoded block (250 escaped FE bytes) and largest expansion (249 literals + one run).
inline constexpr std::size_t kMaxEncodedBlock = 2 * kBlockSpan;
inline constexpr std::size_t kMaxExpandedBlock = kBlockSpan - 1 + kMaxRun;

struct CompressedBlock {
  Bytes encoded;              // the data of one "93" command
  std::size_t consumed = 0;   // image bytes the block stands for
  std::size_t runCounts = 0;  // sum of the counts of its run tokens ("数据压缩")
  bool hasRun = false;        // at least one run token (the statistics label is redrawn)
};

// Encodes the block starting at image[start]; start must be < image.size().
CompressedBlock CompressBlock(std::span<const std::uint8_t> image, std::size_t start);

// The whole image as consecutive blocks (tests, the command line, benchmarks).
std::vector<CompressedBlock> CompressImage(std::span<const std::uint8_t> image);

// Expands one block. Strict: a truncated token, a run count outside 4..250 or a run of
// 0xFE gives nullopt, so an encoder fault is found instead of papered over.
std::optional<Bytes> DecompressBlock(std::span<const std::uint8_t> encoded);

}  // namespace v860
