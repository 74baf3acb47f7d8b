// What the connection makes of the controller's replies.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "link/link.h"

namespace v860 {

// "机器版本：" + the version characters of an A1 reply; nullopt for other codes.
std::optional<std::string> VersionCaption(const Reply& reply);

// 9 after A0 09; otherwise the variant stays.
int VariantAfter(const Reply& reply, int variant);

// The blank live frame: code 51, 512 channels at 0, relays 1..21 off except the relays
// 1..12 kept on while testing.
std::string BlankFrameCommand(const std::array<bool, 12>& keptOn);

}  // namespace v860
