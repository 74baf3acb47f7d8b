// The link windows' reactions to replies, apart from the windows.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "link/link.h"

namespace v860 {

inline constexpr char kLinkSerial[] = "串口";
inline constexpr char kLinkWifi[] = "Wifi";
inline constexpr char kLinkTcpip[] = "TCPIP";

// The caption's link status once `activeLink` has answered the handshake.
std::string ConnectedStatus(const std::string& activeLink);

// The handshake answer for the link window `ownLink`: code CC while that link is active.
bool IsHandshakeFor(const Reply& reply, const std::string& activeLink, const std::string& ownLink);

// "机器版本：" + the version characters of an A1 reply; nullopt for other codes.
std::optional<std::string> VersionCaption(const Reply& reply);

// 9 after A0 09; otherwise the variant stays.
int VariantAfter(const Reply& reply, int variant);

// The blank live frame: code 51, 512 channels at 0, relays 1..21 off except the relays
// 1..12 kept on while testing.
std::string BlankFrameCommand(const std::array<bool, 12>& keptOn);

}  // namespace v860
