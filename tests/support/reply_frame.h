// A frame as the controller writes it: its checksum sums the length as one word with the
// payload, which differs from the console's own frames once the length passes 255.
#pragma once

#include <cstdint>

#include "app/text.h"
#include "link/link.h"

namespace v860::test {

inline Bytes ReplyFrame(std::uint8_t code, const Bytes& data = {}) {
  const std::size_t length = data.size() + 5;
  Bytes frame(kFrameHeader, kFrameHeader + 5);
  frame.push_back(static_cast<std::uint8_t>(length >> 8));
  frame.push_back(static_cast<std::uint8_t>(length & 0xFF));
  frame.push_back(code);
  frame.insert(frame.end(), data.begin(), data.end());
  unsigned sum = static_cast<unsigned>(length) + code;
  for (std::uint8_t b : data) sum += b;
  frame.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  return frame;
}

}  // namespace v860::test
