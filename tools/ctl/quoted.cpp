/*
 * Builds a single-quoted copy of a value for messages, with control bytes escaped and long values
 * cut.
 */
#include "quoted.h"

#include <cstdio>

namespace v860::ctl {

std::string Quoted(std::string_view value) {
  std::string out = "'";
  std::size_t shown = value.size();
  if (shown > kQuotedBytes) {
    shown = kQuotedBytes;
    // Not inside a UTF-8 sequence: back to the byte that starts one.
    while (shown > 0 && (static_cast<unsigned char>(value[shown]) & 0xC0) == 0x80) --shown;
  }
  for (std::size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
    if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += static_cast<char>(c);
    }
  }
  if (shown < value.size()) return out + "...' (" + std::to_string(value.size()) + " bytes)";
  return out + "'";
}

}  // namespace v860::ctl
