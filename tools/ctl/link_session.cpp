/*
 * Connects a console to one controller for the length of a command. Open builds the transport the
 * target names (serial port, TCP client or UDP socket), routes its received bytes into the
 * console's Link, and hands LinkConnection an endpoint of open, close and is-open callbacks before
 * starting Connect. Transport trouble comes back through Lose, which records lost_ and tells the
 * connection, and refusals are recorded in refusal_. Ready and Failed compare the console clock
 * with begin_ and with the connection's connect time. Close, also run by the destructor, detaches
 * every callback before closing, so no lambda holding `this` or a transport pointer runs
 * afterwards.
 */
#include "link_session.h"

#include "app/numbers.h"
#include "platform/serial_port.h"
#include "platform/socket_transports.h"

namespace v860::ctl {

LinkSession::LinkSession(Console& console, const LinkTarget& target, const std::filesystem::path& dataDir,
                         std::function<void(const std::string&)> note)
    : console_(console), target_(target), dataDir_(dataDir), note_(std::move(note)) {
  // Passwords and the version text go into the project's identity here, before Open can start any
  // handshake that might use them.
  LoadPasswords(dataDir, console_.project.identity);
  console_.project.identity.versionText = kVersionText;
  LinkConnection& connection = console_.connection;
  connection.onLog = [this](LinkKind, const std::string& line) {
    // A controller that stays silent ends the command with 未连接！ instead.
    if (line != kNoAnswer && line != kPortWillNotOpen) Note(line);
  };
  // An empty controller version prints nothing, so only a version actually reported is noted.
  connection.onVersionChanged = [this] {
    if (!console_.link.controllerVersion.empty()) Note(console_.link.controllerVersion);
  };
}

LinkSession::~LinkSession() { Close(); }

bool LinkSession::Open() {
  // Set on each Open; Failed measures its kConnectMs limit from this moment.
  begin_ = console_.clock.NowMs();
  Link& link = console_.link;
  LinkConnection& connection = console_.connection;
  if (target_.kind == LinkKind::kSerial) {
    serial_ = std::make_unique<SerialPortModule>();
    SerialPortModule* port = serial_.get();
    // The transport callbacks and endpoint lambdas hold raw pointers into transports this session
    // owns; Close clears them and resets the endpoints so none outlives the session.
    serial_->onReceived = [&link](const Bytes& b) { link.TakeReceived(b); };
    serial_->onLost = [this] { Lose("串口已断开", "串口已断开"); };
    connection.SetEndpoint(LinkKind::kSerial, {port,
                                               [port, device = target_.device](int baud) {
                                                 // A port without a handle is closed before
                                                 // reopening; whether opening succeeded is judged
                                                 // only by whether a handle now exists.
                                                 if (!port->HasHandle()) port->Close();
                                                 port->Open(device, baud);
                                                 return port->HasHandle();
                                               },
                                               [port] { port->Close(); }, [port] { return port->HasHandle(); }});
    // The rate of the serial window's setting, else the controller's usual one.
    const int baud = ParseWholeNumber(SettingsFile(dataDir_).Read("波特率"), 1, 9999999).value_or(kReopenBaud);
    // A serial open succeeds or fails at once, so only this path can return false after a failed
    // connect.
    if (!connection.Connect(LinkKind::kSerial, baud)) {
      openProblem_ = "串口打开失败：" + target_.device.toStdString();
      Note(openProblem_);
      return false;
    }
    return true;
  }
  if (target_.kind == LinkKind::kWifi) {
    tcp_ = std::make_unique<TcpClientTransport>();
    TcpClientTransport* client = tcp_.get();
    tcp_->onReceived = [&link](const Bytes& b) { link.TakeReceived(b); };
    // TCP completes later: the open lambda returns true at once, and onConnected tells the
    // connection when the socket is really up, so wifi's Open always returns true and failure
    // shows only through Failed.
    tcp_->onConnected = [&connection] { connection.Opened(LinkKind::kWifi); };
    // A refusal is followed by an error, which ends the attempt.
    tcp_->onRefused = [this](const std::string& text) {
      Note(text);
      // A non-empty refusal_ makes Failed true while the link is not yet Ready.
      refusal_ = text;
    };
    tcp_->onError = [this](int number, const std::string& text) {
      Lose("socket error " + std::to_string(number) + ": " + text, text);
    };
    tcp_->onClosedByPeer = [this] { Lose("connection closed by the controller", "连接已断开"); };
    connection.SetEndpoint(LinkKind::kWifi, {client,
                                             [client, host = target_.host, port = target_.port](int) {
                                               client->Connect(host, port);
                                               return true;
                                             },
                                             [client] { client->Close(); }, [client] { return client->Connected(); }});
    connection.Connect(LinkKind::kWifi);
    return true;
  }
  // Every kind other than serial and wifi takes this path and is registered as LinkKind::kTcpip.
  udp_ = std::make_unique<UdpLinkTransport>();
  UdpLinkTransport* udp = udp_.get();
  udp_->onReceived = [&link](const Bytes& b) { link.TakeReceived(b); };
  udp_->onRefused = [this](const std::string& text) {
    Note(text);
    refusal_ = text;
  };
  std::string error;
  // The UDP socket is bound here, synchronously; the endpoint's open callback only reports whether
  // it is still bound.
  if (!udp_->Open(target_.host, target_.port, target_.localPort, &error)) {
    openProblem_ = "UDP: " + error;
    Note(openProblem_);
    return false;
  }
  connection.SetEndpoint(LinkKind::kTcpip,
                         {udp, [udp](int) { return udp->Bound(); }, [udp] { udp->Close(); }, [udp] { return udp->Bound(); }});
  connection.Connect(LinkKind::kTcpip);
  return true;
}

// `text` is what gets printed and kept in lost_, while `reason` is the shorter text passed to the
// connection.
void LinkSession::Lose(const std::string& text, const std::string& reason) {
  Note(text);
  lost_ = text;
  console_.connection.Lost(target_.kind, reason);
}

void LinkSession::Tick() {
  // Only a serial port is checked for a hang-up; TCP and UDP report loss through their own
  // callbacks.
  if (serial_) serial_->CheckHangUp();
  console_.scheduler.Tick();
}

bool LinkSession::Ready() const {
  const LinkConnection& connection = console_.connection;
  // Ready starts kAfterHandshakeMs after the connect time: connected at 1000 ms, Ready from 1300
  // ms.
  return connection.Connected() && console_.clock.NowMs() - connection.ConnectedAtMs() >= kAfterHandshakeMs;
}

bool LinkSession::Failed() const {
  if (Ready()) return false;
  // The timeout uses >, so with begin_ at 0 the attempt counts as failed from 3001 ms on, and only
  // while not Ready.
  return !lost_.empty() || !refusal_.empty() || console_.clock.NowMs() - begin_ > kConnectMs;
}

void LinkSession::Close() {
  LinkConnection& connection = console_.connection;
  connection.Close();
  connection.onLog = nullptr;
  connection.onVersionChanged = nullptr;
  // Endpoints of all three kinds are reset whichever one was used, so the connection keeps no
  // pointer to a transport about to close.
  for (LinkKind kind : {LinkKind::kSerial, LinkKind::kWifi, LinkKind::kTcpip}) connection.SetEndpoint(kind, {});
  if (serial_) {
    serial_->onLost = nullptr;
    serial_->onReceived = nullptr;
    serial_->Close();
  }
  if (tcp_) {
    tcp_->onError = nullptr;
    tcp_->onClosedByPeer = nullptr;
    tcp_->onReceived = nullptr;
    tcp_->onConnected = nullptr;
    tcp_->onRefused = nullptr;
    tcp_->Close();
  }
  if (udp_) {
    udp_->onReceived = nullptr;
    udp_->onRefused = nullptr;
    udp_->Close();
  }
}

}  // namespace v860::ctl
