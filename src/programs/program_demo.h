// The program demo: plays the materials of one program step the way the controller would,
// computes the channel levels and gives them as a 533-byte demo frame (code 51).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/link.h"
#include "project/project.h"

namespace v860 {

inline constexpr int kDemoFrameBytes = 533;
inline constexpr int kDmxChannels = 512;
inline constexpr int kDemoRelays = 12;
inline constexpr int kDemoSlotIds = 20;  // global slots 1..10, step slots 11..20
inline constexpr char kDemoFrameCode[] = "51";

// Byte j - 1 is position j: DMX512 channels 1..512, relays 1..12 (255 = on), then nine 0.
using DemoFrame = std::array<std::uint8_t, kDemoFrameBytes>;

class ProgramDemo {
 public:
  // Levels and every counter back to 0.
  void Reset();

  // One frame for step `step` of program `program`: global materials, then the step's
  // materials, then call mode 4 ("到达标记前叠加") again on top; kept-on relays at 255.
  // `beat` moves held materials past their separator mark.
  const DemoFrame& Compute(const Project& project, int program, int step, const std::array<bool, 12>& keptOnRelays,
                           bool beat);

  const DemoFrame& Frame() const { return frame_; }
  int StepCounter(int fixture, int slotId) const { return Valid(fixture, slotId) ? stepCounter_[fixture][slotId] : 0; }
  int TickCounter(int fixture, int slotId) const { return Valid(fixture, slotId) ? tickCounter_[fixture][slotId] : 0; }

 private:
  static bool Valid(int fixture, int slotId) {
    return fixture >= 0 && fixture <= kFixtures && slotId >= 0 && slotId <= kDemoSlotIds;
  }
  void Play(const Project& project, int fixture, int material, int slotId);
  void Pass(const Project& project, const Program& program, int step, bool onlyOverlay);

  DemoFrame frame_{};
  std::array<std::array<int, kDemoSlotIds + 1>, kFixtures + 1> stepCounter_{};
  std::array<std::array<int, kDemoSlotIds + 1>, kFixtures + 1> tickCounter_{};
  bool beat_ = false;
};

// A faded level: v toward w after t of T ticks. The change |w - v| * t / T is rounded to one
// decimal and its whole part kept. T of 0 means no fade; t is taken as at most T.
int FadedLevel(int v, int w, int t, int T);

// The same for every channel of one play of a material: t and T are fixed, so the division
// is done once.
class FadeStep {
 public:
  FadeStep(int t, int T);
  bool Active() const { return T_ > 0; }
  int Level(int v, int w) const {
    if (T_ == 0 || v == w) return v;
    const auto change = static_cast<std::uint64_t>(w > v ? w - v : v - w);
    const int d = static_cast<int>(((change * t20_ + T_) * reciprocal_) >> 36);
    return w > v ? v + d : v - d;
  }

 private:
  std::uint64_t T_ = 0, t20_ = 0, reciprocal_ = 0;
};

// The command text of a demo frame: "51" and the 533 bytes as hex.
std::string DemoFrameCommand(const DemoFrame& frame);
// Every demo frame leaves through here, so that a newer frame can later replace an unsent one.
bool QueueDemoFrame(Link& link, const DemoFrame& frame);

}  // namespace v860
