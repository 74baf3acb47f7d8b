// The arithmetic behind the faders, the value-box wheel and the colour picker, apart from
// their widgets. Fader geometry is in twips: a fader H high, a knob 300 high whose top runs
// from 0 (value 255) to H - 300 (value 0).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/rgb.h"

namespace v860 {

inline constexpr double kKnobHeight = 300;
inline constexpr double kKnobWidth = 400;

// Knob top for value 0..255.
double KnobTopForValue(int value, double faderHeight);
// Value for a knob top: floor(255 - y x 255 / (H - 300)), 0 below the bottom.
int ValueForKnobTop(double top, double faderHeight);
// Knob top while dragging: above the fader 0, below H - 150 the bottom, else the start top
// moved by the pointer, kept at `current` when that leaves 0..H - 300.
double DraggedKnobTop(double startTop, double startMouseY, double mouseY, double current, double faderHeight);

// One wheel notch or "-" / "+" on a box holding `value` within low..high.
int WheelStep(int value, bool up, int low, int high);
inline int WheelValueBox(int value, bool up) { return WheelStep(value, up, 0, 255); }
inline int WheelTimeBox(int value, bool up) { return WheelStep(value, up, 1, 250); }

// The picker's strip, 600 x 255 pixels: magenta, red, yellow, green, cyan, blue, magenta
// from left to right, the same in every row. x outside 0..600 is clamped.
inline constexpr int kStripWidth = 600;
inline constexpr int kStripHeight = 255;
Rgb StripColour(int x);

// Channels 1..40 of one R-G-B group; 0 where the group has none.
struct ColourGroup {
  int red = 0, green = 0, blue = 0;
  bool operator==(const ColourGroup&) const = default;
};
// Groups from the remark boxes (element 0 = channel 1), in channel order: R/r sets the red
// channel of the open group, G/g the green, B/b the blue and closes it. At most 6 groups.
std::vector<ColourGroup> ColourGroups(const std::vector<std::string>& remarks);
// (channel, value) entries a picked colour writes: for each group with a red channel, red,
// then green and blue where the group has those channels.
std::vector<std::pair<int, int>> ColourWrites(const std::vector<ColourGroup>& groups, Rgb colour);

// The XY pad: the last channels among 1..20 remarked x / X and y / Y (0 = none); the pad
// acts only when both exist.
struct XyChannels {
  int x = 0, y = 0;
  bool Both() const { return x > 0 && y > 0; }
};
XyChannels FindXyChannels(const std::vector<std::string>& remarks);
// Pad geometry in twips: the drawing extent is the pad's size less 200.
inline constexpr double kXyPadOpen = 3500;
inline constexpr double kXyPadClosed = 300;
// Channel value for a pointer coordinate: floor(p x 255 / extent), within 0..255.
int XyValueForPointer(double pointer, double extent);
// Marker coordinate for a channel value.
inline double XyMarkerForValue(int value, double extent) { return value * extent / 255; }

}  // namespace v860
