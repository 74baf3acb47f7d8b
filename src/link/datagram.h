// The network datagram of the broadcast (TCP/IP) link: a 16-byte header, then frame bytes.
//   0..9  tag "TALVIR-NET"   10: 00   11: 21   12..13: 00 00
//   14..15  80 51 from the console, 81 51 from the controller
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "app/text.h"

namespace v860 {

inline constexpr std::size_t kDatagramHeader = 16;
inline constexpr char kNetworkTag[] = "TALVIR-NET";

enum class Sender { kConsole, kController };

// Header of `sender` followed by the bytes.
Bytes WrapDatagram(std::span<const std::uint8_t> bytes, Sender sender = Sender::kConsole);
// The bytes after the header when the datagram is a well-formed one of `sender`; nullopt
// for anything shorter than the header or with other header bytes (bytes 12, 13 are free).
std::optional<Bytes> UnwrapDatagram(std::span<const std::uint8_t> datagram, Sender sender = Sender::kController);
// Mode 1 of the tag routine: writes the tag into bytes 0..9 (the span must hold 10).
void WriteNetworkTag(std::span<std::uint8_t> datagram);
// Mode 0: whether bytes 0..9 hold the tag.
bool HasNetworkTag(std::span<const std::uint8_t> datagram);

// The scene test message for a key code (hex digits): AA 55 AA 55 A5 33 44 55 66 C0 88 55
// followed by the key code's bytes. Not a link frame; written directly. Empty for a key
// code that is not whole hex pairs.
Bytes SceneTestMessage(std::string_view keyHex);
inline constexpr std::uint8_t kSceneTestPrefix[12] = {0xAA, 0x55, 0xAA, 0x55, 0xA5, 0x33,
                                                      0x44, 0x55, 0x66, 0xC0, 0x88, 0x55};

}  // namespace v860
