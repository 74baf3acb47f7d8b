/*
 * Encodes an image as blocks of the run-length code and expands one block strictly. CompressBlock
 * walks forward from a start index, emitting tokens until the block span is used, and reports how
 * many image bytes it covered. CompressImage chains blocks by adding each consumed count to the
 * next start, which is how Download also cuts blocks while sending.
 */
#include "device/compression.h"

namespace v860 {

CompressedBlock CompressBlock(std::span<const std::uint8_t> image, std::size_t start) {
  CompressedBlock block;
  const std::size_t n = image.size();
  if (start >= n) return block;
  block.encoded.reserve(kMaxEncodedBlock);
  std::size_t j = start;
  do {
    const std::uint8_t b = image[j];
    if (b == kCompressionEscape) {
      block.encoded.push_back(kCompressionEscape);
      block.encoded.push_back(kCompressionEscape);
      ++j;
      continue;
    }
    // Counts the equal bytes after b (b itself not counted); never inside the literal tail.
    std::size_t l = 0;
    // The test j + 300 < n keeps runs out of the last 300 bytes, and it also keeps image[j + l +
    // 1] inside the image, since that index is at most image[j + 250].
    if (j + kLiteralTail < n) {
      while (l < kMaxRun && image[j + l + 1] == b) ++l;
    }
    // Example: six bytes 07 followed by a different byte give l = 5. FE 05 07 is written, and j
    // moves onto the sixth 07, which then goes out as a literal.
    if (l >= kMinRun) {
      block.encoded.push_back(kCompressionEscape);
      block.encoded.push_back(static_cast<std::uint8_t>(l));
      block.encoded.push_back(b);
      block.runCounts += l;
      block.hasRun = true;
      // The token stands for l bytes: the last equal byte starts the next token.
      j += l;
    } else {
      block.encoded.push_back(b);
      ++j;
    }
  } while (j < n && j - start < kBlockSpan);
  block.consumed = j - start;
  return block;
}

std::vector<CompressedBlock> CompressImage(std::span<const std::uint8_t> image) {
  std::vector<CompressedBlock> blocks;
  for (std::size_t s = 0; s < image.size();) {
    blocks.push_back(CompressBlock(image, s));
    s += blocks.back().consumed;
  }
  return blocks;
}

std::optional<Bytes> DecompressBlock(std::span<const std::uint8_t> encoded) {
  Bytes out;
  out.reserve(kMaxExpandedBlock);
  for (std::size_t i = 0; i < encoded.size();) {
    const std::uint8_t b = encoded[i];
    if (b != kCompressionEscape) {
      out.push_back(b);
      ++i;
      continue;
    }
    if (i + 1 >= encoded.size()) return std::nullopt;
    const std::uint8_t count = encoded[i + 1];
    if (count == kCompressionEscape) {
      out.push_back(kCompressionEscape);
      i += 2;
      continue;
    }
    if (i + 2 >= encoded.size() || count < kMinRun || count > kMaxRun) return std::nullopt;
    const std::uint8_t value = encoded[i + 2];
    if (value == kCompressionEscape) return std::nullopt;
    out.insert(out.end(), count, value);
    i += 3;
  }
  return out;
}

}  // namespace v860
