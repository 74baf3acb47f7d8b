/*
 * Adapts Qt sockets to the Transport interface. The TCP client connects to a literal address
 * directly. Otherwise it refuses a name under the fuse, or resolves it in the background while
 * lookupId_ marks the look-up as in flight. ConnectTo checks AllowDestination before
 * connectToHost. Socket errors become numbers through SocketErrorNumber and reach onError with
 * SocketErrorDescription. The UDP pair keeps the destination fixed at Open, sends through sender_,
 * and unwraps what receiver_ gets, dropping malformed datagrams.
 */
#include "platform/socket_transports.h"

#include <QHostInfo>
#include <QNetworkDatagram>

#include "link/datagram.h"
#include "link/socket_errors.h"
#include "platform/net_guard.h"

namespace v860 {

int SocketErrorNumber(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return 10061;
    case QAbstractSocket::RemoteHostClosedError:
      return 10054;
    case QAbstractSocket::HostNotFoundError:
      return 11001;
    case QAbstractSocket::SocketAccessError:
      return 10013;
    case QAbstractSocket::SocketResourceError:
      return 10055;
    case QAbstractSocket::SocketTimeoutError:
      return 10060;
    case QAbstractSocket::DatagramTooLargeError:
      return 10040;
    case QAbstractSocket::NetworkError:
      return 10051;
    case QAbstractSocket::AddressInUseError:
      return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
      return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
      return 10045;
    case QAbstractSocket::UnfinishedSocketOperationError:
      return 10036;
    case QAbstractSocket::OperationError:
      return 10022;
    // Any error not listed reaches onError as 0.
    default:
      return 0;
  }
}

TcpClientTransport::TcpClientTransport() {
  QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] {
    // Everything buffered is handed over in one call. Chunk boundaries follow the network, not
    // frames.
    const QByteArray data = socket_.readAll();
    if (!data.isEmpty() && onReceived) onReceived(Bytes(data.begin(), data.end()));
  });
  QObject::connect(&socket_, &QTcpSocket::connected, &socket_, [this] {
    // Turns off send coalescing so short frames leave without delay.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (onConnected) onConnected();
  });
  QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_, [this](QAbstractSocket::SocketError error) {
    // A peer's close reaches only onClosedByPeer; onError is not called for it.
    if (error == QAbstractSocket::RemoteHostClosedError) {
      // An orderly close by the peer is no error of the socket layer.
      if (onClosedByPeer) onClosedByPeer();
      return;
    }
    ReportError(SocketErrorNumber(error));
  });
}

void TcpClientTransport::ReportError(int number) {
  if (onError) onError(number, SocketErrorDescription(number));
}

void TcpClientTransport::Connect(const QString& host, quint16 port) {
  // While a look-up runs the socket is still unconnected, so Idle alone would let a second Connect
  // start another look-up.
  if (!Idle() || lookupId_ >= 0) return;
  if (const QHostAddress address = LiteralAddress(host); !address.isNull()) {
    ConnectTo(address, port);
    return;
  }
  // Under the fuse a name is refused before any look-up: the query itself would leave.
  if (!AllowLookup(host)) {
    if (onRefused) onRefused(LookupRefusalText(host).toStdString());
    // The same number as a refused destination, so callers handle both refusals alike.
    ReportError(10013);
    return;
  }
  // A host name: resolved in the background, never waited for.
  lookupId_ = QHostInfo::lookupHost(host.trimmed(), &socket_, [this, port](const QHostInfo& info) {
    // Cleared first so a new Connect is accepted even from the failure path below.
    lookupId_ = -1;
    // A look-up that succeeds with no addresses counts as host not found.
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
      ReportError(11001);
      return;
    }
    // Only the first address is tried. A refused or unreachable one is not followed by the others.
    ConnectTo(info.addresses().first(), port);
  });
}

void TcpClientTransport::ConnectTo(const QHostAddress& address, quint16 port) {
  if (!AllowDestination(address)) {
    if (onRefused) onRefused(RefusalText(address).toStdString());
    ReportError(10013);
    return;
  }
  socket_.connectToHost(address, port);
}

void TcpClientTransport::Close() {
  // Aborting the look-up keeps its result from connecting after Close.
  if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
  lookupId_ = -1;
  socket_.abort();
}

void TcpClientTransport::Send(const Bytes& bytes) {
  // Bytes given while still connecting are dropped, not queued.
  if (!Connected() || bytes.empty()) return;
  socket_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  socket_.flush();
}

UdpLinkTransport::UdpLinkTransport() {
  QObject::connect(&receiver_, &QUdpSocket::readyRead, &receiver_, [this] {
    // One signal may cover several datagrams, so all pending ones are drained. Empty ones are
    // skipped.
    while (receiver_.hasPendingDatagrams()) {
      const QNetworkDatagram datagram = receiver_.receiveDatagram();
      const QByteArray data = datagram.data();
      if (data.isEmpty()) continue;
      const std::optional<Bytes> frame = UnwrapDatagram(std::span<const std::uint8_t>(
          reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())));
      if (frame && onReceived) onReceived(*frame);
    }
  });
}

bool UdpLinkTransport::Open(const QString& broadcastAddress, quint16 broadcastPort, quint16 localPort,
                            std::string* error) {
  Close();
  // Reset so each Open reports a refusal again, once.
  refusalTold_ = false;
  // No look-up here: a host name gives a null destination and every SendDatagram then returns
  // false.
  destination_ = LiteralAddress(broadcastAddress);
  destinationPort_ = broadcastPort;
  // Broadcasts reach only sockets bound to the any-address.
  if (!receiver_.bind(QHostAddress::AnyIPv4, localPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
    if (error) *error = SocketErrorDescription(SocketErrorNumber(receiver_.error()));
    return false;
  }
  return true;
}

void UdpLinkTransport::Close() {
  sender_.close();
  receiver_.close();
}

bool UdpLinkTransport::SendDatagram(const Bytes& datagram) {
  // A null address or port 0 means nothing usable was opened.
  if (destination_.isNull() || destinationPort_ == 0) return false;
  if (!AllowDestination(destination_)) {
    if (!refusalTold_ && onRefused) onRefused(RefusalText(destination_).toStdString());
    refusalTold_ = true;
    return false;
  }
  const qint64 n = sender_.writeDatagram(reinterpret_cast<const char*>(datagram.data()),
                                         static_cast<qint64>(datagram.size()), destination_, destinationPort_);
  // A short write counts as a failure, like -1.
  return n == static_cast<qint64>(datagram.size());
}

// The send result is not reported; a refused or failed datagram is lost silently.
void UdpLinkTransport::Write(const Bytes& frame) { SendDatagram(WrapDatagram(frame)); }

}  // namespace v860
