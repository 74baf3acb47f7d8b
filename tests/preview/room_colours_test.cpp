/*
 * Checks how the room preview turns fixture data into lamps: which colour role a channel
 * description names, how a unit's colour comes from the channel values at its address, and which
 * units become lamps and in what order. The cases build a Project by hand and run LayoutOf on it,
 * then LampColours with a RoomFrame, so the layout comes first and the colour vector follows the
 * layout's lamp order.
 */
#include "preview/room_colours.h"

#include <gtest/gtest.h>

namespace v860 {
namespace {

TEST(RoomColours, RoleOfDescriptions) {
  struct Case {
    Text description;
    ChannelRole role;
  };
  // A description is trimmed of spaces, tabs, ideographic spaces and no-break spaces, and matched
  // regardless of case or full width. It must name exactly one role as a whole, so a second word,
  // a run of letters or a suffix gives kNone.
  const Case cases[] = {
      {u"R", ChannelRole::kRed},
      {u"r", ChannelRole::kRed},
      {u"  Red\t", ChannelRole::kRed},
      {u"\u3000红色\u3000", ChannelRole::kRed},
      {u"红", ChannelRole::kRed},
      {u"Ｒ", ChannelRole::kRed},          // full width
      {u"ｇｒｅｅｎ", ChannelRole::kGreen},  // full width, lower case
      {u"绿色", ChannelRole::kGreen},
      {u"b", ChannelRole::kBlue},
      {u"蓝", ChannelRole::kBlue},
      {u"BLUE", ChannelRole::kBlue},
      {u"w", ChannelRole::kWhite},
      {u"白色", ChannelRole::kWhite},
      {u"White", ChannelRole::kWhite},
      {u"总调光", ChannelRole::kDimmer},
      {u"调光", ChannelRole::kDimmer},
      {u"亮度", ChannelRole::kDimmer},
      {u"dim", ChannelRole::kDimmer},
      {u"Ｄｉｍｍｅｒ", ChannelRole::kDimmer},
      {u"", ChannelRole::kNone},
      {u"   ", ChannelRole::kNone},
      {u"R G", ChannelRole::kNone},
      {u"RGB", ChannelRole::kNone},
      {u"红绿", ChannelRole::kNone},
      {u"频闪", ChannelRole::kNone},
      {u"X", ChannelRole::kNone},
      {u"dimmer2", ChannelRole::kNone},
      {u"R\u00A0", ChannelRole::kRed},
  };
  for (const Case& c : cases) EXPECT_EQ(RoleOf(c.description), c.role) << Utf8(c.description);
}

Fixture MakeFixture(std::initializer_list<const char16_t*> descriptions, std::initializer_list<int> addresses) {
  Fixture f;
  f.name = u"灯";
  // Pre-incrementing the counts fills channels and units from index 1 and leaves index 0 unused.
  // Each count ends equal to the number of items given.
  for (const char16_t* d : descriptions) f.channelDescription[static_cast<std::size_t>(++f.channelCount)] = d;
  for (int a : addresses) f.unitAddress[static_cast<std::size_t>(++f.unitCount)] = a;
  return f;
}

RoomFrame FrameWith(std::initializer_list<std::pair<int, int>> addressValues) {
  RoomFrame frame{};
  // Addresses are 1-based, so address a lands at index a - 1. Addresses above 512 are written too,
  // so the cases can show that those values are ignored.
  for (auto [a, v] : addressValues) frame[static_cast<std::size_t>(a - 1)] = static_cast<std::uint8_t>(v);
  return frame;
}

TEST(RoomColours, ColourOfAUnit) {
  struct Case {
    const char* what;
    Fixture fixture;
    RoomFrame frame;
    LampColour colour;
  };
  // These results match scaling each part by dimmer / 255 and dropping the fraction: 100 * 128 /
  // 255 is 50.2, giving 50, and 1 * 128 / 255 is 0.5, giving 0. White adds to each part and is
  // capped, so 200 + 100 gives 255.
  const Case cases[] = {
      {"RGB only", MakeFixture({u"R", u"G", u"B"}, {10}), FrameWith({{10, 200}, {11, 100}, {12, 7}}), {200, 100, 7}},
      {"RGB with a dimmer at half",
       MakeFixture({u"调光", u"R", u"G", u"B"}, {1}),
       FrameWith({{1, 128}, {2, 255}, {3, 100}, {4, 1}}),
       {128, 50, 0}},
      {"white adds to each part, capped",
       MakeFixture({u"R", u"G", u"B", u"W"}, {1}),
       FrameWith({{1, 200}, {2, 10}, {3, 0}, {4, 100}}),
       {255, 110, 100}},
      {"W only", MakeFixture({u"W"}, {5}), FrameWith({{5, 90}}), {90, 90, 90}},
      {"red only: the missing parts are 0", MakeFixture({u"频闪", u"红"}, {5}), FrameWith({{5, 9}, {6, 80}}), {80, 0, 0}},
      {"dimmer only", MakeFixture({u"亮度", u"频闪"}, {3}), FrameWith({{3, 51}, {4, 255}}), {51, 51, 51}},
      {"no roles: the highest channel",
       MakeFixture({u"pan", u"tilt", u""}, {3}),
       FrameWith({{3, 20}, {4, 140}, {5, 60}}),
       {140, 140, 140}},
      {"the first channel of a role counts",
       MakeFixture({u"R", u"r", u"dim", u"DIMMER"}, {1}),
       FrameWith({{1, 100}, {2, 255}, {3, 255}, {4, 0}}),
       {100, 0, 0}},
      {"channels past 512 read 0, not the relays",
       MakeFixture({u"R", u"G", u"B"}, {511}),
       FrameWith({{511, 40}, {512, 50}, {513, 255}}),
       {40, 50, 0}},
      {"a unit wholly past 512 is dark",
       MakeFixture({u"pan"}, {600}),
       FrameWith({{513, 255}, {533, 255}}),
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Project p;
    p.fixtures[1] = c.fixture;
    const RoomLayout layout = LayoutOf(p);
    std::vector<LampColour> colours;
    LampColours(layout, c.frame, colours);
    // Each case has one fixture with one unit, so it yields exactly one lamp. A unit wholly past
    // 512 is still a lamp, painted dark.
    ASSERT_EQ(colours.size(), 1u) << c.what;
    EXPECT_EQ(colours[0], c.colour) << c.what << ": " << int(colours[0].r) << "," << int(colours[0].g) << ","
                                    << int(colours[0].b);
  }
}

TEST(RoomColours, LampsInOrderWithoutAddressZeroOrEmptyFixtures) {
  Project p;
  p.fixtures[1] = MakeFixture({u"R"}, {1, 0, 3});
  p.fixtures[2] = MakeFixture({}, {20, 21});     // no channels
  p.fixtures[3] = MakeFixture({u"W"}, {});       // no units
  p.fixtures[4] = MakeFixture({u"W", u"dim"}, {7, -4, 9});
  p.fixtures[20] = MakeFixture({u"G"}, {100});
  const RoomLayout layout = LayoutOf(p);
  std::vector<std::pair<int, int>> got;
  for (const LampPlace& l : layout.lamps) got.emplace_back(l.fixture, l.unit);
  // A unit at address 0 or below gives no lamp, and neither does a fixture with no channels or no
  // units. The rest follow fixture order, then unit order.
  const std::vector<std::pair<int, int>> want = {{1, 1}, {1, 3}, {4, 1}, {4, 3}, {20, 1}};
  EXPECT_EQ(got, want);

  const RoomFrame frame = FrameWith({{1, 11}, {3, 33}, {7, 255}, {8, 255}, {9, 200}, {10, 51}, {100, 70}});
  std::vector<LampColour> colours;
  LampColours(layout, frame, colours);
  // Fixture 4 unit 3 is at address 9: white 200 under a dimmer of 51 gives 200 * 51 / 255 = 40 on
  // each part. Unit 1 at address 7 has both channels at 255, so it is full white.
  const std::vector<LampColour> want_colours = {{11, 0, 0}, {33, 0, 0}, {255, 255, 255}, {40, 40, 40}, {0, 70, 0}};
  EXPECT_EQ(colours, want_colours);
}

}  // namespace
}  // namespace v860
