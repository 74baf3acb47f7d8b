#include "programs/program_demo.h"

#include <algorithm>

namespace v860 {

namespace {

// Call modes that stop at a marked step until a beat; 4 is also played a second time on top.
bool StopsAtMark(int callMode) { return callMode == 2 || callMode == 3 || callMode == 4; }
constexpr int kOverlayCallMode = 4;

}  // namespace

int FadedLevel(int v, int w, int t, int T) {
  if (T <= 0 || v == w) return v;
  // round(|w - v| * t / T, 1 decimal) with its tenth dropped, in whole numbers.
  const long long change = static_cast<long long>(w > v ? w - v : v - w) * t;
  const long long tenths = (20 * change + T) / (2LL * T);
  const int d = static_cast<int>(tenths / 10);
  return w > v ? v + d : v - d;
}

void ProgramDemo::Reset() {
  frame_.fill(0);
  for (auto& row : stepCounter_) row.fill(0);
  for (auto& row : tickCounter_) row.fill(0);
  beat_ = false;
}

const DemoFrame& ProgramDemo::Compute(const Project& project, int program, int step,
                                      const std::array<bool, 12>& keptOnRelays, bool beat) {
  frame_.fill(0);
  if (program >= 0 && program <= kPrograms) {
    beat_ = beat;
    const Program& p = project.programs[static_cast<std::size_t>(program)];
    Pass(project, p, step, false);
    Pass(project, p, step, true);
    beat_ = false;
  }
  for (int r = 1; r <= kDemoRelays; ++r)
    if (keptOnRelays[static_cast<std::size_t>(r - 1)]) frame_[static_cast<std::size_t>(kDmxChannels + r - 1)] = 255;
  return frame_;
}

void ProgramDemo::Pass(const Project& project, const Program& program, int step, bool onlyOverlay) {
  const ProgramStep* slots = program.FindStep(step);
  for (int f = 1; f <= kFixtures; ++f) {
    const auto fs = static_cast<std::size_t>(f);
    const auto play = [&](int m, int slotId) {
      if (m < 1 || m > kMaterialsPerFixture) return;
      if (onlyOverlay && project.materials[fs][static_cast<std::size_t>(m)].callMode != kOverlayCallMode) return;
      Play(project, f, m, slotId);
    };
    for (int k = 1; k <= kProgramSlotsStored; ++k) play(program.globalMaterialSlot[fs][static_cast<std::size_t>(k)], k);
    if (slots)
      for (int k = 1; k <= kProgramSlotsStored; ++k)
        play(slots->materialSlot[fs][static_cast<std::size_t>(k)], k + kProgramSlotsStored);
  }
}

void ProgramDemo::Play(const Project& project, int fixture, int material, int slotId) {
  const auto fs = static_cast<std::size_t>(fixture);
  const Material& m = project.materials[fs][static_cast<std::size_t>(material)];
  if (m.triggerMode == 4 || m.triggerMode == 5 || m.stepCount <= 0) return;
  int& n = stepCounter_[fs][static_cast<std::size_t>(slotId)];
  int& ticks = tickCounter_[fs][static_cast<std::size_t>(slotId)];
  if (n == 0) n = 1;
  ++ticks;

  if (m.StepTime(n) < ticks) {
    if (!StopsAtMark(m.callMode) || m.StepSeparator(n) != 1 || beat_) {
      ticks = 1;
      ++n;
      if (n > m.stepCount) n = 1;
    } else {
      --ticks;
      if (m.callMode == kOverlayCallMode) return;
    }
  }

  const Fixture& fx = project.fixtures[fs];
  const int units = std::min(fx.unitCount, kUnits);
  const int channels = std::min(fx.channelCount, kChannels);
  const MaterialStep* now = m.FindStep(n);  // null: a step never stored holds zeros
  const MaterialStep* next = m.FindStep(n >= m.stepCount ? 1 : n + 1);
  const int T = now ? now->stepTime : 0;
  // Channels that a unit's block pushes past 512 would land on the relay bytes: not sent.
  for (int u = 1; u <= units; ++u) {
    const int a = fx.unitAddress[static_cast<std::size_t>(u)];
    if (a <= 0) continue;
    const std::size_t row = static_cast<std::size_t>(u - 1) * kChannels;
    const int last = std::min(channels, kDmxChannels - a + 1);
    for (int k = 1; k <= last; ++k) {
      if (m.channelUsed[static_cast<std::size_t>(k)] <= 0) continue;
      const std::size_t cell = row + static_cast<std::size_t>(k - 1);
      int level = 0;
      if (now) {
        level = now->ValueAt(cell);
        if (T > 0 && now->FadeAt(cell) == 1) level = FadedLevel(level, next ? next->ValueAt(cell) : 0, ticks, T);
      }
      frame_[static_cast<std::size_t>(a + k - 2)] = static_cast<std::uint8_t>(level);
    }
  }
}

std::string DemoFrameCommand(const DemoFrame& frame) {
  return kDemoFrameCode + BytesToHex(Bytes(frame.begin(), frame.end()));
}

bool QueueDemoFrame(Link& link, const DemoFrame& frame) { return link.QueueCommand(DemoFrameCommand(frame)); }

}  // namespace v860
