/*
 * Simulates the controller end of the serial link. Receive buffers the console's bytes and charges
 * them wire time. Parse finds frames, checks their length and checksum, and passes each payload to
 * Handle, which updates the controller state. Replies go out through Answer, which counts
 * acknowledgements for the drop and delay faults, or straight through Send. Send timestamps each
 * reply for when the output line is next free, and TakeDue and NextDueMs release those bytes at
 * the baud rate as the caller's clock advances. With baud 0 no wire time is charged, and each
 * frame leaves whole once its start time has passed.
 */
#include "sim/device_model.h"

#include <algorithm>
#include <cstring>

#include "device/compression.h"
#include "link/datagram.h"
#include "link/link.h"

namespace v860::sim {

namespace {

// If buffered input plus a new piece would exceed this, the buffered bytes are dropped and the new
// piece is kept.
constexpr std::size_t kInputLimit = 8192;
constexpr std::size_t kLargestFrameLength = 2048;
constexpr std::size_t kImageCapacity = 2097001;
// Upload blocks carry 255 image bytes followed by a one-byte sum.
constexpr std::size_t kUploadBlock = 255;

// Writes n big-endian twice, for example 0x00000100 gives 00 00 01 00 00 00 01 00.
Bytes Be32Twice(std::uint32_t n) {
  Bytes out;
  for (int copy = 0; copy < 2; ++copy)
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
  return out;
}

std::string Hex(const Bytes& b) { return BytesToHex(b); }

}  // namespace

Device::Device(Options options) : options_(std::move(options)) {}

// Counts 10 bits per byte, with integer division. At 115200 baud, 100 bytes take 1,000,000,000 /
// 115200 = 8680 µs.
std::int64_t Device::WireUs(std::size_t bytes) const {
  if (options_.faults.baud <= 0) return 0;
  return static_cast<std::int64_t>(bytes) * 10 * 1000000 / options_.faults.baud;
}

// Only the received-frame count is reset. acks_ and framesSent_ carry on, so the drop, delay and
// corrupt faults keep counting across connections; the image, firmware and universe are kept.
void Device::Reopen() {
  closed_ = false;
  framesReceived_ = 0;
  input_.clear();
  output_.clear();
  inputFreeUs_ = outputFreeUs_ = 0;
}

void Device::Receive(const std::uint8_t* bytes, std::size_t count, std::int64_t nowMs) {
  if (closed_ || count == 0) return;
  // A serial line delivers the last byte only after the whole piece has crossed it.
  inputFreeUs_ = std::max(inputFreeUs_, nowMs * 1000) + WireUs(count);
  // The new bytes are timed from the later of now and the end of the previous piece, so pieces
  // sent back to back queue. Replies to frames parsed from them are stamped with that arrival
  // time.
  if (input_.size() + count > kInputLimit) input_.clear();
  input_.insert(input_.end(), bytes, bytes + count);
  Parse(inputFreeUs_);
}

// A frame is 5 header bytes, a big-endian length L, the payload at indexes 7 to L + 2, and a
// 16-bit checksum at L + 3 and L + 4, L + 5 bytes in all. For example, L = 5 gives a one-byte
// payload.
void Device::Parse(std::int64_t atUs) {
  while (!closed_) {
    // Resynchronise on the next header.
    std::size_t start = 0;
    while (start < input_.size() && input_[start] != kFrameHeader[0]) ++start;
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(start));
    if (input_.size() < 7) return;
    // Only the first byte matched, so drop it and search for the header again.
    if (std::memcmp(input_.data(), kFrameHeader, 5) != 0) {
      input_.erase(input_.begin());
      continue;
    }
    // The unframed scene test message of a wall-panel receiver.
    if (input_.size() >= 12 && std::memcmp(input_.data(), kSceneTestPrefix, 12) == 0) {
      if (input_.size() < 13) return;
      sceneTests_.push_back(HexByte(input_[12]));
      Event("scene test key " + HexByte(input_[12]));
      input_.erase(input_.begin(), input_.begin() + 13);
      continue;
    }
    const std::size_t length = (static_cast<std::size_t>(input_[5]) << 8) | input_[6];
    // A length outside 5 to 2048 cannot belong to a frame, so one byte is dropped and the search
    // starts again.
    if (length < 5 || length > kLargestFrameLength) {
      if (input_[5] == 0x33 && input_[6] == 0x44 && input_.size() < 12) return;  // maybe a scene test
      input_.erase(input_.begin());
      continue;
    }
    if (input_.size() < length + 5) return;
    // The console sums the length bytes; the controller's own replies sum L as a word.
    unsigned sumBytes = input_[5] + input_[6];
    // For example, L = 0x0105 adds 0x06 to sumBytes but 0x105 to sumWord. The payload bytes go
    // into both sums, and either one is accepted.
    unsigned sumWord = static_cast<unsigned>(length);
    for (std::size_t i = 7; i < length + 3; ++i) {
      sumBytes += input_[i];
      sumWord += input_[i];
    }
    const unsigned check = (static_cast<unsigned>(input_[length + 3]) << 8) | input_[length + 4];
    const bool valid = check == (sumBytes & 0xFFFF) || check == (sumWord & 0xFFFF);
    Bytes payload(input_.begin() + 7, input_.begin() + static_cast<std::ptrdiff_t>(length + 3));
    // The frame's bytes are removed whether or not the checksum matches, so a bad frame costs only
    // itself.
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(length + 5));
    if (!valid) {
      Event("frame with a bad checksum dropped");
      continue;
    }
    ++framesReceived_;
    commands_.push_back(Hex(payload));
    Handle(payload, atUs);
    // Once closed_ is set, the loop stops and any remaining input stays buffered until Reopen
    // clears it.
    if (options_.faults.closeAfter > 0 && framesReceived_ >= options_.faults.closeAfter) {
      closed_ = true;
      Event("closing the connection after " + std::to_string(framesReceived_) + " frames");
    }
  }
}

void Device::Send(std::uint8_t code, const Bytes& data, std::int64_t atUs) {
  Bytes frame = BuildReplyFrame(code, data);
  ++framesSent_;
  // framesSent_ counts every frame through Send, including answers and infrared codes, and adding
  // one to the 16-bit sum makes the checksum wrong.
  if (options_.faults.corruptEvery > 0 && framesSent_ % options_.faults.corruptEvery == 0) {
    const std::size_t end = frame.size();
    const unsigned sum = ((frame[end - 2] << 8 | frame[end - 1]) + 1) & 0xFFFF;
    frame[end - 2] = static_cast<std::uint8_t>(sum >> 8);
    frame[end - 1] = static_cast<std::uint8_t>(sum & 0xFF);
    Event("checksum of reply " + HexByte(code) + " corrupted");
  }
  // A reply never starts before the line is free, so a delayed acknowledgement also holds back
  // every reply queued after it.
  Chunk chunk{std::max(atUs, outputFreeUs_), std::move(frame), 0};
  outputFreeUs_ = chunk.startUs + WireUs(chunk.bytes.size());
  output_.push_back(std::move(chunk));
}

void Device::Answer(std::uint8_t code, const Bytes& data, std::int64_t atUs) {
  ++acks_;
  // acks_ counts dropped answers too, so each fault hits only the Nth answer, and a setting of 0
  // never matches.
  if (options_.faults.dropAck == acks_) {
    Event("acknowledgement " + std::to_string(acks_) + " (" + HexByte(code) + ") dropped");
    return;
  }
  if (options_.faults.delayAck == acks_) {
    atUs += static_cast<std::int64_t>(options_.faults.delayMs) * 1000;
    Event("acknowledgement " + std::to_string(acks_) + " (" + HexByte(code) + ") delayed");
  }
  Send(code, data, atUs);
}

// Releases only bytes whose 10 bits have fully crossed the line. At 115200 baud, 1 ms after a
// chunk starts, that is 1000 * 115200 / 10,000,000 = 11 bytes. A partly released chunk stays at
// the front with sent updated, and the chunks behind it wait.
Bytes Device::TakeDue(std::int64_t nowMs) {
  const std::int64_t nowUs = nowMs * 1000;
  Bytes out;
  while (!output_.empty()) {
    Chunk& chunk = output_.front();
    if (chunk.startUs > nowUs) break;
    std::size_t ready = chunk.bytes.size();
    if (options_.faults.baud > 0)
      ready = std::min<std::size_t>(
          ready, static_cast<std::size_t>((nowUs - chunk.startUs) * options_.faults.baud / 10000000));
    out.insert(out.end(), chunk.bytes.begin() + static_cast<std::ptrdiff_t>(chunk.sent),
               chunk.bytes.begin() + static_cast<std::ptrdiff_t>(ready));
    chunk.sent = std::max(chunk.sent, ready);
    if (chunk.sent < chunk.bytes.size()) break;
    output_.pop_front();
  }
  return out;
}

std::optional<std::int64_t> Device::NextDueMs() const {
  if (output_.empty()) return std::nullopt;
  const Chunk& chunk = output_.front();
  std::int64_t dueUs = chunk.startUs;
  // Gives the time the next unreleased byte completes, rounded up to a whole millisecond, so a
  // caller that waits until then gets at least one byte. With sent 0 at 115200 baud, that is 86
  // µs, reported as 1 ms.
  if (options_.faults.baud > 0) dueUs += (static_cast<std::int64_t>(chunk.sent) + 1) * 10000000 / options_.faults.baud;
  return (dueUs + 999) / 1000;
}

void Device::InjectInfrared(const Bytes& code, std::int64_t nowMs) {
  // Goes through Send, not Answer, so it never counts for the drop or delay faults.
  Send(0x60, code, std::max(nowMs * 1000, outputFreeUs_));
  Event("infrared code " + Hex(code) + " sent");
}

// Reads 255 bytes from lastBlockPos_, fills past the end of the source with zeros, and ends with
// the low 8 bits of their sum.
Bytes Device::UploadBlock() const {
  const Bytes& source = options_.imageIn ? *options_.imageIn : image_;
  Bytes block(kUploadBlock + 1, 0);
  unsigned sum = 0;
  for (std::size_t i = 0; i < kUploadBlock; ++i) {
    const std::size_t at = lastBlockPos_ + i;
    block[i] = at < source.size() ? source[at] : 0;
    sum += block[i];
  }
  block[kUploadBlock] = static_cast<std::uint8_t>(sum & 0xFF);
  return block;
}

// Bytes 1 to 512 of the data set the universe and the following bytes set the relays. Only changes
// are logged, listing the first 24 changed channels and then a count.
void Device::LiveFrame(const Bytes& data) {
  std::string changes;
  int changed = 0;
  for (std::size_t i = 0; i < data.size() && i < universe_.size(); ++i) {
    if (universe_[i] == data[i]) continue;
    universe_[i] = data[i];
    if (++changed <= 24) changes += " " + std::to_string(i + 1) + "=" + std::to_string(data[i]);
  }
  if (changed > 24) changes += " ... (" + std::to_string(changed) + " channels)";
  if (changed) Event("DMX512" + changes);
  std::string relays;
  for (std::size_t r = 0; r < relays_.size() && 512 + r < data.size(); ++r) {
    if (relays_[r] == data[512 + r]) continue;
    relays_[r] = data[512 + r];
    relays += " " + std::to_string(r + 1) + (data[512 + r] ? "=on" : "=off");
  }
  if (!relays.empty()) Event("relays" + relays);
}

void Device::Handle(const Bytes& payload, std::int64_t atUs) {
  const std::uint8_t code = payload[0];
  const Bytes data(payload.begin() + 1, payload.end());
  switch (code) {
    case 0xCC:
      // The handshake is echoed as a counted answer, followed by the version and variant through
      // Send. Any other data after CC only leaves test mode.
      if (data == Bytes{0xC2, 0xC0}) {
        Answer(0xCC, {0xC2, 0xC0}, atUs);
        Bytes version(options_.version.begin(), options_.version.end());
        Send(0xA1, version, atUs);
        Send(0xA0, {static_cast<std::uint8_t>(options_.variant == 9 ? 0x09 : 0x00)}, atUs);
      } else {
        testMode_ = false;
      }
      break;
    case 0xF4:
      ++restarts_;
      testMode_ = false;
      consoleRelay_ = false;
      Event("restart");
      break;
    case 0xF1:
      testMode_ = true;
      Event("test mode");
      break;
    case 0x90:
      image_.clear();
      downloadComplete_ = false;
      eraseDoneUs_ = atUs + static_cast<std::int64_t>(options_.eraseMs) * 1000;
      Event("erasing");
      Answer(0x90, {0x00}, atUs);
      break;
    case 0x91:
      // An answer to 91 is never scheduled before the erase started by 90 has run eraseMs.
      Answer(0x91, {0x00}, std::max(atUs, eraseDoneUs_));
      break;
    case 0x94:
      if (options_.acceptCompressed) Answer(0x94, {0x01}, atUs);
      break;
    case 0x92:
      // A block that would overflow the image gets no answer at all, and the same holds for 93.
      if (image_.size() + data.size() > kImageCapacity) {
        Event("image block beyond the flash refused");
        break;
      }
      image_.insert(image_.end(), data.begin(), data.end());
      Answer(0x92, {0x00}, atUs);
      break;
    case 0x93: {
      const std::optional<Bytes> expanded = DecompressBlock(data);
      if (!expanded || image_.size() + expanded->size() > kImageCapacity) {
        Event("compressed block refused");
        break;
      }
      image_.insert(image_.end(), expanded->begin(), expanded->end());
      Answer(0x93, {0x00}, atUs);
      break;
    }
    case 0x98:
      downloadComplete_ = true;
      Event("download complete: " + std::to_string(image_.size()) + " bytes");
      if (onImage) onImage(image_);
      break;
    case 0xB5: {
      const Bytes& source = options_.imageIn ? *options_.imageIn : image_;
      // The first B6 then sends the block at 0 and moves uploadPos_ to 255, while B7 resends the
      // last block without moving on.
      uploadPos_ = lastBlockPos_ = 0;
      Answer(0xB5, Be32Twice(static_cast<std::uint32_t>(source.size())), atUs);
      break;
    }
    case 0xB6:
      lastBlockPos_ = uploadPos_;
      uploadPos_ += kUploadBlock;
      Answer(0xB6, UploadBlock(), atUs);
      break;
    case 0xB7:
      Answer(0xB7, UploadBlock(), atUs);
      break;
    case 0xC8:
      firmware_.clear();
      firmwareVerified_ = false;
      // The data must be a 4-byte big-endian length followed by a 2-byte checksum. Otherwise, or
      // if the length is zero or too large, nothing is answered, but the old firmware is already
      // cleared.
      if (data.size() != 6) break;
      firmwareLength_ = (static_cast<std::uint32_t>(data[0]) << 24) | (static_cast<std::uint32_t>(data[1]) << 16) |
                        (static_cast<std::uint32_t>(data[2]) << 8) | data[3];
      firmwareChecksum_ = static_cast<std::uint16_t>((data[4] << 8) | data[5]);
      if (firmwareLength_ == 0 || firmwareLength_ > kImageCapacity) break;
      Event("firmware handshake: " + std::to_string(firmwareLength_) + " bytes");
      Answer(0xC8, {0x00}, atUs);
      break;
    case 0xC9:
      if (firmware_.size() + data.size() > firmwareLength_) {
        Event("firmware block beyond the announced length refused");
        break;
      }
      firmware_.insert(firmware_.end(), data.begin(), data.end());
      Answer(0xC9, {0x00}, atUs);
      break;
    case 0xCA: {
      unsigned sum = 0;
      for (std::uint8_t b : firmware_) sum += b;
      // Both the announced length and the low 16 bits of the byte sum must match before the
      // firmware counts as verified.
      if (firmware_.size() != firmwareLength_ || (sum & 0xFFFF) != firmwareChecksum_) {
        Event("firmware check failed");
        break;
      }
      firmwareVerified_ = true;
      Event("firmware verified: " + std::to_string(firmware_.size()) + " bytes");
      if (onFirmware) onFirmware(firmware_);
      Answer(0xCA, {0x00}, atUs);
      break;
    }
    case 0x51:
      LiveFrame(data);
      // In test mode the payload length is reported back as two big-endian bytes.
      if (testMode_)
        Send(0x53, {static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())}, atUs);
      break;
    case 0x65: {
      std::string line;
      for (std::size_t i = 0; i < relayCommand_.size() && i < data.size(); ++i) {
        if (relayCommand_[i] == data[i]) continue;
        relayCommand_[i] = data[i];
        line += " " + std::to_string(i + 1) + "=" + std::to_string(data[i]);
      }
      Event("relay command" + (line.empty() ? std::string(" (no change)") : line));
      break;
    }
    case 0xF0:
      if (!data.empty()) keys_.push_back(HexByte(data[0]));
      Event("key " + Hex(data));
      break;
    case 0xAC:
      Event("air conditioner test " + Hex(data));
      break;
    case 0x71:
      consoleRelay_ = true;
      Event("console relay on");
      break;
    case 0x70:
      consoleRelay_ = false;
      Event("console relay off");
      break;
    case 0x75: {
      // A moving pattern from the external console.
      Bytes frame(518, 0);
      // Byte c gets c + 8 * recordingFrame_ mod 256, so the pattern moves by 8 with each request,
      // and bytes 0 and 513 to 517 stay 0.
      for (int c = 1; c <= 512; ++c)
        frame[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c + recordingFrame_ * 8);
      ++recordingFrame_;
      Answer(0x75, frame, atUs);
      break;
    }
    default:
      Event("unknown command " + HexByte(code));
      break;
  }
}

}  // namespace v860::sim
