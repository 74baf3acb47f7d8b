// A link named on the command line: serial:DEVICE, wifi:HOST:PORT, tcpip:ADDR:PORT:LOCALPORT.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "link/link_connection.h"

namespace v860::ctl {

struct LinkTarget {
  LinkKind kind = LinkKind::kNone;
  QString device, host;
  quint16 port = 0, localPort = 0;
};

std::optional<quint16> PortNumber(const std::string& text);

// serial:DEVICE, wifi:HOST:PORT, tcpip:ADDR:PORT:LOCALPORT
std::optional<LinkTarget> ParseLink(const std::string& target);

}  // namespace v860::ctl
