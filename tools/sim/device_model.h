// The simulated controller: the controller's side of the link, with switchable faults.
// Standard C++ only, so tests run it in-process on a fake clock; v860-sim puts it behind a
// pseudo-terminal, a TCP listener and a UDP socket.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/text.h"

namespace v860::sim {

struct Faults {
  int dropAck = 0;   // the Nth acknowledgement (1-based) is never sent; 0 = none
  int delayAck = 0;  // the Nth acknowledgement leaves delayMs late
  int delayMs = 0;
  int corruptEvery = 0;  // every Nth reply frame carries a wrong checksum
  int baud = 0;          // wire time of a serial line at this rate (10 bits a byte); 0 = none
  int closeAfter = 0;    // the connection closes after this many received frames
};

struct Options {
  int variant = 0;  // 9: the controller reports A0 09 after the handshake
  std::string version = "V2.0";
  int eraseMs = 1500;  // 91 is acknowledged once the erase has run this long
  bool acceptCompressed = true;
  std::optional<Bytes> imageIn;  // served on upload; else the last downloaded image
  Faults faults;
};

class Device {
 public:
  explicit Device(Options options = {});

  // Bytes from the console at `nowMs`.
  void Receive(const std::uint8_t* bytes, std::size_t count, std::int64_t nowMs);
  void Receive(const Bytes& bytes, std::int64_t nowMs) { Receive(bytes.data(), bytes.size(), nowMs); }
  // Bytes for the console whose time has come; empty when none.
  Bytes TakeDue(std::int64_t nowMs);
  // When the next output byte is due, if any is waiting.
  std::optional<std::int64_t> NextDueMs() const;

  // An infrared code learned by the controller (the console's learning window listens).
  void InjectInfrared(const Bytes& code, std::int64_t nowMs);
  // The close-after fault has tripped: the endpoint should drop the connection.
  bool Closed() const { return closed_; }
  // A new connection: counts of the close fault start again, half-read input is dropped.
  void Reopen();

  // Controller state.
  const Bytes& Image() const { return image_; }
  bool DownloadComplete() const { return downloadComplete_; }
  const Bytes& Firmware() const { return firmware_; }
  bool FirmwareVerified() const { return firmwareVerified_; }
  const std::array<std::uint8_t, 512>& Universe() const { return universe_; }
  const std::array<std::uint8_t, 21>& Relays() const { return relays_; }
  const std::array<std::uint8_t, 18>& RelayCommand() const { return relayCommand_; }
  bool ConsoleRelay() const { return consoleRelay_; }
  int Restarts() const { return restarts_; }
  const std::vector<std::string>& Keys() const { return keys_; }              // F0 key codes
  const std::vector<std::string>& SceneTests() const { return sceneTests_; }  // unframed key messages
  // Payload of every frame received, as hex text, in order.
  const std::vector<std::string>& Commands() const { return commands_; }
  int FramesReceived() const { return framesReceived_; }
  int AcksSent() const { return acks_; }

  // Called when a download ends with 98 and when a firmware verifies.
  std::function<void(const Bytes&)> onImage;
  std::function<void(const Bytes&)> onFirmware;
  // Readable lines about changes of the universe, relays, keys, downloads.
  std::function<void(const std::string&)> onEvent;

 private:
  void Parse(std::int64_t arrivalUs);
  void Handle(const Bytes& payload, std::int64_t atUs);
  // An acknowledgement or answer to a command (counts for the drop and delay faults).
  void Answer(std::uint8_t code, const Bytes& data, std::int64_t atUs);
  // Any frame to the console (infrared, generated console frames go through Answer too).
  void Send(std::uint8_t code, const Bytes& data, std::int64_t atUs);
  void Event(const std::string& line) const {
    if (onEvent) onEvent(line);
  }
  void LiveFrame(const Bytes& data);
  Bytes UploadBlock() const;
  std::int64_t WireUs(std::size_t bytes) const;

  Options options_;
  Bytes input_;
  std::int64_t inputFreeUs_ = 0;   // when the console-to-controller line is free
  std::int64_t outputFreeUs_ = 0;  // when the controller-to-console line is free
  struct Chunk {
    std::int64_t startUs;  // first byte leaves
    Bytes bytes;
    std::size_t sent = 0;
  };
  std::deque<Chunk> output_;

  Bytes image_;
  bool downloadComplete_ = false;
  std::int64_t eraseDoneUs_ = 0;
  Bytes firmware_;
  std::uint32_t firmwareLength_ = 0;
  std::uint16_t firmwareChecksum_ = 0;
  bool firmwareVerified_ = false;
  std::size_t uploadPos_ = 0;
  std::size_t lastBlockPos_ = 0;
  std::array<std::uint8_t, 512> universe_{};
  std::array<std::uint8_t, 21> relays_{};
  std::array<std::uint8_t, 18> relayCommand_{};
  bool consoleRelay_ = false;
  bool testMode_ = false;
  int recordingFrame_ = 0;
  int restarts_ = 0;
  std::vector<std::string> keys_, sceneTests_, commands_;
  int framesReceived_ = 0;
  int acks_ = 0;
  int framesSent_ = 0;
  bool closed_ = false;
};

}  // namespace v860::sim
