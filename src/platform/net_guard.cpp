/*
 * Implements the loopback-only fuse. The environment variable is read again on every call and only
 * the exact value "1" turns it on. Names are refused before any look-up, while numeric addresses
 * pass AllowLookup and are judged later by AllowDestination.
 */
#include "platform/net_guard.h"

#include <QtGlobal>

namespace v860 {

bool LoopbackOnly() { return qEnvironmentVariable("V860_LOOPBACK_ONLY") == QLatin1String("1"); }

bool AllowDestination(const QHostAddress& address) {
  if (!LoopbackOnly()) return true;
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  const bool loopback = isV4 ? (v4 >> 24) == 127 : address.isLoopback();
  if (!loopback) qWarning("V860_LOOPBACK_ONLY: refused destination %s", qPrintable(address.toString()));
  return loopback;
}

QString RefusalText(const QHostAddress& address) {
  return QStringLiteral("不允许连接 %1：已设置 V860_LOOPBACK_ONLY=1，只允许本机回环地址 127.0.0.0/8")
      .arg(address.toString());
}

QHostAddress LiteralAddress(const QString& host) {
  const QString h = host.trimmed();
  if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
      h.compare(QLatin1String("localhost."), Qt::CaseInsensitive) == 0)
    return QHostAddress(QHostAddress::LocalHost);
  QHostAddress address;
  // Text that does not parse gives a null address, which callers treat as a host name.
  if (!address.setAddress(h)) return {};
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4) : address;
}

bool AllowLookup(const QString& host) {
  if (!LoopbackOnly() || !LiteralAddress(host).isNull()) return true;
  qWarning("V860_LOOPBACK_ONLY: refused to look up %s", qPrintable(host.trimmed()));
  return false;
}

QString LookupRefusalText(const QString& host) {
  return QStringLiteral("不允许连接 %1：已设置 V860_LOOPBACK_ONLY=1，只允许本机回环地址 127.0.0.0/8 和 localhost，主机名不查询")
      .arg(host.trimmed());
}

}  // namespace v860
