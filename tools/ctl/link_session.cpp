#include "link_session.h"

#include "app/numbers.h"
#include "link/link_replies.h"
#include "platform/serial_port.h"
#include "platform/socket_transports.h"

namespace v860::ctl {

namespace {

constexpr int kUsualBaud = 115200;

}  // namespace

LinkConnection::LinkConnection(Console& console, const LinkTarget& target, const std::filesystem::path& dataDir,
                               std::function<void(const std::string&)> note)
    : console_(console), target_(target), dataDir_(dataDir), note_(std::move(note)) {
  LoadPasswords(dataDir, console_.project.identity);
  console_.project.identity.versionText = kVersionText;
  console_.activeLink = target.kind;
  Link& link = console_.link;
  const ReplySlot slot = target.kind == kLinkSerial ? ReplySlot::kSerial
                         : target.kind == kLinkWifi ? ReplySlot::kWifi
                                                    : ReplySlot::kTcpip;
  link.SetReplyHandler(slot, [this, own = target.kind](const Reply& reply) {
    if (!IsHandshakeFor(reply, console_.activeLink, own) || console_.link.connected) return;
    console_.link.connected = true;
    console_.SetLinkStatus(ConnectedStatus(own));
    connectedAt_ = console_.clock.NowMs();
    Note("连接成功！");
  });
  link.onEchoSuspected = [this] { Note(kEchoWarning); };
  link.SetReplyHandler(ReplySlot::kVersion, [this](const Reply& reply) {
    console_.link.controllerVariant = VariantAfter(reply, console_.link.controllerVariant);
    if (auto version = VersionCaption(reply)) Note(*version);
  });
}

LinkConnection::~LinkConnection() { Close(); }

bool LinkConnection::Open() {
  begin_ = console_.clock.NowMs();
  Link& link = console_.link;
  if (target_.kind == kLinkSerial) {
    serial_ = std::make_unique<SerialPortModule>();
    serial_->onReceived = [&link](const Bytes& b) { link.TakeReceived(b); };
    serial_->onLost = [this] { Lose("串口已断开", "串口已断开"); };
    // The rate of the serial window's setting, else the controller's usual one.
    const int baud = ParseWholeNumber(SettingsFile(dataDir_).Read("波特率"), 1, 9999999).value_or(kUsualBaud);
    if (!serial_->Open(target_.device, baud) || !serial_->HasHandle()) {
      openProblem_ = "串口打开失败：" + target_.device.toStdString();
      Note(openProblem_);
      return false;
    }
    link.SetTransport(serial_.get());
    linkUp_ = true;
    return true;
  }
  if (target_.kind == kLinkWifi) {
    tcp_ = std::make_unique<TcpClientTransport>();
    tcp_->onReceived = [&link](const Bytes& b) { link.TakeReceived(b); };
    tcp_->onConnected = [this] { linkUp_ = true; };
    // A refusal is followed by an error, which ends the attempt.
    tcp_->onRefused = [this](const std::string& text) {
      Note(text);
      refusal_ = text;
    };
    tcp_->onError = [this](int number, const std::string& text) {
      Lose("socket error " + std::to_string(number) + ": " + text, text);
    };
    tcp_->onClosedByPeer = [this] { Lose("connection closed by the controller", "连接已断开"); };
    link.SetTransport(tcp_.get());
    tcp_->Connect(target_.host, target_.port);
    return true;
  }
  udp_ = std::make_unique<UdpLinkTransport>();
  udp_->onReceived = [&link](const Bytes& b) { link.TakeReceived(b); };
  udp_->onRefused = [this](const std::string& text) {
    Note(text);
    refusal_ = text;
  };
  std::string error;
  if (!udp_->Open(target_.host, target_.port, target_.localPort, &error)) {
    openProblem_ = "UDP: " + error;
    Note(openProblem_);
    return false;
  }
  link.SetTransport(udp_.get());
  linkUp_ = true;
  return true;
}

void LinkConnection::Lose(const std::string& text, const std::string& reason) {
  Note(text);
  lost_ = text;
  console_.link.ReportLost(reason);
}

void LinkConnection::Tick() {
  if (serial_) serial_->CheckHangUp();
  console_.scheduler.Tick();
  const std::int64_t now = console_.clock.NowMs();
  Link& link = console_.link;
  const std::int64_t due = handshakes_ == 0 ? 100 : 400;
  if (handshakes_ < 2 && now - begin_ >= due && linkUp_ && !link.connected && lost_.empty()) {
    link.QueueCommand("CC C2 C0");
    ++handshakes_;
  }
}

bool LinkConnection::Ready() const {
  return console_.link.connected && console_.clock.NowMs() - connectedAt_ >= kAfterHandshakeMs;
}

bool LinkConnection::Failed() const {
  if (Ready()) return false;
  return !lost_.empty() || !refusal_.empty() || console_.clock.NowMs() - begin_ > kConnectMs;
}

void LinkConnection::Close() {
  console_.link.SetTransport(nullptr);
  console_.link.onEchoSuspected = nullptr;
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
