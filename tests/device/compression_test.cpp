#include "device/compression.h"

#include <gtest/gtest.h>

#include <random>

namespace v860 {
namespace {

Bytes Repeat(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Bytes that never repeat their neighbour, so they never form a run.
Bytes Varied(std::size_t count, std::uint8_t avoid = 0) {
  Bytes out;
  std::uint8_t v = 1;
  while (out.size() < count) {
    if (v != avoid && v != kCompressionEscape) out.push_back(v);
    ++v;
  }
  return out;
}

Bytes Prefix(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); }

TEST(CompressBlock, StatedCases) {
  struct Case {
    const char* name;
    Bytes image;
    Bytes expectedPrefix;
    std::size_t expectedRunCounts;
  };
  const Case cases[] = {
      {"ten zeros: a run of 9 and one literal", Concat({Repeat(10, 0), Varied(300)}), {0xFE, 0x09, 0x00, 0x00}, 9},
      {"six sevens: a run of 5 and one literal", Concat({Repeat(6, 7), Varied(400, 7)}), {0xFE, 0x05, 0x07, 0x07}, 5},
      {"FE never starts a run", Concat({Repeat(11, 0xFE), Varied(400)}), Concat({Repeat(22, 0xFE), {1}}), 0},
      {"three equal followers are literals", Concat({Repeat(4, 9), Varied(400, 9)}), {9, 9, 9, 9}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CompressedBlock block = CompressBlock(c.image, 0);
    ASSERT_GE(block.encoded.size(), c.expectedPrefix.size());
    EXPECT_EQ(Prefix(block.encoded, c.expectedPrefix.size()), c.expectedPrefix);
    EXPECT_EQ(block.runCounts, c.expectedRunCounts);
  }
}

TEST(CompressBlock, LongStretchIsSplitAt250) {
  // 600 equal bytes: 250 + 250, then the run restarts on its own last byte (99 counted
  // followers) and the last equal byte is a literal.
  const auto blocks = CompressImage(Concat({Repeat(600, 0x33), Varied(400, 0x33)}));
  ASSERT_GE(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].encoded, (Bytes{0xFE, 250, 0x33}));
  EXPECT_EQ(blocks[0].consumed, 250u);
  EXPECT_EQ(blocks[1].encoded, (Bytes{0xFE, 250, 0x33}));
  EXPECT_EQ(Prefix(blocks[2].encoded, 5), (Bytes{0xFE, 99, 0x33, 0x33, 1}));
}

TEST(CompressBlock, LastThreeHundredBytesAreLiterals) {
  // 0x00 is never the escape, so a run token shows up as a FE byte.
  auto hasRun = [](std::size_t n) {
    for (const CompressedBlock& block : CompressImage(Repeat(n, 0))) {
      for (std::uint8_t b : block.encoded) {
        if (b == kCompressionEscape) return true;
      }
    }
    return false;
  };
  for (std::size_t n : {1u, 299u, 300u}) EXPECT_FALSE(hasRun(n)) << n;
  // 310 zeros: only indexes 0..9 may start a run; the run from 0 is cut at 250 and the
  // rest (from index 250, inside the tail) are literals in the next block.
  const auto blocks = CompressImage(Repeat(310, 0));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].encoded, (Bytes{0xFE, 250, 0}));
  EXPECT_EQ(blocks[1].encoded, Repeat(60, 0));
}

TEST(CompressBlock, BlockBounds) {
  // A block starts no token at 250 bytes or more after its start.
  const Bytes literals = Varied(2000);
  const CompressedBlock plain = CompressBlock(literals, 0);
  EXPECT_EQ(plain.consumed, 250u);
  EXPECT_EQ(plain.encoded.size(), 250u);
  const CompressedBlock escaped = CompressBlock(Repeat(2000, 0xFE), 0);
  EXPECT_EQ(escaped.encoded.size(), kMaxEncodedBlock);
  // 249 literals then a run of 250: the largest expansion.
  const Bytes image = Concat({Varied(249), Repeat(251, 0x11), Varied(400, 0x11)});
  const CompressedBlock big = CompressBlock(image, 0);
  EXPECT_EQ(big.consumed, kMaxExpandedBlock);
  // The image ends inside a block: the block stops at the end.
  const CompressedBlock tail = CompressBlock(literals, 1900);
  EXPECT_EQ(tail.consumed, 100u);
}

// Images shaped like project images: zero padding, repeated records, FE bytes, noise.
std::vector<Bytes> VariedImages() {
  std::vector<Bytes> images;
  std::mt19937 rng(860);
  auto byte = [&] { return static_cast<std::uint8_t>(rng() & 0xFF); };
  for (std::size_t n : {1u, 2u, 250u, 251u, 299u, 300u, 301u, 302u, 499u, 500u, 777u, 5000u, 70000u}) {
    Bytes noise(n), sparse(n), fe(n), runs;
    for (auto& b : noise) b = byte();
    for (auto& b : sparse) b = (rng() % 16 == 0) ? byte() : 0;
    for (auto& b : fe) b = (rng() % 3 == 0) ? 0xFE : static_cast<std::uint8_t>(rng() % 2);
    while (runs.size() < n) {
      const std::uint8_t v = (rng() % 4 == 0) ? 0xFE : byte();
      const std::size_t len = 1 + rng() % 600;
      runs.insert(runs.end(), std::min(len, n - runs.size()), v);
    }
    for (Bytes* image : {&noise, &sparse, &fe, &runs}) images.push_back(*image);
  }
  images.push_back(Concat({Repeat(251, 5), Repeat(4, 6), Repeat(5, 7), Repeat(300, 0)}));
  return images;
}

TEST(CompressImage, ExpandingEveryBlockGivesTheImageBack) {
  for (const Bytes& image : VariedImages()) {
    SCOPED_TRACE(image.size());
    Bytes joined;
    std::size_t consumed = 0;
    for (const CompressedBlock& block : CompressImage(image)) {
      ASSERT_LE(block.encoded.size(), kMaxEncodedBlock);
      ASSERT_GT(block.consumed, 0u);
      ASSERT_LE(block.consumed, kMaxExpandedBlock);
      const auto expanded = DecompressBlock(block.encoded);
      ASSERT_TRUE(expanded.has_value());
      ASSERT_EQ(expanded->size(), block.consumed);
      joined.insert(joined.end(), expanded->begin(), expanded->end());
      consumed += block.consumed;
    }
    EXPECT_EQ(consumed, image.size());
    EXPECT_EQ(joined, image);
  }
}

TEST(DecompressBlock, RefusesMalformedTokens) {
  const std::vector<Bytes> bad = {
      {0xFE}, {1, 0xFE, 5}, {0xFE, 3, 1}, {0xFE, 0, 1}, {0xFE, 251, 1}, {0xFE, 5, 0xFE},
  };
  for (const Bytes& b : bad) EXPECT_FALSE(DecompressBlock(b).has_value()) << BytesToHex(b);
  EXPECT_EQ(DecompressBlock(Bytes{}), Bytes{});
  EXPECT_EQ(DecompressBlock(Bytes{0xFE, 0xFE, 0xFE, 4, 1, 2}), (Bytes{0xFE, 1, 1, 1, 1, 2}));
}

}  // namespace
}  // namespace v860
