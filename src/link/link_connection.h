// The console's connection to its controller over one of three kinds of link: the connect
// sequence of each kind with its timings, the handshake and version replies, loss, and the
// scene-test message. Std-only; the transports are given to it by the layer that owns them.
//
//   LinkConnection connection(clock, link, scheduler, keptOnRelays);
//   connection.SetEndpoint(LinkKind::kSerial, {&port, open, close, isOpen});
//   connection.Connect(LinkKind::kSerial, 9600);   // steps run on the scheduler's 10 ms tier
//   ... the owner reports what the transports see:
//   connection.Opened(LinkKind::kWifi);              // a TCP connection completed
//   connection.Lost(LinkKind::kSerial, "串口已断开"); // hang-up, peer closed, socket error
//
// State (closed, opening, handshaking, connected, lost) and its reason are the only record of
// whether the controller is connected; the caption's status and the link kind in use are
// read from it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/clock.h"
#include "app/scheduler.h"
#include "link/link.h"
#include "link/step_sequence.h"

namespace v860 {

enum class LinkKind { kNone, kSerial, kWifi, kTcpip };

// The name the command line, the venue file and the logs use: "串口", "Wifi", "TCPIP".
const char* LinkKindName(LinkKind kind);
// The caption's status of a kind that answered the handshake ("[已连接-串口]").
std::string ConnectedStatus(LinkKind kind);

inline constexpr char kNotConnected[] = "[未连接]";

// The rates a serial port is offered at, and the settings defaults of the three kinds.
inline constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 115200};
inline constexpr int kDefaultBaud = 9600;
// The rate a port is reopened at after the first handshake, on exit and for the scene test.
inline constexpr int kReopenBaud = 115200;
inline constexpr char kDefaultControllerAddress[] = "192.168.1.219";
inline constexpr std::uint16_t kDefaultControllerPort = 3219;
inline constexpr char kDefaultBroadcastAddress[] = "255.255.255.255";
inline constexpr std::uint16_t kDefaultBroadcastPort = 6800;
inline constexpr std::uint16_t kDefaultLocalPort = 6801;

// How long after the last handshake the controller has to answer before the log says so; a
// network's round trip through the controller's Wi-Fi module takes longer than a line's.
inline constexpr std::int64_t kSerialAnswerMs = 1000;
inline constexpr std::int64_t kNetworkAnswerMs = 2000;
inline constexpr char kNoAnswer[] = "设备无应答";
inline constexpr char kPortWillNotOpen[] = "串口无法打开";
inline constexpr char kConnectedLine[] = "连接成功！";
// A scene test waits this long for further keys, and a port it had to open this much longer.
inline constexpr std::int64_t kSceneTestGatherMs = 50;
inline constexpr std::int64_t kPortSettleMs = 400;

enum class LinkState { kClosed, kOpening, kHandshaking, kConnected, kLost };

// How the connection reaches one kind's transport. `open` opens it unless it is open, and
// reaches for the device again after a failed open; a TCP connection completes later (the
// owner calls Opened). The rate is for serial ports only.
struct LinkEndpoint {
  Transport* transport = nullptr;
  std::function<bool(int baud)> open;
  std::function<void()> close;
  std::function<bool()> isOpen;
};

class LinkConnection {
 public:
  using KeptOn = std::array<bool, 12>;
  LinkConnection(const Clock& clock, Link& link, Scheduler& scheduler, const KeptOn& keptOnRelays);
  ~LinkConnection();
  LinkConnection(const LinkConnection&) = delete;
  LinkConnection& operator=(const LinkConnection&) = delete;

  void SetEndpoint(LinkKind kind, LinkEndpoint endpoint);

  // Makes `kind` the link in use and starts its connect sequence, dropping what was left of
  // an earlier one. False when the transport could not be opened at once (a serial port is
  // tried again during the sequence).
  bool Connect(LinkKind kind, int baud = kDefaultBaud);
  // The exit's last word needs a link: the serial port at kReopenBaud, or the TCP connection.
  void Reopen();
  // The controller was told to restart: not connected until it answers again.
  void Restarted();
  // Detaches the transport; the state is closed.
  void Close();

  // Reported by the transports' owner.
  void Opened(LinkKind kind);
  // False when `kind` is not the link in use (nothing changes then).
  bool Lost(LinkKind kind, const std::string& reason);

  // What a handshake answer does, for a link wired by hand (benches, in-process simulators).
  void MarkConnected(LinkKind kind);

  // Keys pressed while testing scenes: the TCP/IP link broadcasts at once; otherwise the
  // message goes through the serial port and the TCP connection once no key came for
  // kSceneTestGatherMs (plus kPortSettleMs when the port had to be opened).
  void SendSceneTest(const std::string& keyHex);

  LinkKind Kind() const { return kind_; }
  LinkState State() const { return state_; }
  // Why the state is what it is: the loss, the refusal; empty when nothing went wrong.
  const std::string& Reason() const { return reason_; }
  bool Connected() const { return state_ == LinkState::kConnected; }
  // When the handshake was answered (clock time).
  std::int64_t ConnectedAtMs() const { return connectedAt_; }
  bool SequenceRunning() const { return steps_.Running(); }
  // "[已连接-串口]" while connected, else "[未连接]".
  std::string StatusText() const;

  // The console's windows send a blank room frame after each version reply, so the room
  // starts dark; a headless transfer sends only its own commands.
  bool blankFrameAfterVersion = false;

  // Lines for the log of `kind`'s window ("连接成功！", "设备无应答", ...), without "\n".
  std::function<void(LinkKind kind, const std::string& line)> onLog;
  // A connect command cleared the version; a version reply set it (Link::controllerVersion).
  std::function<void()> onVersionChanged;
  std::function<void()> onStateChanged;

 private:
  void SetState(LinkState state, std::string reason = {});
  void Log(LinkKind kind, const std::string& line) const {
    if (onLog) onLog(kind, line);
  }
  void Answered(LinkKind kind);
  void TakeVersion(const Reply& reply);
  void Handshake();
  void NoAnswerCheck(LinkKind kind);
  void SendGatheredSceneTest();
  LinkEndpoint& EndpointOf(LinkKind kind);
  bool Has(LinkKind kind) const;

  const Clock& clock_;
  Link& link_;
  const KeptOn& keptOn_;
  std::array<LinkEndpoint, 4> endpoints_{};
  StepSequence steps_;
  LinkKind kind_ = LinkKind::kNone;
  LinkState state_ = LinkState::kClosed;
  std::string reason_;
  std::int64_t connectedAt_ = 0;
  // Set by every request for the TCP connection, cleared when it goes away or is closed.
  bool tcpRequested_ = false;
  // The handshake came due while the TCP connection was still being made.
  bool handshakeWhenOpen_ = false;
  std::string sceneKey_;
  std::int64_t sceneDueMs_ = kDueNever;
};

}  // namespace v860
