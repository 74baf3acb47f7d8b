/*
 * Pure arithmetic for the material window's widgets: it maps 0..255 values to fader knob positions
 * in twips and back, steps the wheel boxes within their bounds, colours the picker strip column by
 * column, and reads the channel remarks to find R-G-B groups and the XY pad's two channels. The
 * functions keep no state; ColourWrites takes the groups ColourGroups returns, and the pointer and
 * knob functions take the widget's current geometry on every call.
 */
#include "materials/fader_math.h"

#include <algorithm>
#include <cmath>

namespace v860 {

// With H = 3300 the travel is 3000: value 255 gives top 0, value 0 gives 3000, value 128 gives 127
// x 3000 / 255, about 1494. Values outside 0..255 are clamped first.
double KnobTopForValue(int value, double faderHeight) {
  value = std::clamp(value, 0, 255);
  return (255 - value) * (faderHeight - kKnobHeight) / 255;
}

int ValueForKnobTop(double top, double faderHeight) {
  const double travel = faderHeight - kKnobHeight;
  // A fader no taller than its knob has no travel; 0 is returned instead of dividing by zero.
  if (travel <= 0) return 0;
  // With H = 3300 and top 1500, down is 127.5 and floor(255 - 127.5) gives 127.
  const double down = top * 255 / travel;
  if (down > 255) return 0;
  // A knob dragged above the top still reads 255.
  return std::clamp(static_cast<int>(std::floor(255 - down)), 0, 255);
}

double DraggedKnobTop(double startTop, double startMouseY, double mouseY, double current, double faderHeight) {
  const double bottom = faderHeight - kKnobHeight;
  // A pointer above the fader pins the knob to the top, and one lower than half a knob above the
  // fader's bottom edge pins it to the bottom, whatever the drag's start.
  if (mouseY < 0) return 0;
  if (mouseY > faderHeight - kKnobHeight / 2) return bottom;
  // Otherwise the move is relative to the drag start: start top 1000 at pointer 1200, pointer now
  // 1500, gives top 1300. An out-of-range result is not clamped; the knob stays at `current`.
  const double top = startTop + (mouseY - startMouseY);
  return top >= 0 && top <= bottom ? top : current;
}

int WheelStep(int value, bool up, int low, int high) {
  // A value already outside low..high comes back unchanged, and neither end wraps: 250 up in the
  // time box stays 250, 1 down stays 1.
  if (value < low || value > high) return value;
  if (up) return value < high ? value + 1 : value;
  return value > low ? value - 1 : value;
}

namespace {

// 255 x i / 100 rounded half to even, as a colour component.
int Ramp(int i) {
  // Exact integer rounding: i = 2 gives 510 / 100 = 5 rest 10, so 5; i = 10 gives 25 rest 50 with
  // 25 odd, so 26; i = 30 gives 76 rest 50 with 76 even, so 76.
  const int n = 255 * i;
  int q = n / 100;
  const int r = n % 100;
  if (r > 50 || (r == 50 && q % 2 == 1)) ++q;
  return q;
}

}  // namespace

Rgb StripColour(int x) {
  x = std::clamp(x, 0, kStripWidth);
  // Column 100 of a band lies under column 0 of the next, which is drawn later.
  int band = x / 100, i = x % 100;
  // Only x = 600 reaches band 6; it is read as the end of band 5, v = 255, which gives magenta
  // {255, 0, 255}. x = 150 gives band 1, i = 50, v = 128: {255, 128, 0}.
  if (band == 6) {
    band = 5;
    i = 100;
  }
  const int v = Ramp(i);
  switch (band) {
    case 0:
      return {255, 0, 255 - v};
    case 1:
      return {255, v, 0};
    case 2:
      return {255 - v, 255, 0};
    case 3:
      return {0, 255, v};
    case 4:
      return {0, 255 - v, 255};
    default:
      return {v, 0, 255};
  }
}

// A second R or G before the closing B overwrites the first, and an R or G never followed by a B
// forms no group. Remarks R, G, B, "", r, b give {1, 2, 3} and {5, 0, 6}. Only the first 40
// remarks are read.
std::vector<ColourGroup> ColourGroups(const std::vector<std::string>& remarks) {
  std::vector<ColourGroup> groups;
  ColourGroup open;
  for (std::size_t i = 0; i < remarks.size() && i < 40 && groups.size() < 6; ++i) {
    const std::string& r = remarks[i];
    const int channel = static_cast<int>(i) + 1;
    if (r == "R" || r == "r") {
      open.red = channel;
    } else if (r == "G" || r == "g") {
      open.green = channel;
    } else if (r == "B" || r == "b") {
      open.blue = channel;
      groups.push_back(open);
      open = {};
    }
  }
  return groups;
}

std::vector<std::pair<int, int>> ColourWrites(const std::vector<ColourGroup>& groups, Rgb colour) {
  std::vector<std::pair<int, int>> writes;
  for (const ColourGroup& g : groups) {
    // A group without a red channel writes nothing, not even its green or blue.
    if (g.red == 0) continue;
    writes.emplace_back(g.red, colour.red);
    if (g.green) writes.emplace_back(g.green, colour.green);
    if (g.blue) writes.emplace_back(g.blue, colour.blue);
  }
  return writes;
}

XyChannels FindXyChannels(const std::vector<std::string>& remarks) {
  XyChannels found;
  for (std::size_t i = 0; i < remarks.size() && i < 20; ++i) {
    // Later matches overwrite earlier ones, so with x on channels 1 and 9 the pad uses 9.
    if (remarks[i] == "x" || remarks[i] == "X") found.x = static_cast<int>(i) + 1;
    if (remarks[i] == "y" || remarks[i] == "Y") found.y = static_cast<int>(i) + 1;
  }
  return found;
}

int XyValueForPointer(double pointer, double extent) {
  if (extent <= 0) return 0;
  // A pointer past the extent reads 255 and one before 0 reads 0; with extent 3300 (an open pad of
  // 3500 less 200), pointer 1650 gives floor(127.5) = 127.
  return std::clamp(static_cast<int>(std::floor(pointer * 255 / extent)), 0, 255);
}

}  // namespace v860
