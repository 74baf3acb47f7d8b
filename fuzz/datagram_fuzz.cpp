// Datagrams from the network: unwrapping must refuse anything but a well-formed header
// and hand on exactly the bytes after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "link/datagram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (const v860::Sender sender : {v860::Sender::kConsole, v860::Sender::kController}) {
    const auto frame = v860::UnwrapDatagram(bytes, sender);
    if (!frame) continue;
    if (size < v860::kDatagramHeader || frame->size() != size - v860::kDatagramHeader) std::abort();
    // Wrapping again gives the same datagram apart from the free bytes 12 and 13.
    v860::Bytes again = v860::WrapDatagram(*frame, sender);
    again[12] = data[12];
    again[13] = data[13];
    if (again != v860::Bytes(data, data + size)) std::abort();
  }
  return 0;
}
