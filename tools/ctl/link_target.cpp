/*
 * Turns a --link value into a LinkTarget by its kind prefix, splitting the rest on colons; any
 * malformed part or port outside 1..65535 gives nullopt rather than a partly filled target.
 */
#include "link_target.h"

#include <vector>

#include "app/numbers.h"
#include "link/link_connection.h"

namespace v860::ctl {

std::optional<quint16> PortNumber(const std::string& text) {
  const auto n = ParseWholeNumber(text, 1, 65535);
  if (!n) return std::nullopt;
  return static_cast<quint16>(*n);
}

// serial:DEVICE, wifi:HOST:PORT, tcpip:ADDR:PORT:LOCALPORT
std::optional<LinkTarget> ParseLink(const std::string& target) {
  LinkTarget link;
  const auto colon = target.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string kind = target.substr(0, colon), rest = target.substr(colon + 1);
  if (kind == "serial") {
    // A serial device is everything after the first colon, taken as it stands, so the device text
    // may itself contain colons.
    if (rest.empty()) return std::nullopt;
    link.kind = LinkKind::kSerial;
    link.device = QString::fromStdString(rest);
    return link;
  }
  std::vector<std::string> parts;
  // Empty parts are kept: "h::5" splits into "h", "" and "5", and the empty one then fails
  // PortNumber.
  for (std::size_t start = 0;;) {
    const auto next = rest.find(':', start);
    parts.push_back(rest.substr(start, next - start));
    if (next == std::string::npos) break;
    start = next + 1;
  }
  // Exactly two parts are required, so a host containing colons is refused; "wifi:host:8899" gives
  // host "host" and port 8899.
  if (kind == "wifi" && parts.size() == 2 && !parts[0].empty()) {
    const auto port = PortNumber(parts[1]);
    if (!port) return std::nullopt;
    link.kind = LinkKind::kWifi;
    link.host = QString::fromStdString(parts[0]);
    link.port = *port;
    return link;
  }
  if (kind == "tcpip" && parts.size() == 3 && !parts[0].empty()) {
    const auto port = PortNumber(parts[1]), local = PortNumber(parts[2]);
    if (!port || !local) return std::nullopt;
    link.kind = LinkKind::kTcpip;
    link.host = QString::fromStdString(parts[0]);
    link.port = *port;
    link.localPort = *local;
    return link;
  }
  return std::nullopt;
}

}  // namespace v860::ctl
