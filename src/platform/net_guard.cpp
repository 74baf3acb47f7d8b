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

}  // namespace v860
