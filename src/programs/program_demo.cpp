#include "programs/program_demo.h"

#include <algorithm>
#include <cstring>

#include "materials/live_output.h"

namespace v860 {

namespace {

// Call modes that stop at a marked step until a beat; 4 is also played a second time on top.
bool StopsAtMark(int callMode) { return callMode == 2 || callMode == 3 || callMode == 4; }
constexpr int kOverlayCallMode = 4;

}  // namespace

FadeStep::FadeStep(int t, int T) {
  if (T <= 0) return;
  T_ = static_cast<std::uint64_t>(T);
  t20_ = 20 * static_cast<std::uint64_t>(std::clamp(t, 0, T));
  // The change is floor((20 * |w - v| * t + T) / (20 * T)): the tenths rounded, then cut.
  // The numerator stays below 2^21 and the divisor below 2^13, so a multiply by the
  // divisor's reciprocal rounded up, over 2^36, gives the exact quotient.
  reciprocal_ = ((std::uint64_t{1} << 36) + 20 * T_ - 1) / (20 * T_);
}

int FadedLevel(int v, int w, int t, int T) { return FadeStep(t, T).Level(v, w); }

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
  const FadeStep fade(ticks, now ? now->stepTime : 0);
  std::array<std::uint8_t, kChannels> used{};
  int usedCount = 0;
  for (int k = 1; k <= channels; ++k)
    if (m.channelUsed[static_cast<std::size_t>(k)] > 0)
      used[static_cast<std::size_t>(usedCount++)] = static_cast<std::uint8_t>(k - 1);
  // Steps stored from channel 1 without a gap are read as rows; others cell by cell.
  const bool rows = (!now || now->StoresChannelPrefix()) && (!next || next->StoresChannelPrefix());
  const std::size_t columns = now ? now->StoredColumns() : 0;
  const std::size_t nextColumns = next ? next->StoredColumns() : 0;
  for (int u = 1; u <= units; ++u) {
    const int a = fx.unitAddress[static_cast<std::size_t>(u)];
    if (a <= 0 || a > kDmxChannels) continue;
    // Channels that a unit's block pushes past 512 would land on the relay bytes: not sent.
    const std::size_t last = static_cast<std::size_t>(kDmxChannels - a + 1);
    const std::uint8_t* row = now ? now->UnitRow(static_cast<std::size_t>(u - 1)) : nullptr;
    const std::uint8_t* nextRow = next ? next->UnitRow(static_cast<std::size_t>(u - 1)) : nullptr;
    std::uint8_t* out = frame_.data() + (a - 1);
    if (!rows) {
      for (int i = 0; i < usedCount; ++i) {
        const std::size_t c = used[static_cast<std::size_t>(i)];
        if (c >= last) break;
        const std::size_t cell = static_cast<std::size_t>(u - 1) * kChannels + c;
        int level = now ? now->ValueAt(cell) : 0;
        if (fade.Active() && now && now->FadeAt(cell) == 1) level = fade.Level(level, next ? next->ValueAt(cell) : 0);
        out[c] = static_cast<std::uint8_t>(level);
      }
      continue;
    }
    if (usedCount == channels) {
      // Every channel driven (the usual case): the values as a block, then the faded ones.
      const std::size_t limit = std::min(static_cast<std::size_t>(channels), last);
      const std::size_t stored = row ? std::min(columns, limit) : 0;
      if (stored > 0) std::memcpy(out, row, stored);
      if (limit > stored) std::memset(out + stored, 0, limit - stored);
      if (fade.Active())
        for (std::size_t c = 0; c < stored; ++c)
          if (row[columns + c] == 1)
            out[c] = static_cast<std::uint8_t>(fade.Level(row[c], nextRow && c < nextColumns ? nextRow[c] : 0));
      continue;
    }
    for (int i = 0; i < usedCount; ++i) {
      const std::size_t c = used[static_cast<std::size_t>(i)];
      if (c >= last) break;
      int level = 0;
      if (row && c < columns) {
        level = row[c];
        if (fade.Active() && row[columns + c] == 1)
          level = fade.Level(level, nextRow && c < nextColumns ? nextRow[c] : 0);
      }
      out[c] = static_cast<std::uint8_t>(level);
    }
  }
}

std::string DemoFrameCommand(const DemoFrame& frame) {
  return kDemoFrameCode + BytesToHex(Bytes(frame.begin(), frame.end()));
}

// Under the room frame's key: a newer demo frame replaces one the link has not sent yet.
bool QueueDemoFrame(Link& link, const DemoFrame& frame) { return link.QueueFrame(kRoomFrameKey, DemoFrameCommand(frame)); }

}  // namespace v860
