// One side of the material-library messaging: the ring of outgoing messages, the 10 ms
// timer's sending, and the reading and dispatch of received messages. The console plays
// the client ("客户端"); the material-library side (v860ctl matlib) plays the server.
// Transport-free: the owner delivers received texts and carries out what Tick() returns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/text.h"

namespace v860 {

inline constexpr int kMessageSlots = 200;
// Timer ticks without a send before an idle server announces itself (about a second).
inline constexpr int kAnnounceAfterIdleTicks = 100;

enum class MessageRole { kServer, kClient };

// A message due for sending. The client sends to its peer's handle; the server to the
// console's receiver ("Form_接收消息").
struct OutgoingMessage {
  std::string text;
  std::uint64_t peerHandle = 0;  // client only
};

class MessageProtocol {
 public:
  // "服务端": own handle announced when idle; "客户端": no peer until announced.
  void SetRole(MessageRole role, std::uint64_t ownHandle = 0);
  MessageRole Role() const { return role_; }

  void QueueMessage(std::string_view body);
  // One timer tick: the message to send now, if any. A client without a peer gets its
  // turn's message discarded (nullopt).
  std::optional<OutgoingMessage> Tick();
  // A received text: ignored unless well-formed; otherwise dispatched to the hooks below.
  // False when ignored.
  bool Receive(std::string_view text);

  // The fixture message's fields after the type (client; see FixtureInfoFields).
  std::function<std::vector<std::string>()> fixtureFields;
  std::function<void()> showWindow;
  // The bytes of a received material file.
  std::function<void(const Bytes& material)> materialReceived;
  // Every accepted message's fields (field 1 is the type).
  std::function<void(const std::vector<std::string>& fields)> received;

  std::uint64_t PeerHandle() const { return peerHandle_; }
  int WriteSlot() const { return writeSlot_; }
  int PendingCount() const { return pendingCount_; }
  const std::string& Slot(int slot) const { return slots_.at(static_cast<std::size_t>(slot)); }
  const std::vector<std::string>& ReceivedFields() const { return fields_; }
  const std::string& MessageType() const { return messageType_; }

 private:
  void QueueFixtureMessage();

  MessageRole role_ = MessageRole::kClient;
  std::uint64_t ownHandle_ = 0;
  std::uint64_t peerHandle_ = 0;
  std::array<std::string, kMessageSlots + 1> slots_{};
  int writeSlot_ = 1;
  int pendingCount_ = 0;
  int idleTicks_ = 0;
  std::vector<std::string> fields_;
  std::string messageType_;
};

}  // namespace v860
