// The one gate every outgoing connection and datagram passes. With V860_LOOPBACK_ONLY=1
// (development machines, tests) only 127.0.0.0/8 may be reached.
#pragma once

#include <QHostAddress>

namespace v860 {

bool LoopbackOnly();
// False, with a log line, when the destination is refused.
bool AllowDestination(const QHostAddress& address);
// What the user is told when the fuse refuses `address`: the address and the reason.
QString RefusalText(const QHostAddress& address);

}  // namespace v860
