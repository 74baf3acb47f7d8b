// A colour as the windows and their models name it.
#pragma once

namespace v860 {

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The step-count label of an empty material or program blinks in this colour.
inline constexpr Rgb kEmptyBlinkColour{255, 128, 255};

}  // namespace v860
