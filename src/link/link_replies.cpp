#include "link/link_replies.h"

namespace v860 {

std::optional<std::string> VersionCaption(const Reply& reply) {
  if (reply.code != 0xA1) return std::nullopt;
  // One ANSI (GBK) character code per byte; plain ASCII in practice.
  std::string raw(reply.data.begin(), reply.data.end());
  std::string text;
  bool ascii = true;
  for (unsigned char c : raw) ascii = ascii && c < 0x80;
  if (ascii) {
    text = raw;
  } else if (auto utf8 = GbkToUtf8(raw)) {
    text = *utf8;
  } else {
    for (unsigned char c : raw) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  // Control characters would break the label's single line.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return "机器版本：" + text;
}

int VariantAfter(const Reply& reply, int variant) {
  if (reply.code == 0xA0 && reply.data == Bytes{0x09}) return 9;
  return variant;
}

std::string BlankFrameCommand(const std::array<bool, 12>& keptOn) {
  Bytes frame(533, 0);
  for (std::size_t r = 0; r < keptOn.size(); ++r)
    if (keptOn[r]) frame[512 + r] = 255;
  return "51" + BytesToHex(frame);
}

}  // namespace v860
