// The one gate every outgoing connection and datagram passes. With V860_LOOPBACK_ONLY=1
// (development machines, tests) only 127.0.0.0/8 may be reached, and no host name but
// localhost is looked up: a look-up itself would send a query to the resolver.
#pragma once

#include <QHostAddress>
#include <QString>

namespace v860 {

bool LoopbackOnly();
// False, with a log line, when the destination is refused.
bool AllowDestination(const QHostAddress& address);
// What the user is told when the fuse refuses `address`: the address and the reason.
QString RefusalText(const QHostAddress& address);

// The address `host` names without a look-up: a numeric address (an IPv4 address mapped
// into IPv6 as its IPv4 form), or 127.0.0.1 for "localhost" in any case, with or without the
// final dot. Null for every other name.
QHostAddress LiteralAddress(const QString& host);
// Whether `host` may be looked up: always, unless the fuse is set and it is a name other
// than localhost. False comes with a log line.
bool AllowLookup(const QString& host);
// What the user is told when the fuse refuses to look up `host`.
QString LookupRefusalText(const QString& host);

}  // namespace v860
