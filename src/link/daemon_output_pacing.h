// Paced output of the room's DMX512 universe to an outside lighting daemon, independent of
// the daemon's client library (that lives in src/ola/).
//
//   FakeClock clock; MySink sink;              // UniverseSink: Open, Send, Close
//   UniverseOutput out(clock, sink);
//   out.SetUniverse(1);                        // 0 switches the output off
//   out.Offer(frame);                          // any number of times
//   std::optional<std::int64_t> wait = out.Step();  // call again after *wait ms, or on Offer
//
// Rules: the newest offered frame leaves at most once per 10 ms (older unsent ones are
// dropped); while the daemon cannot be reached, opening is tried at most once a second; a
// change of state (sending, absent, lost, off) is told once through onState. After a
// reconnect or a change of universe the newest frame is sent again, so output resumes at once.
// Not thread-safe: one thread (the caller's or a worker's) owns it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/clock.h"

namespace v860 {

// An OLA universe number 1..65535 as typed or stored; nothing for any other text.
std::optional<int> ParseUniverse(const std::string& text);

using DmxUniverse = std::array<std::uint8_t, 512>;

class UniverseSink {
 public:
  virtual ~UniverseSink() = default;
  // Connects; false when the daemon cannot be reached now.
  virtual bool Open() = 0;
  // False when the connection is gone.
  virtual bool Send(int universe, const DmxUniverse& data) = 0;
  virtual void Close() = 0;
};

enum class OutputState {
  kOff,         // no universe chosen
  kConnecting,  // chosen, not yet tried
  kSending,     // connected
  kAbsent,      // could not connect since the universe was chosen
  kLost,        // was connected, the daemon went away; retrying
};

class UniverseOutput {
 public:
  static constexpr std::int64_t kFrameMs = 10;
  static constexpr std::int64_t kRetryMs = 1000;
  static constexpr int kMaxUniverse = 65535;

  UniverseOutput(const Clock& clock, UniverseSink& sink) : clock_(clock), sink_(sink) {}
  ~UniverseOutput() {
    if (open_) sink_.Close();
  }
  UniverseOutput(const UniverseOutput&) = delete;
  UniverseOutput& operator=(const UniverseOutput&) = delete;

  // 1..kMaxUniverse, or 0 for off (closes the connection). Other values count as off.
  void SetUniverse(int universe);
  void Offer(const DmxUniverse& frame);
  // Does what is due now. Returns the ms after which Step has work again, or nothing when
  // only a new frame or universe can give it work.
  std::optional<std::int64_t> Step();

  int Universe() const { return universe_; }
  OutputState State() const { return state_; }
  // True while a frame waits to be sent.
  bool Pending() const { return pending_; }
  std::function<void(OutputState)> onState;

 private:
  void SetState(OutputState state);

  const Clock& clock_;
  UniverseSink& sink_;
  int universe_ = 0;
  OutputState state_ = OutputState::kOff;
  bool open_ = false;
  bool haveFrame_ = false;
  bool pending_ = false;
  DmxUniverse frame_{};
  std::optional<std::int64_t> lastSent_;
  std::optional<std::int64_t> nextOpen_;
};

// The caption's note for the state: empty when off, else "[OLA宇宙N]" with a reason when
// frames cannot be delivered.
std::string OutputStatusText(OutputState state, int universe);

}  // namespace v860
