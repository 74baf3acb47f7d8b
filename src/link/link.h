// The link to the controller: send queue, receive buffer, frame parser and reply dispatch.
//
// How the rest of the console uses it (this interface stays stable):
//
//  Sending.   link.QueueCommand("90 00") queues one command as hex text (spaces ignored;
//             the first pair is the command code). False, and nothing queued, for text that
//             is not whole hex pairs or longer than a frame can carry. Link::Poll() (run by
//             the 10 ms tier before the deferred commands) sends at most one queued command
//             per poll on the active transport; it never waits for a reply.
//  Clearing.  link.ClearLink() empties the send queue at once and holds sending for 100 ms
//             (Holding() is true meanwhile). Commands queued after the call stay queued and
//             leave when the hold is over. The receive buffer is not touched. Never blocks.
//  Replies.   link.SetReplyHandler(ReplySlot::kDownload, [](const Reply& r) { ... });
//             every valid received frame is offered to all ten slots in the fixed order of
//             ReplySlot; empty slots are skipped. r.code is the command byte (0x90), r.data
//             the payload bytes after it; r.CodeHex() gives "90", r.DataHex() "0000A3C0".
//             A handler may queue commands or clear the link; it must not block.
//  State.     link.connected (follows the console's LinkConnection: set on the handshake
//             reply, cleared by a loss or the restart command), link.controllerVariant (0, or
//             9 after A0 09) and link.controllerVersion (the version caption).
//  Transport. Implement Transport (Write: one whole frame; AfterSend: the read half of a
//             poll, serial only), make it active with link.SetTransport(&t), and hand what
//             arrives to link.TakeReceived(bytes) or link.TakeReceivedHex(text).
//  Scene test message (keys pressed while no link is connected): link.SendSceneTest("05");
//             the LinkConnection installs the sender.
//  In-process tests against the simulated controller (tools/sim, target v860sim_model):
//             FakeClock clock; Link link(clock);
//             sim::Device device(sim::Options{});
//             sim::InProcessTransport wire(link, device, clock);
//             link.SetTransport(&wire);
//             then per step: clock.Advance(10); link.Poll();  (or tick a Console's scheduler:
//             Console's 10 ms tier calls console.link.Poll()). The device's replies are
//             delivered during the poll's read half, when they are due on the fake clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/clock.h"
#include "app/text.h"

namespace v860 {

inline constexpr std::uint8_t kFrameHeader[5] = {0xAA, 0x55, 0xAA, 0x55, 0xA5};
inline constexpr std::size_t kReceiveCapacity = 1999;
inline constexpr int kMaxReceivedLength = 1200;  // largest L accepted on receive
inline constexpr int kMaxSkipsPerPass = 499;
inline constexpr std::int64_t kClearHoldMs = 100;
inline constexpr std::int64_t kPollPeriodMs = 10;
// L is a 16-bit field: payload + 4 must fit.
inline constexpr std::size_t kMaxPayload = 0xFFFF - 4;

// Told once per link when every reply so far was a copy of a frame just sent, a data block
// among them: the peer is probably an echo, not a controller. A warning only: the protocol
// lets a reply carry anything, so nothing is refused on it.
inline constexpr char kEchoWarning[] = "收到的数据与发送的相同，可能是回显的转换器或环回线";
// A copied frame counts as a data block from this many payload bytes on (more than the
// handshake, whose answer a controller may well copy).
inline constexpr std::size_t kEchoBlockPayload = 8;
// How many of the last frames sent a reply is compared with.
inline constexpr std::size_t kEchoWindow = 4;

// A valid received frame as the reply handlers see it.
struct Reply {
  std::uint8_t code = 0;
  Bytes data;
  std::string CodeHex() const { return HexByte(code); }
  std::string DataHex() const { return BytesToHex(data); }
};

using ReplyHandler = std::function<void(const Reply&)>;

// The payload of a room frame (code 51): DMX512 values of addresses 1..512, then the relays.
inline constexpr std::size_t kRoomFrameBytes = 533;
using RoomFrame = std::array<std::uint8_t, kRoomFrameBytes>;
// Every room frame (live, demo, blank) is queued under one key: a newer one replaces an
// unsent one, so a slow line carries the room's latest state and never a backlog of it.
inline constexpr char kRoomFrameKey[] = "51";

// The fixed order in which every valid frame is offered.
enum class ReplySlot {
  kDownload,   // download window: 90 91 92 94 93
  kSerial,     // link connection, serial: CC
  kWifi,       // link connection, Wi-Fi: CC
  kTcpip,      // link connection, TCP/IP: CC
  kRecording,  // material editor, console recording: 75
  kUpgrade,    // upgrade window: C8 C9 CA
  kInfrared,   // global settings editor: 60
  kTest,       // test window: 53 58
  kVersion,    // link connection, controller version: A1 A0
  kUpload,     // upload: B5 B6 B7
  kCount
};

// One way of moving frame bytes to the controller and back.
class Transport {
 public:
  virtual ~Transport() = default;
  // One whole frame. A transport that is not open drops it without notice.
  virtual void Write(const Bytes& frame) = 0;
  // The read half of a link poll, after the send half. Transports that deliver by event
  // leave it empty.
  virtual void AfterSend() {}
  // False while the previous frame is still leaving (a slow serial line): the poll keeps
  // the front command queued, so a newer keyed frame can still replace it.
  virtual bool ReadyForFrame() const { return true; }
};

// Frame for a payload (code + data): header, L = payload + 4, payload, and the checksum the
// console writes (length bytes + payload bytes, modulo 65536).
Bytes BuildFrame(const Bytes& payload);
// Frame as the controller writes it, for code + data: its checksum sums the length as one
// word with the payload, which differs from the console's own once the length passes 255.
Bytes BuildReplyFrame(std::uint8_t code, const Bytes& data);
// Command text (hex, spaces ignored) to frame text: each byte as two digits and one space.
// Empty for text that is not whole hex pairs.
std::string BuildFrameText(std::string_view commandHex);
// Hex text with all spaces removed, upper case; nullopt when not whole hex pairs.
std::optional<std::string> NormalizeCommand(std::string_view commandHex);

class Link {
 public:
  explicit Link(const Clock& clock) : clock_(clock) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  bool QueueCommand(std::string_view commandHex);
  // Like QueueCommand, but a command queued under the same key that has not left yet is
  // replaced in place by this newer one (live and demo frames: the room shows the latest
  // edit, and a slow line never piles frames up). Unkeyed commands keep their order.
  bool QueueFrame(std::string_view key, std::string_view commandHex);
  // A command queued under `key` has not left yet.
  bool FrameQueued(std::string_view key) const;
  void ClearLink();
  bool Holding() const;
  // Frames the front command and hands it to the transport, unless a frame left less than
  // one poll period ago (the shortcut a reply takes; polls use Poll()).
  void SendNextQueued();
  bool PaceAllows() const;
  // One link poll: send half, then the transport's read half.
  void Poll();

  void TakeReceived(const std::uint8_t* bytes, std::size_t count);
  void TakeReceived(const Bytes& bytes) { TakeReceived(bytes.data(), bytes.size()); }
  // Hex pairs, spaces ignored; a pair that is not hex ends the input there.
  void TakeReceivedHex(std::string_view hex);

  void SetReplyHandler(ReplySlot slot, ReplyHandler handler);
  // A new or reopened link: the echo watch starts again.
  void SetTransport(Transport* transport) {
    transport_ = transport;
    ResetEchoWatch();
  }
  Transport* ActiveTransport() const { return transport_; }

  void SendSceneTest(const std::string& keyHex) const {
    if (sceneTestSender) sceneTestSender(keyHex);
  }

  // Queued commands, front first, spaces removed.
  const std::deque<std::string>& Queue() const { return queue_; }
  // The queue as entries "<000004>9000" one after another.
  std::string QueueText() const;
  std::size_t ReceivedCount() const { return count_; }

  // The active transport went away (peer closed, hang-up, unplugged, refused): the connected
  // flag is cleared, and every operation under way ends as a failure naming `reason`.
  void ReportLost(const std::string& reason);
  // Losses so far; an operation notes the count when it starts and fails when it moves.
  std::uint64_t LostCount() const { return lostCount_; }
  const std::string& LostReason() const { return lostReason_; }

  // Told of every room frame the console queues (live output, demos, the blank frame),
  // connected or not, so previews and other outputs show what the room is sent.
  std::vector<std::function<void(const RoomFrame&)>> onRoomFrame;

  // Called once per link when its replies look like an echo (kEchoWarning).
  std::function<void()> onEchoSuspected;
  // Warnings given so far, kept across links (a report after the link closed).
  std::uint64_t EchoWarnings() const { return echoWarnings_; }
  void ResetEchoWatch();

  bool connected = false;
  int controllerVariant = 0;
  // The controller's version caption from its A1 reply, as the link windows show it; empty
  // until one answered since the last connect command.
  std::string controllerVersion;
  std::function<void(const std::string& keyHex)> sceneTestSender;
  // Frames handed to the transport, for logs and measurements.
  std::uint64_t framesSent = 0;

 private:
  void ParsePass();
  void WatchForEcho(const std::uint8_t* frame, std::size_t size);
  void TellRoomFrame(const std::string& text) const;
  // Sends the front command now; false when nothing was sent.
  bool Send();

  const Clock& clock_;
  // When the last frame left; a reply that queues a command sends it at once when a whole
  // poll period has passed since then, instead of waiting for the next poll.
  std::int64_t lastSendMs_ = -1000000;
  bool sentByShortcut_ = false;  // since the last poll
  std::uint64_t lostCount_ = 0;
  std::string lostReason_;
  std::deque<std::string> queue_;
  std::deque<std::string> queueKeys_;  // key of each queued command; empty when unkeyed
  std::deque<Bytes> recentSent_;       // the last frames sent, newest last
  bool echoedBlock_ = false;           // a data block came back as sent
  bool answered_ = false;              // a reply that was no copy
  bool echoWarned_ = false;
  std::uint64_t echoWarnings_ = 0;
  Deadline hold_;
  Transport* transport_ = nullptr;
  std::array<std::uint8_t, kReceiveCapacity> buffer_{};
  std::size_t count_ = 0;
  bool parsing_ = false;
  std::array<ReplyHandler, static_cast<std::size_t>(ReplySlot::kCount)> handlers_;
};

}  // namespace v860
