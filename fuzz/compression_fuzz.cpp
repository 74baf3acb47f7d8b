// The "93" block code: arbitrary bytes as an encoded block must expand within the block's
// bounds or be refused; arbitrary bytes as an image must come back exactly, block by block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "device/compression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (const auto expanded = v860::DecompressBlock(input)) {
    // At most 250 copies for every 3 input bytes.
    if (expanded->size() > size / 3 * v860::kMaxRun + size) std::abort();
  }
  std::size_t at = 0;
  for (const v860::CompressedBlock& block : v860::CompressImage(input)) {
    if (block.consumed == 0 || block.consumed > v860::kMaxExpandedBlock) std::abort();
    if (block.encoded.size() > v860::kMaxEncodedBlock) std::abort();
    const auto expanded = v860::DecompressBlock(block.encoded);
    if (!expanded || expanded->size() != block.consumed) std::abort();
    for (std::size_t i = 0; i < expanded->size(); ++i) {
      if ((*expanded)[i] != data[at + i]) std::abort();
    }
    at += block.consumed;
  }
  if (at != size) std::abort();
  return 0;
}
