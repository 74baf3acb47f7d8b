// The network transports: a TCP client (Wi-Fi link) and the UDP broadcast pair (TCP/IP
// link). Every connect and datagram passes AllowDestination first.
#pragma once

#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>
#include <functional>
#include <string>

#include "link/link.h"

namespace v860 {

// The socket layer's error number for a Qt socket error (10061 for a refused connection).
int SocketErrorNumber(QAbstractSocket::SocketError error);

class TcpClientTransport : public Transport {
 public:
  TcpClientTransport();
  // Starts connecting in the background; a destination the fuse refuses reports error
  // 10013. Ignored while a connection is up or under way.
  void Connect(const QString& host, quint16 port);
  void Close();
  bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  bool Idle() const { return socket_.state() == QAbstractSocket::UnconnectedState; }
  // All bytes at once on a connected socket; dropped otherwise.
  void Send(const Bytes& bytes);
  void Write(const Bytes& frame) override { Send(frame); }

  std::function<void(const Bytes&)> onReceived;
  std::function<void(int number, const std::string& description)> onError;
  // The peer closed a connection that was up.
  std::function<void()> onClosedByPeer;
  std::function<void()> onConnected;
  // The loopback-only fuse refused the destination or the look-up of its name: the address
  // or name and the reason. Called before onError (10013).
  std::function<void(const std::string& text)> onRefused;

 private:
  void ConnectTo(const QHostAddress& address, quint16 port);
  void ReportError(int number);

  QTcpSocket socket_;
  int lookupId_ = -1;
};

class UdpLinkTransport : public Transport {
 public:
  UdpLinkTransport();
  // The sender's destination and the receiver's local port; false (with the error's
  // description) when the local port cannot be bound.
  bool Open(const QString& broadcastAddress, quint16 broadcastPort, quint16 localPort, std::string* error = nullptr);
  void Close();
  bool Bound() const { return receiver_.state() == QAbstractSocket::BoundState; }
  // One datagram to the broadcast address; false when refused or not sent.
  bool SendDatagram(const Bytes& datagram);
  // The frame wrapped into one datagram.
  void Write(const Bytes& frame) override;

  // The frame bytes of every well-formed controller datagram.
  std::function<void(const Bytes&)> onReceived;
  // The loopback-only fuse refused the broadcast address; once per Open.
  std::function<void(const std::string& text)> onRefused;

 private:
  QUdpSocket sender_;
  QUdpSocket receiver_;
  QHostAddress destination_;
  quint16 destinationPort_ = 0;
  bool refusalTold_ = false;
};

}  // namespace v860
