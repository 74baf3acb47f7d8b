// Firmware upgrade: C8 handshake (length and checksum), the file as C9 blocks of 512
// bytes, each acknowledged, CA verification, then the restart. Also the maintenance
// texts of the upgrade window and its key test panel.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/console.h"
#include "device/firmware.h"
#include "device/link_operation.h"

namespace v860 {

// The upgrade window's info box `Text信息`.
struct InfoView {
  std::function<void()> clear;
  std::function<void(const std::string&)> line;    // text and a line break
  std::function<void(const std::string&)> append;  // text only
};

class Upgrade : public LinkOperation {
 public:
  enum class Phase { kIdle, kPreparing, kHandshake, kSending, kVerifying };

  static constexpr std::int64_t kPrepareMs = 300;
  static constexpr std::int64_t kHandshakeMs = 3000;
  static constexpr std::int64_t kBlockMs = 1000;
  static constexpr std::int64_t kVerifyMs = 1000;

  // Takes the upgrade reply slot and a place on the 10 ms tier.
  explicit Upgrade(Console& console);

  InfoView view;
  // Called once when an exchange ends; the text is the last line it showed.
  std::function<void(bool ok, const std::string& text)> onFinished;

  // Command升级程序: the open dialog, then the file as below.
  void PickFile();
  // Reads and checks a firmware file and starts the exchange when it passes. False when
  // the file was refused (the reason shown) or an exchange is running.
  bool StartFromFile(const std::filesystem::path& file);
  // The exchange for firmware already checked.
  bool Start(Bytes firmware, std::uint16_t checksum);
  void Tick() override;
  void OnReply(const Reply& reply) override;

  Phase phase() const { return phase_; }
  bool Running() const override { return phase_ != Phase::kIdle; }
  const std::string& StateText() const { return state_; }
  std::size_t BlocksSent() const { return block_; }

 private:
  void BeginWait(const char* expected, std::int64_t ms);
  void Advance();
  void Arrow(const std::string& text) { Line("->" + text); }
  void Line(const std::string& text) {
    if (view.line) view.line(text);
  }
  void SendBlock();
  void End(bool ok, const std::string& text);

  Phase phase_ = Phase::kIdle;
  std::string state_;     // set by the reply handler
  std::string expected_;  // what the running wait waits for
  Bytes firmware_;
  std::uint16_t checksum_ = 0;
  std::size_t block_ = 0;
};

// One button of the key test panel: caption and the key code it sends (as written).
struct TestKey {
  const char* caption;
  const char* code;
};
inline constexpr int kTestKeys = 38;
const std::array<TestKey, kTestKeys>& TestKeys();

// A key of the panel pressed: "F0 " + code when connected, otherwise the scene test message.
void PressTestKey(Console& console, const std::string& code);

// The lines of the version history, in order; a blank line is a single space.
std::vector<std::string> VersionHistory();

}  // namespace v860
