#include "link/link.h"

#include <algorithm>
#include <cstring>

#include "app/text.h"

namespace v860 {

namespace {

// Pairs of hex digits, spaces ignored; false on anything else or an odd count. The pairs
// before the first fault are in `out` either way.
bool ParseHex(std::string_view hex, Bytes& out) {
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    const int d = HexDigitValue(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + d));
      high = -1;
    }
  }
  return high < 0;
}

}  // namespace

std::optional<std::string> NormalizeCommand(std::string_view commandHex) {
  std::string out;
  out.reserve(commandHex.size());
  for (char c : commandHex) {
    if (c == ' ') continue;
    const int d = HexDigitValue(c);
    if (d < 0) return std::nullopt;
    out.push_back("0123456789ABCDEF"[d]);
  }
  if (out.size() % 2 != 0) return std::nullopt;
  return out;
}

Bytes BuildFrame(const Bytes& payload) {
  const std::size_t length = payload.size() + 4;
  Bytes frame(kFrameHeader, kFrameHeader + 5);
  frame.reserve(payload.size() + 9);
  frame.push_back(static_cast<std::uint8_t>(length >> 8));
  frame.push_back(static_cast<std::uint8_t>(length & 0xFF));
  unsigned sum = frame[5] + frame[6];
  for (std::uint8_t b : payload) sum += b;
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  return frame;
}

Bytes BuildReplyFrame(std::uint8_t code, const Bytes& data) {
  const std::size_t length = data.size() + 5;
  Bytes frame(kFrameHeader, kFrameHeader + 5);
  frame.reserve(data.size() + 10);
  frame.push_back(static_cast<std::uint8_t>(length >> 8));
  frame.push_back(static_cast<std::uint8_t>(length & 0xFF));
  frame.push_back(code);
  frame.insert(frame.end(), data.begin(), data.end());
  unsigned sum = static_cast<unsigned>(length) + code;
  for (std::uint8_t b : data) sum += b;
  frame.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  return frame;
}

std::string BuildFrameText(std::string_view commandHex) {
  Bytes payload;
  if (!ParseHex(commandHex, payload) || payload.empty() || payload.size() > kMaxPayload) return {};
  return BytesToHex(BuildFrame(payload), true);
}

bool Link::QueueCommand(std::string_view commandHex) {
  std::optional<std::string> text = NormalizeCommand(commandHex);
  if (!text || text->empty() || text->size() / 2 > kMaxPayload) return false;
  TellRoomFrame(*text);
  queue_.push_back(std::move(*text));
  queueKeys_.emplace_back();
  return true;
}

void Link::TellRoomFrame(const std::string& text) const {
  if (onRoomFrame.empty() || text.size() != 2 * (1 + kRoomFrameBytes) || text.compare(0, 2, "51") != 0) return;
  RoomFrame frame{};
  for (std::size_t i = 0; i < kRoomFrameBytes; ++i)
    frame[i] = static_cast<std::uint8_t>(HexDigitValue(text[2 + 2 * i]) * 16 + HexDigitValue(text[3 + 2 * i]));
  for (const auto& observer : onRoomFrame) observer(frame);
}

bool Link::QueueFrame(std::string_view key, std::string_view commandHex) {
  if (key.empty()) return QueueCommand(commandHex);
  std::optional<std::string> text = NormalizeCommand(commandHex);
  if (!text || text->empty() || text->size() / 2 > kMaxPayload) return false;
  TellRoomFrame(*text);
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    if (queueKeys_[i] == key) {
      queue_[i] = std::move(*text);
      return true;
    }
  }
  queue_.push_back(std::move(*text));
  queueKeys_.emplace_back(key);
  return true;
}

bool Link::FrameQueued(std::string_view key) const {
  return !key.empty() && std::find(queueKeys_.begin(), queueKeys_.end(), key) != queueKeys_.end();
}

void Link::ClearLink() {
  queue_.clear();
  queueKeys_.clear();
  hold_.Start(clock_, kClearHoldMs);
}

bool Link::Holding() const { return hold_.Armed() && !hold_.Expired(clock_); }

std::string Link::QueueText() const {
  std::string out;
  for (const std::string& entry : queue_) out += "<" + ZeroPad(std::to_string(entry.size()), 6) + ">" + entry;
  return out;
}

bool Link::PaceAllows() const { return clock_.NowMs() - lastSendMs_ >= kPollPeriodMs; }

void Link::SendNextQueued() {
  // A reply's shortcut: a whole poll period after the last frame, whichever path sent it.
  if (!PaceAllows()) return;
  if (Send()) sentByShortcut_ = true;
}

bool Link::Send() {
  if (queue_.empty() || Holding()) return false;
  if (transport_ && !transport_->ReadyForFrame()) return false;
  hold_.Stop();
  Bytes payload;
  const bool ok = ParseHex(queue_.front(), payload);
  queue_.pop_front();
  queueKeys_.pop_front();
  if (!ok || payload.empty()) return false;
  const Bytes frame = BuildFrame(payload);
  ++framesSent;
  lastSendMs_ = clock_.NowMs();
  if (!answered_) {
    recentSent_.push_back(frame);
    if (recentSent_.size() > kEchoWindow) recentSent_.pop_front();
  }
  if (transport_) transport_->Write(frame);
  return true;
}

void Link::ResetEchoWatch() {
  recentSent_.clear();
  echoedBlock_ = answered_ = echoWarned_ = false;
}

void Link::WatchForEcho(const std::uint8_t* frame, std::size_t size) {
  if (answered_) return;
  const auto copy = std::find_if(recentSent_.begin(), recentSent_.end(), [&](const Bytes& sent) {
    return sent.size() == size && std::memcmp(sent.data(), frame, size) == 0;
  });
  if (copy == recentSent_.end()) {
    // One real answer clears the suspicion for as long as this link stands.
    answered_ = true;
    recentSent_.clear();
    return;
  }
  if (size >= 9 + kEchoBlockPayload) echoedBlock_ = true;
  if (echoedBlock_ && !echoWarned_) {
    echoWarned_ = true;
    ++echoWarnings_;
    if (onEchoSuspected) onEchoSuspected();
  }
}

void Link::ReportLost(const std::string& reason) {
  ResetEchoWatch();
  ++lostCount_;
  lostReason_ = reason;
  connected = false;
}

void Link::Poll() {
  // One frame per poll: none when a reply's shortcut already sent one in this period (a reply
  // and the poll both due at t = 10 send one frame, not two), nor when polls run back to
  // back to catch up on a late timer. Polls on their own pace, late ones included, keep
  // the full rate.
  const bool shortcutSent = sentByShortcut_;
  sentByShortcut_ = false;
  if (!shortcutSent && clock_.NowMs() - lastSendMs_ >= kPollPeriodMs / 2) Send();
  if (transport_) transport_->AfterSend();
}

void Link::TakeReceivedHex(std::string_view hex) {
  // Whole pairs up to the first character that is not hex.
  Bytes bytes;
  ParseHex(hex, bytes);
  TakeReceived(bytes.data(), bytes.size());
}

void Link::TakeReceived(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (count_ >= kReceiveCapacity) {
      // Whole frames already held make room before anything is thrown away.
      ParsePass();
      if (count_ >= kReceiveCapacity) {
        count_ = 0;
        continue;
      }
    }
    buffer_[count_++] = bytes[i];
  }
  ParsePass();
  // Still at most one frame per poll period, but an acknowledged block need not wait for
  // the poll's phase.
  if (transport_ && !queue_.empty()) SendNextQueued();
}

void Link::SetReplyHandler(ReplySlot slot, ReplyHandler handler) {
  if (slot == ReplySlot::kCount) return;
  handlers_[static_cast<std::size_t>(slot)] = std::move(handler);
}

void Link::ParsePass() {
  // A handler that delivers bytes itself only appends; the running pass goes on with them.
  if (parsing_) return;
  parsing_ = true;
  std::size_t head = 0;  // bytes at the front already consumed
  const auto compact = [&] {
    if (head == 0) return;
    std::memmove(buffer_.data(), buffer_.data() + head, count_ - head);
    count_ -= head;
    head = 0;
  };
  int iterations = 0;
  while (count_ - head > 7) {
    const int before = iterations++;
    const std::uint8_t* p = buffer_.data() + head;
    if (std::memcmp(p, kFrameHeader, 5) != 0) {
      ++head;
      if (count_ - head > 10 && before < kMaxSkipsPerPass) continue;
      break;
    }
    const std::size_t length = (static_cast<std::size_t>(p[5]) << 8) | p[6];
    if (length > static_cast<std::size_t>(kMaxReceivedLength)) {
      count_ = 0;
      head = 0;
      break;
    }
    if (count_ - head < length + 5) break;
    // Without a payload there is no command code to offer.
    bool valid = false;
    Reply reply;
    if (length >= 5) {
      unsigned sum = static_cast<unsigned>(length);
      for (std::size_t i = 7; i <= length + 2; ++i) sum = (sum + p[i]) & 0xFFFF;
      const unsigned check = (static_cast<unsigned>(p[length + 3]) << 8) | p[length + 4];
      if (sum == check) {
        valid = true;
        reply.code = p[7];
        reply.data.assign(p + 8, p + length + 3);
      }
    }
    if (valid) WatchForEcho(p, length + 5);
    head += length + 5;
    if (!valid) continue;
    compact();
    for (std::size_t i = 0; i < handlers_.size(); ++i) {
      // A copy: a handler may replace itself.
      const ReplyHandler handler = handlers_[i];
      if (handler) handler(reply);
    }
  }
  compact();
  parsing_ = false;
}

}  // namespace v860
