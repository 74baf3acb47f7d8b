/*
 * Turns a project's fixtures and a room frame into lamp colours. Each channel description is
 * trimmed, folded and matched whole against a fixed name table to find a fixture's red, green,
 * blue, white and dimmer channels, and each unit with an address above 0 becomes a lamp. LayoutOf
 * gathers lamps and roles once; LampColours then reads every lamp's channels from a frame through
 * ChannelValue and mixes them in UnitColour. Roles are indexed by fixture number, so the layout
 * must be rebuilt when fixtures change.
 */
#include "preview/room_colours.h"

#include <algorithm>

namespace v860 {

namespace {

// Tab through carriage return count too, as do the no-break and ideographic spaces.
bool IsSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'\u00A0' || c == u'\u3000';
}

// Full-width Latin letters as ASCII, then upper case.
char16_t Fold(char16_t c) {
  if (c >= u'\uFF21' && c <= u'\uFF3A') c = static_cast<char16_t>(c - 0xFF21 + u'A');
  if (c >= u'\uFF41' && c <= u'\uFF5A') c = static_cast<char16_t>(c - 0xFF41 + u'a');
  if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return c;
}

struct Name {
  std::u16string_view text;
  ChannelRole role;
};

constexpr Name kNames[] = {
    {u"R", ChannelRole::kRed},        {u"红", ChannelRole::kRed},       {u"红色", ChannelRole::kRed},
    {u"RED", ChannelRole::kRed},      {u"G", ChannelRole::kGreen},      {u"绿", ChannelRole::kGreen},
    {u"绿色", ChannelRole::kGreen},   {u"GREEN", ChannelRole::kGreen},  {u"B", ChannelRole::kBlue},
    {u"蓝", ChannelRole::kBlue},      {u"蓝色", ChannelRole::kBlue},    {u"BLUE", ChannelRole::kBlue},
    {u"W", ChannelRole::kWhite},      {u"白", ChannelRole::kWhite},     {u"白色", ChannelRole::kWhite},
    {u"WHITE", ChannelRole::kWhite},  {u"总调光", ChannelRole::kDimmer}, {u"调光", ChannelRole::kDimmer},
    {u"亮度", ChannelRole::kDimmer},  {u"DIMMER", ChannelRole::kDimmer}, {u"DIM", ChannelRole::kDimmer},
};

std::uint8_t Capped(int v) { return static_cast<std::uint8_t>(std::min(v, 255)); }

}  // namespace

ChannelRole RoleOf(const Text& description) {
  std::size_t begin = 0, end = description.size();
  while (begin < end && IsSpace(description[begin])) ++begin;
  while (end > begin && IsSpace(description[end - 1])) --end;
  // No name is longer than six letters.
  if (end - begin > 6) return ChannelRole::kNone;
  // The whole folded text must equal a name, so "R1" or "RED 1" gives kNone.
  std::u16string folded;
  for (std::size_t i = begin; i < end; ++i) folded.push_back(Fold(description[i]));
  for (const Name& n : kNames)
    if (folded == n.text) return n.role;
  return ChannelRole::kNone;
}

FixtureRoles RolesOf(const Fixture& fixture) {
  FixtureRoles roles;
  // A negative channel count leaves no channels and so no roles.
  roles.channels = std::clamp(fixture.channelCount, 0, kChannels);
  // A later, lower channel overwrites a higher one: with "R" on channels 2 and 5, red ends as 2.
  for (int c = roles.channels; c >= 1; --c) {  // downwards: the first channel of a role wins
    switch (RoleOf(fixture.channelDescription[static_cast<std::size_t>(c)])) {
      case ChannelRole::kRed: roles.red = c; break;
      case ChannelRole::kGreen: roles.green = c; break;
      case ChannelRole::kBlue: roles.blue = c; break;
      case ChannelRole::kWhite: roles.white = c; break;
      case ChannelRole::kDimmer: roles.dimmer = c; break;
      case ChannelRole::kNone: break;
    }
  }
  return roles;
}

std::vector<LampPlace> RoomLamps(const Project& project) {
  std::vector<LampPlace> lamps;
  for (int f = 1; f <= kFixtures; ++f) {
    const Fixture& fixture = project.fixtures[static_cast<std::size_t>(f)];
    if (fixture.channelCount <= 0) continue;
    // Units beyond kUnits are ignored.
    const int units = std::min(fixture.unitCount, kUnits);
    for (int u = 1; u <= units; ++u) {
      const int address = fixture.unitAddress[static_cast<std::size_t>(u)];
      // Units at address 0 or below give no lamp, so a fixture's unit numbers may have gaps.
      if (address > 0) lamps.push_back({f, u, address});
    }
  }
  return lamps;
}

LampColour UnitColour(const FixtureRoles& roles, const RoomFrame& frame, int address) {
  const auto value = [&](int channel) -> int { return channel > 0 ? ChannelValue(frame, address, channel) : 0; };
  int r = 0, g = 0, b = 0;
  // White is added to each primary, capped at 255: red 200 and white 100 give 255, 100, 100.
  if (roles.red || roles.green || roles.blue || roles.white) {
    const int w = value(roles.white);
    r = std::min(value(roles.red) + w, 255);
    g = std::min(value(roles.green) + w, 255);
    b = std::min(value(roles.blue) + w, 255);
  } else if (roles.dimmer) {
    // A dimmer alone shows full white, scaled by the dimmer below.
    r = g = b = 255;
  } else {
    // With no role, the brightest channel is shown as grey.
    for (int c = 1; c <= roles.channels; ++c) r = std::max(r, value(c));
    g = b = r;
  }
  if (roles.dimmer) {
    const int d = value(roles.dimmer);
    // The dimmer scales linearly: 255 at dimmer 128 gives 128.
    r = r * d / 255;
    g = g * d / 255;
    b = b * d / 255;
  }
  return {Capped(r), Capped(g), Capped(b)};
}

RoomLayout LayoutOf(const Project& project) {
  RoomLayout layout;
  layout.lamps = RoomLamps(project);
  for (int f = 1; f <= kFixtures; ++f)
    layout.roles[static_cast<std::size_t>(f)] = RolesOf(project.fixtures[static_cast<std::size_t>(f)]);
  return layout;
}

void LampColours(const RoomLayout& layout, const RoomFrame& frame, std::vector<LampColour>& colours) {
  // Resizing keeps the caller's vector, so it can be reused from frame to frame.
  colours.resize(layout.lamps.size());
  for (std::size_t i = 0; i < layout.lamps.size(); ++i) {
    const LampPlace& lamp = layout.lamps[i];
    colours[i] = UnitColour(layout.roles[static_cast<std::size_t>(lamp.fixture)], frame, lamp.address);
  }
}

}  // namespace v860
