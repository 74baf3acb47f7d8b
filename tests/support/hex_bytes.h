// Bytes of a test input: hex as written, e.g. B("AA55 0006"), and file fields.
#pragma once

#include <string_view>

#include "app/text.h"

namespace v860::test {

inline Bytes B(std::string_view hex) {
  Bytes out;
  HexToBytes(hex, out);
  return out;
}

// Material files hold 16-bit numbers high byte first, texts as a length byte and UTF-16 units.
inline void Word(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
inline void Name(Bytes& b, const Text& name) {
  b.push_back(static_cast<std::uint8_t>(name.size()));
  for (char16_t c : name) Word(b, c);
}

}  // namespace v860::test
