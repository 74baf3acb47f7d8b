/*
 * Plays the selected material on the lights as a timed loop. On each 110 ms tick, while the demo
 * is the active editor, Advance moves the tick and step counters, fills a frame with channel
 * levels at the fixture's unit addresses, sends it and refreshes the texts. Start and Stop only
 * switch the active editor, and that switch gates both the scheduler entry and Advance itself.
 */
#include "device/dmx_demo.h"

#include <cstdlib>

#include "app/text.h"

namespace v860 {

void DmxDemo::Install() {
  console_.scheduler.Add(
      Tier::k110ms, [this] { Advance(); }, [this] { return Running() ? kDueNow : kDueNever; });
}

void DmxDemo::Start() {
  step_ = 1;
  tick_ = 1;
  console_.activeEditor = ActiveEditor::kDmxDemo;
}

void DmxDemo::Stop() { console_.activeEditor = ActiveEditor::kMaterial; }

void DmxDemo::Advance() {
  if (!Running()) return;
  const EditorSelection& s = console_.selection;
  if (s.fixture < 1 || s.fixture > kFixtures || s.material < 1 || s.material > kMaterialsPerFixture) return;
  const Fixture& fixture = console_.project.fixtures[s.fixture];
  const Material& material = console_.project.MaterialAt(s.fixture, s.material);
  ++tick_;
  // A step lasts StepTime ticks. With StepTime 3, ticks 1, 2 and 3 are shown; the fourth resets
  // tick to 1 and moves the step on, wrapping to 1 after the last step.
  if (material.StepTime(step_) < tick_) {
    tick_ = 1;
    ++step_;
    if (step_ > material.stepCount) step_ = 1;
  }
  const int stepTime = material.StepTime(step_);
  stepText_ = std::to_string(step_) + "/" + std::to_string(material.stepCount);
  timeText_ = std::to_string(tick_) + "/" + std::to_string(stepTime);
  // The frame is cleared on every tick, so addresses that no unit reaches stay at level 0.
  frame_.fill(0);
  std::string text;
  const int next = step_ >= material.stepCount ? 1 : step_ + 1;
  const int units = std::min(fixture.unitCount, kUnits);
  const int channels = std::min(fixture.channelCount, kChannels);
  for (int u = 1; u <= units; ++u) {
    int a = fixture.unitAddress[u];
    if (a <= 0) continue;
    text += "[" + std::to_string(u) + "]   ";
    for (int k = 1; k <= channels; ++k, ++a) {
      int level = material.Value(step_, u, k);
      if (material.Fade(step_, u, k) == 1) level = FadedLevel(level, material.Value(next, u, k), tick_, stepTime);
      text += ZeroPad(std::to_string(level), 3) + "---";
      // Channels past the frame are shown but not sent.
      if (a <= kLiveFrameBytes) frame_[static_cast<std::size_t>(a - 1)] = static_cast<std::uint8_t>(level);
    }
    text += "\n\n";
  }
  valuesText_ = std::move(text);
  ApplyKeptOnRelays(frame_, console_.keptOnRelays);
  console_.link.QueueFrame(kRoomFrameKey, LiveFrameCommand(frame_));
  if (onTick) onTick();
}

}  // namespace v860
