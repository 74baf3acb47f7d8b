/*
 * Drives the Link's connection to the controller over serial, Wi-Fi or TCP/IP endpoints. Connect
 * points the Link at the endpoint's transport and starts a timed step list that opens the port,
 * queues the handshake and logs a missing answer. A CC reply in the kind's slot calls Answered,
 * which marks the link connected. SetState mirrors the state into link.connected and calls
 * onStateChanged only on a real change. The 10 ms tier ticks the steps and sends a gathered scene
 * test when it falls due.
 */
#include "link/link_connection.h"

#include <algorithm>
#include <utility>

#include "link/datagram.h"
#include "link/link_replies.h"

namespace v860 {

namespace {

// Its reply carries code CC, which the slot handlers installed by the constructor pass to
// Answered.
constexpr char kHandshake[] = "CC C2 C0";

std::size_t IndexOf(LinkKind kind) { return static_cast<std::size_t>(kind); }

ReplySlot SlotOf(LinkKind kind) {
  // Every kind other than serial and Wi-Fi, kNone included, maps to the TCP/IP slot.
  return kind == LinkKind::kSerial ? ReplySlot::kSerial : kind == LinkKind::kWifi ? ReplySlot::kWifi : ReplySlot::kTcpip;
}

}  // namespace

const char* LinkKindName(LinkKind kind) {
  switch (kind) {
    case LinkKind::kSerial:
      return "串口";
    case LinkKind::kWifi:
      return "Wifi";
    case LinkKind::kTcpip:
      return "TCPIP";
    case LinkKind::kNone:
      break;
  }
  return "";
}

std::string ConnectedStatus(LinkKind kind) {
  switch (kind) {
    case LinkKind::kSerial:
      return "[已连接-串口]";
    case LinkKind::kWifi:
      return "[已连接-Wifi]";
    case LinkKind::kTcpip:
      return "[已连接-TCP/IP]";
    case LinkKind::kNone:
      break;
  }
  return kNotConnected;
}

// Each handler passes its own kind, so Answered can ignore a CC reply that arrives while another
// kind is in use.
LinkConnection::LinkConnection(const Clock& clock, Link& link, Scheduler& scheduler, const KeptOn& keptOnRelays)
    : clock_(clock), link_(link), keptOn_(keptOnRelays), steps_(clock) {
  // Each kind's slot keeps its place in the fixed order every frame is offered in.
  for (LinkKind kind : {LinkKind::kSerial, LinkKind::kWifi, LinkKind::kTcpip})
    link_.SetReplyHandler(SlotOf(kind), [this, kind](const Reply& reply) {
      if (reply.code == 0xCC) Answered(kind);
    });
  link_.SetReplyHandler(ReplySlot::kVersion, [this](const Reply& reply) { TakeVersion(reply); });
  // A line that copies what it is sent looks connected and acknowledges everything: said
  // once in the log of the link in use, nothing refused.
  link_.onEchoSuspected = [this] { Log(kind_, kEchoWarning); };
  link_.sceneTestSender = [this](const std::string& keyHex) { SendSceneTest(keyHex); };
  // The due function is the earlier of the step list and the scene test; sceneDueMs_ stays
  // kDueNever while no test is gathered.
  scheduler.Add(
      Tier::k10ms,
      [this] {
        steps_.Tick();
        if (clock_.NowMs() >= sceneDueMs_) {
          // Reset before sending, so a key pressed after this point opens a new gathering window.
          sceneDueMs_ = kDueNever;
          SendGatheredSceneTest();
        }
      },
      [this] { return std::min(steps_.DueMs(), sceneDueMs_); });
}

// Each installed callback captures this, so all are cleared to stop the Link from calling into a
// destroyed object.
LinkConnection::~LinkConnection() {
  for (LinkKind kind : {LinkKind::kSerial, LinkKind::kWifi, LinkKind::kTcpip})
    link_.SetReplyHandler(SlotOf(kind), nullptr);
  link_.SetReplyHandler(ReplySlot::kVersion, nullptr);
  link_.onEchoSuspected = nullptr;
  link_.sceneTestSender = nullptr;
}

void LinkConnection::SetEndpoint(LinkKind kind, LinkEndpoint endpoint) {
  if (kind == LinkKind::kNone) return;
  endpoints_[IndexOf(kind)] = std::move(endpoint);
}

LinkEndpoint& LinkConnection::EndpointOf(LinkKind kind) { return endpoints_[IndexOf(kind)]; }

bool LinkConnection::Has(LinkKind kind) const {
  const LinkEndpoint& e = endpoints_[IndexOf(kind)];
  // All four endpoint members must be set; an endpoint missing any of them counts as absent, and
  // Connect refuses it.
  return kind != LinkKind::kNone && e.transport && e.open && e.close && e.isOpen;
}

std::string LinkConnection::StatusText() const { return Connected() ? ConnectedStatus(kind_) : kNotConnected; }

void LinkConnection::SetState(LinkState state, std::string reason) {
  // The reason is compared as well, so a second loss with a new reason is still reported.
  const bool changed = state != state_ || reason != reason_;
  state_ = state;
  reason_ = std::move(reason);
  link_.connected = state_ == LinkState::kConnected;
  if (changed && onStateChanged) onStateChanged();
}

bool LinkConnection::Connect(LinkKind kind, int baud) {
  if (!Has(kind)) return false;
  LinkEndpoint& e = EndpointOf(kind);
  kind_ = kind;
  link_.SetTransport(e.transport);
  // The previous controller's variant and caption are cleared before opening, so the caption is
  // shown empty until an A1 reply arrives.
  link_.controllerVariant = 0;
  link_.controllerVersion.clear();
  if (onVersionChanged) onVersionChanged();
  SetState(LinkState::kOpening);
  bool opened = true;
  switch (kind) {
    case LinkKind::kSerial:
      // A baud of zero or less means kDefaultBaud. If the open fails, the state stays kOpening
      // until the reopen step succeeds.
      opened = e.open(baud > 0 ? baud : kDefaultBaud);
      if (opened) SetState(LinkState::kHandshaking);
      steps_.Start({
          {50, [this] { Handshake(); }},
          // Changes nothing while the port is open; one that failed is tried once more.
          {200,
           [this] {
             if (EndpointOf(LinkKind::kSerial).open(kReopenBaud) && state_ == LinkState::kOpening)
               SetState(LinkState::kHandshaking);
           }},
          {100, [this] { Handshake(); }},
          {kSerialAnswerMs, [this] { NoAnswerCheck(LinkKind::kSerial); }},
      });
      break;
    case LinkKind::kWifi:
      // The endpoint is closed here and reopened at the 50 ms step. tcpRequested_ records that an
      // open was asked for, so SendSceneTest does not ask again.
      e.close();
      tcpRequested_ = false;
      steps_.Start({
          {50,
           [this] {
             tcpRequested_ = true;
             EndpointOf(LinkKind::kWifi).open(0);
           }},
          {100, [this] { Handshake(); }},
          // A refused connection has said so already.
          {kNetworkAnswerMs, [this] { NoAnswerCheck(LinkKind::kWifi); }},
      });
      break;
    case LinkKind::kTcpip:
      // Broadcasts leave even when the reply port could not be bound; the owner says why.
      opened = e.open(0);
      // The state moves to handshaking whatever open returned, because broadcasts still leave.
      SetState(LinkState::kHandshaking);
      steps_.Start({
          {100, [this] { Handshake(); }},
          {kNetworkAnswerMs, [this] { NoAnswerCheck(LinkKind::kTcpip); }},
      });
      break;
    case LinkKind::kNone:
      break;
  }
  return opened;
}

void LinkConnection::Handshake() {
  // A TCP connection still being made would drop it: it leaves when the connection stands.
  if (kind_ == LinkKind::kWifi && state_ == LinkState::kOpening) {
    handshakeWhenOpen_ = true;
    return;
  }
  link_.QueueCommand(kHandshake);
}

void LinkConnection::NoAnswerCheck(LinkKind kind) {
  // Nothing is logged when connected, lost, or when another kind has taken over since this step
  // was scheduled.
  if (kind_ != kind || state_ == LinkState::kConnected || state_ == LinkState::kLost) return;
  // A serial port that never opened is reported differently from a controller that stayed silent.
  if (kind == LinkKind::kSerial && !EndpointOf(kind).isOpen())
    Log(kind, kPortWillNotOpen);
  else
    Log(kind, kNoAnswer);
}

void LinkConnection::Opened(LinkKind kind) {
  // Only Wi-Fi waits here in kOpening; serial and TCP/IP leave that state in Connect or its steps.
  if (kind != kind_ || state_ != LinkState::kOpening) return;
  SetState(LinkState::kHandshaking);
  if (handshakeWhenOpen_) {
    handshakeWhenOpen_ = false;
    link_.QueueCommand(kHandshake);
  }
}

bool LinkConnection::Lost(LinkKind kind, const std::string& reason) {
  // Cleared even for a Wi-Fi link not in use, so the next scene test asks for a connection again.
  if (kind == LinkKind::kWifi) {
    tcpRequested_ = false;
    if (kind_ == kind) handshakeWhenOpen_ = false;
  }
  if (kind == LinkKind::kNone || kind != kind_) return false;
  // Whatever operation runs on this link ends as a failure.
  link_.ReportLost(reason);
  SetState(LinkState::kLost, reason);
  return true;
}

void LinkConnection::Answered(LinkKind kind) {
  if (kind != kind_) return;
  // Both handshakes may be answered: the log says it once.
  if (state_ == LinkState::kConnected) return;
  Log(kind, kConnectedLine);
  connectedAt_ = clock_.NowMs();
  handshakeWhenOpen_ = false;
  SetState(LinkState::kConnected);
}

// Sets the link connected directly, without a handshake or a log line.
void LinkConnection::MarkConnected(LinkKind kind) {
  kind_ = kind;
  connectedAt_ = clock_.NowMs();
  SetState(LinkState::kConnected);
}

void LinkConnection::TakeVersion(const Reply& reply) {
  // The variant is updated for every reply in this slot, whether or not it yields a caption. The
  // blank frame goes under the room key, so it replaces any unsent room frame.
  if (const std::optional<std::string> caption = VersionCaption(reply)) {
    link_.controllerVersion = *caption;
    if (onVersionChanged) onVersionChanged();
    if (blankFrameAfterVersion) link_.QueueFrame(kRoomFrameKey, BlankFrameCommand(keptOn_));
  }
  link_.controllerVariant = VariantAfter(reply, link_.controllerVariant);
}

void LinkConnection::Reopen() {
  if (kind_ == LinkKind::kWifi && Has(kind_)) {
    tcpRequested_ = true;
    EndpointOf(kind_).open(0);
  } else if (kind_ == LinkKind::kSerial && Has(kind_)) {
    EndpointOf(kind_).open(kReopenBaud);
  }
}

void LinkConnection::Restarted() {
  // A restart only closes a connected link; other states are left as they are.
  if (state_ == LinkState::kConnected) SetState(LinkState::kClosed, "重启设备");
}

void LinkConnection::Close() {
  steps_.Stop();
  handshakeWhenOpen_ = false;
  tcpRequested_ = false;
  sceneDueMs_ = kDueNever;
  for (const LinkEndpoint& e : endpoints_)
    if (e.transport && link_.ActiveTransport() == e.transport) link_.SetTransport(nullptr);
  kind_ = LinkKind::kNone;
  SetState(LinkState::kClosed);
}

void LinkConnection::SendSceneTest(const std::string& keyHex) {
  // TCP/IP sends at once with no gathering, calling open before every message.
  if (kind_ == LinkKind::kTcpip) {
    if (!Has(kind_)) return;
    LinkEndpoint& e = EndpointOf(kind_);
    e.open(0);
    const Bytes message = SceneTestMessage(keyHex);
    if (!message.empty()) e.transport->Write(message);
    return;
  }
  // Example: serial port closed, so the delay is kSceneTestGatherMs plus kPortSettleMs. A second
  // key pressed within that time replaces sceneKey_ but keeps the first due time.
  std::int64_t delay = kSceneTestGatherMs;
  if (Has(LinkKind::kSerial) && !EndpointOf(LinkKind::kSerial).isOpen()) {
    EndpointOf(LinkKind::kSerial).open(kReopenBaud);
    delay += kPortSettleMs;
  }
  if (Has(LinkKind::kWifi) && !tcpRequested_) {
    tcpRequested_ = true;
    EndpointOf(LinkKind::kWifi).open(0);
  }
  sceneKey_ = keyHex;
  // Keys pressed meanwhile change the key, not the time.
  if (sceneDueMs_ == kDueNever) sceneDueMs_ = clock_.NowMs() + delay;
}

void LinkConnection::SendGatheredSceneTest() {
  const Bytes message = SceneTestMessage(sceneKey_);
  if (message.empty()) return;
  // The serial port is written only while open. The Wi-Fi transport is always written, and a
  // transport that is not open drops the frame.
  if (Has(LinkKind::kSerial) && EndpointOf(LinkKind::kSerial).isOpen())
    EndpointOf(LinkKind::kSerial).transport->Write(message);
  if (Has(LinkKind::kWifi)) EndpointOf(LinkKind::kWifi).transport->Write(message);
}

}  // namespace v860
