// Fader, wheel and colour-picker arithmetic.
#include "materials/fader_math.h"

#include <gtest/gtest.h>

namespace v860 {
namespace {

// With height 3300, the knob top runs linearly from 0 at value 255 to 3000 at value 0. For 128
// that is 127 / 255 × 3000 ≈ 1494.1, and any top past 3000 gives 0.
TEST(FaderMath, KnobAndValueAtTheStatedPoints) {
  EXPECT_DOUBLE_EQ(KnobTopForValue(255, 3300), 0);
  EXPECT_DOUBLE_EQ(KnobTopForValue(0, 3300), 3000);
  EXPECT_NEAR(KnobTopForValue(128, 3300), 1494, 0.5);
  // 1500 is half way, 127.5, and comes back as 127.
  EXPECT_EQ(ValueForKnobTop(1500, 3300), 127);
  EXPECT_EQ(ValueForKnobTop(0, 3300), 255);
  EXPECT_EQ(ValueForKnobTop(3000, 3300), 0);
  EXPECT_EQ(ValueForKnobTop(3001, 3300), 0);
  // Every value survives the round trip through the knob position and back.
  for (int v = 0; v <= 255; ++v) EXPECT_EQ(ValueForKnobTop(KnobTopForValue(v, 3300), 3300), v) << v;
}

// The knob moves as far as the pointer does. Grabbed at 600 with the top at 800, a pointer at 1000
// puts the top at 1200. A pointer above 0 gives 0 rather than 199, and one at 3151 is held at
// 3000.
TEST(FaderMath, DragLimits) {
  struct Case {
    double mouseY, expectedTop;
  } cases[] = {{-1, 0}, {3151, 3000}, {1000, 1200}, {3100, 3000}, {-0.5, 0}};
  // Grabbed at y 600 with the knob top at 800; dragging to 3100 would put it past the
  // bottom, so it stays where it was (3000 from the previous move).
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(DraggedKnobTop(800, 600, c.mouseY, 3000, 3300), c.expectedTop) << c.mouseY;
  // Dragging far past either end from top 800 still reaches the full range: 255 at the top and 0
  // at the bottom.
  EXPECT_EQ(ValueForKnobTop(DraggedKnobTop(800, 600, -20, 800, 3300), 3300), 255);
  EXPECT_EQ(ValueForKnobTop(DraggedKnobTop(800, 600, 3200, 800, 3300), 3300), 0);
}

// The value wheel steps by one and stays within 0..255, and the time wheel stays within 1..250.
TEST(FaderMath, WheelStaysWithinTheBox) {
  EXPECT_EQ(WheelValueBox(255, true), 255);
  EXPECT_EQ(WheelValueBox(254, true), 255);
  EXPECT_EQ(WheelValueBox(0, false), 0);
  EXPECT_EQ(WheelValueBox(10, false), 9);
  EXPECT_EQ(WheelTimeBox(1, false), 1);
  EXPECT_EQ(WheelTimeBox(250, true), 250);
  EXPECT_EQ(WheelTimeBox(2, false), 1);
}

// Each multiple of 100 maps to a primary or secondary colour. 600 returns to the colour of 0, and
// anything below 0 gives the colour of 0.
TEST(FaderMath, StripColours) {
  EXPECT_EQ(StripColour(0), (Rgb{255, 0, 255}));
  EXPECT_EQ(StripColour(100), (Rgb{255, 0, 0}));
  EXPECT_EQ(StripColour(200), (Rgb{255, 255, 0}));
  EXPECT_EQ(StripColour(300), (Rgb{0, 255, 0}));
  EXPECT_EQ(StripColour(400), (Rgb{0, 255, 255}));
  EXPECT_EQ(StripColour(500), (Rgb{0, 0, 255}));
  EXPECT_EQ(StripColour(600), (Rgb{255, 0, 255}));
  EXPECT_EQ(StripColour(150), (Rgb{255, 128, 0}));  // 127.5 rounds to even
  EXPECT_EQ(StripColour(130), (Rgb{255, 76, 0}));   // 76.5 rounds to even
  EXPECT_EQ(StripColour(-5), StripColour(0));
}

// Against yellow (255, 255, 0), red channels get 255, green 255 and blue 0, and each write names
// the 1-based channel of its remark.
TEST(FaderMath, ColourGroupsFromRemarks) {
  const Rgb yellow = StripColour(200);
  struct Case {
    const char* name;
    std::vector<std::string> remarks;
    std::vector<std::pair<int, int>> writes;
  } cases[] = {
      {"two groups", {"R", "G", "B", "r", "g", "b"}, {{1, 255}, {2, 255}, {3, 0}, {4, 255}, {5, 255}, {6, 0}}},
      {"no blue closes nothing", {"R", "G"}, {}},
      {"group without green", {"x", "R", "", "B"}, {{2, 255}, {4, 0}}},
      {"group without red writes nothing", {"G", "B"}, {}},
      {"at most six groups",
       {"R", "B", "R", "B", "R", "B", "R", "B", "R", "B", "R", "B", "R", "B"},
       {{1, 255}, {2, 0}, {3, 255}, {4, 0}, {5, 255}, {6, 0}, {7, 255}, {8, 0}, {9, 255}, {10, 0}, {11, 255}, {12, 0}}},
  };
  // A group closes only at a blue remark that has a red one before it. Green is optional, lower
  // case counts, and only the first six groups write.
  for (const Case& c : cases) EXPECT_EQ(ColourWrites(ColourGroups(c.remarks), yellow), c.writes) << c.name;
}

TEST(FaderMath, XyPad) {
  // Index i is channel i + 1, so remarks[24] is channel 25, past the search range.
  std::vector<std::string> remarks(40);
  remarks[2] = "x";
  remarks[24] = "y";  // only channels 1..20 are searched
  EXPECT_FALSE(FindXyChannels(remarks).Both());
  remarks[9] = "Y";
  remarks[4] = "X";  // the last one wins
  const XyChannels xy = FindXyChannels(remarks);
  // The "x" at channel 3 was replaced by the "X" at channel 5, so letter case does not matter.
  EXPECT_EQ(xy.x, 5);
  EXPECT_EQ(xy.y, 10);
  const double extent = kXyPadOpen - 200;
  // Pointer positions clamp to 0..255, and the centre gives 127.
  EXPECT_EQ(XyValueForPointer(-10, extent), 0);
  EXPECT_EQ(XyValueForPointer(extent / 2, extent), 127);
  EXPECT_EQ(XyValueForPointer(extent + 50, extent), 255);
  EXPECT_DOUBLE_EQ(XyMarkerForValue(255, extent), extent);
}

}  // namespace
}  // namespace v860
