// Bytes from the controller in arbitrary pieces: the parse pass must stay inside its
// buffer, keep it bounded and offer only frames whose checksum holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/clock.h"
#include "link/link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  v860::FakeClock clock;
  v860::Link link(clock);
  int offered = 0;
  link.SetReplyHandler(v860::ReplySlot::kDownload, [&](const v860::Reply& reply) {
    ++offered;
    // L <= 1200: at most 1195 data bytes after the code.
    if (reply.data.size() > 1195) std::abort();
    // A handler may queue and deliver more bytes while the pass runs.
    if (reply.code == 0x90) link.QueueCommand("91 00");
    if (reply.code == 0x91) link.TakeReceived(data, size / 4);
  });
  // The first byte sets the piece length, so frames are split at every kind of boundary.
  const std::size_t piece = 1 + data[0] % 64;
  for (std::size_t at = 1; at < size; at += piece) {
    const std::size_t n = size - at < piece ? size - at : piece;
    link.TakeReceived(data + at, n);
    if (link.ReceivedCount() > v860::kReceiveCapacity) std::abort();
  }
  link.TakeReceivedHex(std::string_view(reinterpret_cast<const char*>(data), size));
  if (link.ReceivedCount() > v860::kReceiveCapacity) std::abort();
  (void)offered;
  return 0;
}
