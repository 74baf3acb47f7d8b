/*
 * Builds and checks the 16-byte network datagram header, and builds the scene test message.
 * WrapDatagram writes the tag through WriteNetworkTag, then the fixed bytes 10, 11, 14 and 15,
 * leaving 12 and 13 zero; UnwrapDatagram checks those same bytes for the expected sender.
 * SceneTestMessage runs the key through NormalizeCommand before HexToBytes, so spaces are dropped
 * and text that is not whole hex pairs gives an empty message.
 */
#include "link/datagram.h"

#include <algorithm>
#include <cstring>

#include "link/link.h"

namespace v860 {

namespace {
// sizeof counts the terminating null, so subtracting one gives the 10 tag characters; the null is
// never written or compared.
constexpr std::size_t kTagLength = sizeof(kNetworkTag) - 1;

std::uint8_t DirectionByte(Sender sender) { return sender == Sender::kConsole ? 0x80 : 0x81; }
}  // namespace

void WriteNetworkTag(std::span<std::uint8_t> datagram) {
  if (datagram.size() < kTagLength) return;
  std::memcpy(datagram.data(), kNetworkTag, kTagLength);
}

bool HasNetworkTag(std::span<const std::uint8_t> datagram) {
  return datagram.size() >= kTagLength && std::memcmp(datagram.data(), kNetworkTag, kTagLength) == 0;
}

Bytes WrapDatagram(std::span<const std::uint8_t> bytes, Sender sender) {
  Bytes datagram(kDatagramHeader + bytes.size(), 0);
  WriteNetworkTag(datagram);
  datagram[10] = 0x00;
  datagram[11] = 0x21;
  datagram[14] = DirectionByte(sender);
  datagram[15] = 0x51;
  std::copy(bytes.begin(), bytes.end(), datagram.begin() + kDatagramHeader);
  return datagram;
}

std::optional<Bytes> UnwrapDatagram(std::span<const std::uint8_t> datagram, Sender sender) {
  if (datagram.size() < kDatagramHeader || !HasNetworkTag(datagram)) return std::nullopt;
  if (datagram[10] != 0x00 || datagram[11] != 0x21) return std::nullopt;
  if (datagram[14] != DirectionByte(sender) || datagram[15] != 0x51) return std::nullopt;
  return Bytes(datagram.begin() + kDatagramHeader, datagram.end());
}

Bytes SceneTestMessage(std::string_view keyHex) {
  const std::optional<std::string> key = NormalizeCommand(keyHex);
  if (!key) return {};
  Bytes code;
  HexToBytes(*key, code);
  Bytes message(std::begin(kSceneTestPrefix), std::end(kSceneTestPrefix));
  message.insert(message.end(), code.begin(), code.end());
  return message;
}

}  // namespace v860
