// Bytes written as hex in a test, e.g. B("AA55 0006").
#pragma once

#include <string_view>

#include "app/text.h"

namespace v860::test {

inline Bytes B(std::string_view hex) {
  Bytes out;
  HexToBytes(hex, out);
  return out;
}

}  // namespace v860::test
