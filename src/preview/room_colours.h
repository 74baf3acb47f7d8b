// The room preview: what colour each lamp of the room shows for a room frame (code 51).
// One rule for the preview window and `v860ctl render`, so both show the same room.
//
//   const RoomLayout layout = LayoutOf(project);   // again whenever fixtures change
//   LampColours(layout, frame, colours);           // every frame
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/text.h"
#include "link/link.h"
#include "project/project.h"

namespace v860 {

// The colour part a channel stands for, from its description.
enum class ChannelRole : std::uint8_t { kNone, kRed, kGreen, kBlue, kWhite, kDimmer };

// Trimmed, with case and full-width Latin letters folded: "r", " Ｒ ", "红色", "Dimmer".
ChannelRole RoleOf(const Text& description);

struct LampColour {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const LampColour&) const = default;
};

// One lamp: a unit of a fixture with channels, at an address above 0.
struct LampPlace {
  int fixture = 0;  // 1..20
  int unit = 0;     // 1..20
  int address = 0;  // DMX address of the unit's channel 1
};

// The roles of one fixture's channels: for each role, the first channel (1-based) that has
// it, 0 when none.
struct FixtureRoles {
  int red = 0, green = 0, blue = 0, white = 0, dimmer = 0;
  int channels = 0;
  bool operator==(const FixtureRoles&) const = default;
};
FixtureRoles RolesOf(const Fixture& fixture);

// The lamps in order: fixture 1 unit 1, 1.2, ..., then fixture 2, ...
std::vector<LampPlace> RoomLamps(const Project& project);

// The value channel `channel` of a unit at `address` gets: 0 past DMX address 512.
inline std::uint8_t ChannelValue(const RoomFrame& frame, int address, int channel) {
  const long long a = static_cast<long long>(address) + channel - 1;
  return a >= 1 && a <= 512 ? frame[static_cast<std::size_t>(a - 1)] : 0;
}

LampColour UnitColour(const FixtureRoles& roles, const RoomFrame& frame, int address);

// Everything a preview needs about the room, taken once from the project.
struct RoomLayout {
  std::vector<LampPlace> lamps;
  std::array<FixtureRoles, kFixtures + 1> roles{};
};
RoomLayout LayoutOf(const Project& project);

// The colour of every lamp of the layout, in its order.
void LampColours(const RoomLayout& layout, const RoomFrame& frame, std::vector<LampColour>& colours);

}  // namespace v860
