/*
 * Implements the message ring and dispatch. QueueMessage fills slots 1..200 in rotation and counts
 * pending messages. Tick hands out one message per call, oldest first; a server with nothing
 * pending counts idle ticks and queues its announcement. Receive parses a text, stores its fields
 * and type, calls the hooks and, on an announcement, records the peer and queues the reply.
 */
#include "ipc/message_protocol.h"

#include "ipc/message.h"

namespace v860 {

namespace {

// Two hex digits per byte, nothing else; nullopt otherwise.
std::optional<Bytes> StrictHex(std::string_view hex) {
  // "1f" gives one byte, 1*16+15 = 31.
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  Bytes bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigitValue(hex[i]), low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

}  // namespace

// A server's peer is its own handle; a client has peer 0 until an announcement arrives.
void MessageProtocol::SetRole(MessageRole role, std::uint64_t ownHandle) {
  role_ = role;
  ownHandle_ = ownHandle;
  peerHandle_ = role == MessageRole::kServer ? ownHandle : 0;
}

void MessageProtocol::QueueMessage(std::string_view body) {
  // After slot 200 the write slot wraps to 1, so the 201st message lands in slot 1.
  if (writeSlot_ < 1 || writeSlot_ > kMessageSlots) writeSlot_ = 1;
  slots_[static_cast<std::size_t>(writeSlot_)] = WrapMessage(body, writeSlot_);
  ++pendingCount_;
  ++writeSlot_;
}

std::optional<OutgoingMessage> MessageProtocol::Tick() {
  if (pendingCount_ > 0) {
    // The pending count drops on every pending tick, even when no message leaves.
    --pendingCount_;
    idleTicks_ = 0;
    // Oldest first: from the write slot on, wrapping. Once the ring has wrapped, the write
    // slot holds the oldest message still kept.
    const int start = writeSlot_ < 1 || writeSlot_ > kMessageSlots ? 1 : writeSlot_;
    for (int i = 0; i < kMessageSlots; ++i) {
      // With start 199 the order is 199, 200, 1, 2 and so on.
      const auto slot = static_cast<std::size_t>((start - 1 + i) % kMessageSlots + 1);
      if (slots_[slot].empty()) continue;
      OutgoingMessage out{std::move(slots_[slot]), peerHandle_};
      slots_[slot].clear();
      // The slot is already cleared, so a client without a peer loses this message.
      if (role_ == MessageRole::kClient && peerHandle_ == 0) return std::nullopt;
      return out;
    }
    return std::nullopt;
  }
  // At tick 101 the announcement is queued; the next tick sends it and resets the counter.
  if (role_ == MessageRole::kServer && ++idleTicks_ > kAnnounceAfterIdleTicks)
    QueueMessage(MessageBody(kAnnounce, {HandleText(ownHandle_)}));
  return std::nullopt;
}

bool MessageProtocol::Receive(std::string_view text) {
  std::optional<std::vector<std::string>> fields = ParseMessage(text);
  if (!fields) return false;
  fields_ = std::move(*fields);
  messageType_ = fields_.size() > 1 ? fields_[1] : std::string();
  const std::string field2 = fields_.size() > 2 ? fields_[2] : std::string();
  // The fixture info is queued before the "OK" reply, so it leaves first.
  if (messageType_ == kAnnounce) {
    QueueFixtureMessage();
  } else if (messageType_ == kShowWindow) {
    if (showWindow) showWindow();
  } else if (messageType_ == kMaterialData) {
    // Material data that is not whole hex pairs is not a file: nothing is written.
    if (const std::optional<Bytes> material = StrictHex(field2); material && materialReceived)
      materialReceived(*material);
  }
  if (messageType_ == kAnnounce) {
    // An unreadable handle sets the peer to 0, after which a client discards what it would send.
    peerHandle_ = ParseHandle(field2).value_or(0);
    QueueMessage(MessageBody(kAnnounceOk));
  }
  if (received) received(fields_);
  return true;
}

// Without a hook, the fields take the shape FixtureInfoFields gives outside the material editor:
// three values and 40 empty descriptions.
void MessageProtocol::QueueFixtureMessage() {
  std::vector<std::string> fields;
  if (fixtureFields) {
    fields = fixtureFields();
  } else {
    fields = {kNotMaterialEditor, "0", "0"};
    fields.resize(3 + 40);
  }
  QueueMessage(MessageBody(kFixtureInfo, fields));
}

}  // namespace v860
