// A colour as the windows and their models name it.
#pragma once

namespace v860 {

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

}  // namespace v860
