/*
 * Implements the sparse step storage of materials and programs, copy-on-write sharing of material
 * steps, and the mapping between the global settings and the item table. A material step grows its
 * packed block only when a nonzero value is written, and every read outside that block gives 0.
 * Setters never create a step or a cell just to store a zero, so comparisons treat a missing step
 * and an all-zero step as equal. Settings go to items by clamping and then writing; items come
 * back to settings by reading and then clamping.
 */
#include "project/project.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace v860 {

namespace {

// Zero-based flat cell index; the caller must check ValidCell first. For example, unit 2, channel
// 3 gives 1 * 40 + 2 = 42.
inline std::size_t Cell(int unit, int channel) {
  return static_cast<std::size_t>(unit - 1) * kChannels + static_cast<std::size_t>(channel - 1);
}
inline bool ValidCell(int unit, int channel) {
  return unit >= 1 && unit <= kUnits && channel >= 1 && channel <= kChannels;
}

// A step past the end of either vector counts as zero, so vectors of different lengths are equal
// when their extra steps are all zero.
template <typename Step>
bool StepsEqual(const std::vector<Step>& a, const std::vector<Step>& b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool za = i >= a.size() || a[i].IsZero();
    const bool zb = i >= b.size() || b[i].IsZero();
    if (za && zb) continue;
    // When exactly one side is zero, the short-circuit returns before a[i] == b[i] could index
    // past the shorter vector.
    if (za != zb || !(a[i] == b[i])) return false;
  }
  return true;
}

}  // namespace

// ---- MaterialStep ----

std::size_t MaterialStep::Column(std::size_t channelIndex) const {
  // Counts the stored channels below channelIndex, which gives that channel's column in a row. For
  // example, with bits 0, 2 and 5 set and channelIndex 5, bits 0 and 2 are counted, giving column
  // 2.
  return static_cast<std::size_t>(std::popcount(mask_ & ((std::uint64_t{1} << channelIndex) - 1)));
}

// Resize only grows: the requested rows and mask are merged with the current ones, and every old
// cell is copied to its column under the new mask. New cells start at 0.
void MaterialStep::Resize(std::size_t rows, std::uint64_t mask) {
  rows = std::max<std::size_t>(rows, rows_);
  mask |= mask_;
  if (rows == rows_ && mask == mask_) return;
  const std::size_t cols = static_cast<std::size_t>(std::popcount(mask));
  std::vector<std::uint8_t> cells(rows * 2 * cols, 0);
  for (std::size_t c = 0; c < static_cast<std::size_t>(kChannels); ++c) {
    if (!((mask_ >> c) & 1u)) continue;
    const std::size_t from = Column(c);
    // The destination column is the count of set bits below c in the new mask, found the same way
    // Column finds it for the old mask.
    const std::size_t to = static_cast<std::size_t>(std::popcount(mask & ((std::uint64_t{1} << c) - 1)));
    for (std::size_t r = 0; r < rows_; ++r) {
      cells[r * 2 * cols + to] = cells_[r * 2 * cols_ + from];
      cells[r * 2 * cols + cols + to] = cells_[r * 2 * cols_ + cols_ + from];
    }
  }
  cells_ = std::move(cells);
  // This cast fits in a byte because every caller keeps rows at or below kUnits (20), and cols at
  // or below kChannels.
  rows_ = static_cast<std::uint8_t>(rows);
  cols_ = static_cast<std::uint8_t>(cols);
  mask_ = mask;
}

void MaterialStep::Reserve(int units, int channels) {
  // Turns a channel count into its low-bit mask. For example, 3 channels give 0b111, and 0 gives
  // an empty mask without a shift.
  const int n = std::clamp(channels, 0, kChannels);
  ReserveChannels(units, n == 0 ? 0 : (std::uint64_t{1} << n) - 1);
}

void MaterialStep::ReserveChannels(int units, std::uint64_t channelMask) {
  // Clears the bits above channel 40, so a caller's mask can never store columns Get could not
  // address.
  const std::uint64_t all = (std::uint64_t{1} << kChannels) - 1;
  Resize(static_cast<std::size_t>(std::clamp(units, 0, kUnits)), channelMask & all);
}

// In pairs, unit u's channel i has its value at u * width + 2 * i and its fade mark at the byte
// after. A first pass finds the highest unit and the channels holding anything nonzero, so the
// block is resized once; a second pass copies the pairs.
void MaterialStep::FillPairs(int units, std::uint64_t channelMask, const std::uint8_t* pairs) {
  channelMask &= (std::uint64_t{1} << kChannels) - 1;
  const std::size_t n = static_cast<std::size_t>(std::clamp(units, 0, kUnits));
  if (n == 0 || channelMask == 0) return;
  std::array<std::size_t, kChannels> channel;  // 0-based, in order; the first k are set
  std::size_t k = 0;
  // Clearing the lowest set bit each turn lists channels in ascending order. For example, mask
  // 0b1010 gives channel = {1, 3} and k = 2.
  for (std::uint64_t m = channelMask; m != 0; m &= m - 1) channel[k++] = static_cast<std::size_t>(std::countr_zero(m));
  const std::size_t width = 2 * k;
  // The block that holds anything, found first so that the step grows once.
  std::size_t rows = 0;
  std::uint64_t used = 0;
  for (std::size_t u = 0; u < n; ++u) {
    const std::uint8_t* in = pairs + u * width;
    // Most rows of most steps are zeros: compared at once, not cell by cell.
    if (in[0] == 0 && std::memcmp(in, in + 1, width - 1) == 0) continue;
    for (std::size_t i = 0; i < k; ++i)
      if ((in[2 * i] | in[2 * i + 1]) != 0) {
        used |= std::uint64_t{1} << channel[i];
        rows = u + 1;
      }
  }
  Resize(rows, used);
  // Column of each given channel in the stored block (a channel holding only zeros may have none).
  constexpr std::size_t kNotStored = kChannels;
  std::array<std::size_t, kChannels> column;
  for (std::size_t i = 0; i < k; ++i)
    column[i] = ((mask_ >> channel[i]) & 1u) != 0 ? Column(channel[i]) : kNotStored;
  // Units beyond rows_ were all zero in the input, so skipping them loses nothing. A channel
  // already stored before this call takes the new values, including zeros.
  for (std::size_t u = 0; u < std::min<std::size_t>(n, rows_); ++u) {
    const std::uint8_t* in = pairs + u * width;
    std::uint8_t* out = cells_.data() + u * 2 * cols_;
    for (std::size_t i = 0; i < k; ++i) {
      if (column[i] == kNotStored) continue;
      out[column[i]] = in[2 * i];
      out[cols_ + column[i]] = in[2 * i + 1];
    }
  }
}

// A cell past the largest capacity is ignored. Writing 0 to an unstored cell returns without
// growing the block. For example, cell 83 gives r = 2, c = 3 (unit 3, channel 4).
void MaterialStep::Set(std::size_t cell, bool fade, std::uint8_t v) {
  if (cell >= static_cast<std::size_t>(kUnits * kChannels)) return;
  const std::size_t r = cell / kChannels, c = cell % kChannels;
  if (r >= rows_ || !((mask_ >> c) & 1u)) {
    if (v == 0) return;
    Resize(r + 1, mask_ | (std::uint64_t{1} << c));
  }
  cells_[r * 2 * cols_ + (fade ? cols_ : 0) + Column(c)] = v;
}

// Compares cell by cell over the union of both blocks, with Get giving 0 outside a block, so two
// steps of different stored shapes but the same values are equal.
bool MaterialStep::operator==(const MaterialStep& o) const {
  if (stepTime != o.stepTime || stepSeparator != o.stepSeparator) return false;
  const std::size_t rows = std::max(rows_, o.rows_);
  const std::uint64_t mask = mask_ | o.mask_;
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < static_cast<std::size_t>(kChannels); ++c) {
      if (!((mask >> c) & 1u)) continue;
      const std::size_t cell = r * kChannels + c;
      if (ValueAt(cell) != o.ValueAt(cell) || FadeAt(cell) != o.FadeAt(cell)) return false;
    }
  return true;
}

// Inspects the stored bytes, so a step that grew but holds only zeros still counts as zero, which
// keeps StepsEqual consistent with operator==.
bool MaterialStep::IsZero() const {
  return stepTime == 0 && stepSeparator == 0 &&
         std::all_of(cells_.begin(), cells_.end(), [](std::uint8_t c) { return c == 0; });
}

// ---- Material ----

const std::vector<MaterialStep>& Material::Steps() const {
  // A material with no steps reads from one shared empty vector instead of allocating.
  static const std::vector<MaterialStep> kNone;
  return steps_ ? *steps_ : kNone;
}

// Every mutation goes through this function (StepAt, TrimSteps). A vector shared with another copy
// is cloned first, so the other copies keep their steps.
std::vector<MaterialStep>& Material::OwnSteps() {
  if (!steps_)
    steps_ = std::make_shared<std::vector<MaterialStep>>();
  else if (steps_.use_count() > 1)
    steps_ = std::make_shared<std::vector<MaterialStep>>(*steps_);
  return *steps_;
}

std::size_t Material::StepBytes() const {
  // Counts the vector header and the capacity of step objects, plus two bytes per stored cell
  // (value and fade mark). Copies that share steps each report the full amount; SharesSteps tells
  // the caller when that happens.
  std::size_t bytes = steps_ ? sizeof(*steps_) + steps_->capacity() * sizeof(MaterialStep) : 0;
  for (const MaterialStep& step : Steps()) bytes += step.StoredCells() * 2;
  return bytes;
}

const MaterialStep* Material::FindStep(int step) const {
  const auto& steps = Steps();
  if (step < 1 || static_cast<std::size_t>(step) > steps.size()) return nullptr;
  return &steps[static_cast<std::size_t>(step - 1)];
}

MaterialStep& Material::StepAt(int step) {
  // Clamps the step instead of rejecting it; the Set* wrappers check the range themselves before
  // calling. Growing fills the new steps with zero steps.
  step = std::clamp(step, 1, kMaterialSteps);
  auto& steps = OwnSteps();
  if (static_cast<std::size_t>(step) > steps.size()) steps.resize(static_cast<std::size_t>(step));
  return steps[static_cast<std::size_t>(step - 1)];
}

std::uint8_t Material::StepTime(int step) const {
  const auto* s = FindStep(step);
  return s ? s->stepTime : 0;
}
std::uint8_t Material::StepSeparator(int step) const {
  const auto* s = FindStep(step);
  return s ? s->stepSeparator : 0;
}
std::uint8_t Material::Value(int step, int unit, int channel) const {
  const auto* s = FindStep(step);
  return s && ValidCell(unit, channel) ? s->ValueAt(Cell(unit, channel)) : 0;
}
std::uint8_t Material::Fade(int step, int unit, int channel) const {
  const auto* s = FindStep(step);
  return s && ValidCell(unit, channel) ? s->FadeAt(Cell(unit, channel)) : 0;
}
void Material::SetStepTime(int step, std::uint8_t v) {
  // A zero written to a step that is not stored creates nothing, so unstored steps and zero steps
  // stay interchangeable.
  if (step >= 1 && step <= kMaterialSteps && (v != 0 || FindStep(step))) StepAt(step).stepTime = v;
}
void Material::SetStepSeparator(int step, std::uint8_t v) {
  if (step >= 1 && step <= kMaterialSteps && (v != 0 || FindStep(step))) StepAt(step).stepSeparator = v;
}
void Material::SetValue(int step, int unit, int channel, std::uint8_t v) {
  if (step >= 1 && step <= kMaterialSteps && ValidCell(unit, channel) && (v != 0 || FindStep(step)))
    StepAt(step).SetValueAt(Cell(unit, channel), v);
}
void Material::SetFade(int step, int unit, int channel, std::uint8_t v) {
  if (step >= 1 && step <= kMaterialSteps && ValidCell(unit, channel) && (v != 0 || FindStep(step)))
    StepAt(step).SetFadeAt(Cell(unit, channel), v);
}
void Material::TrimSteps(int steps) {
  if (steps < 0) steps = 0;
  // Takes ownership, and so possibly copies, only when steps will actually be dropped.
  // shrink_to_fit releases the capacity that StepBytes counts.
  if (static_cast<std::size_t>(steps) < Steps().size()) {
    auto& own = OwnSteps();
    own.resize(static_cast<std::size_t>(steps));
    own.shrink_to_fit();
  }
}

// When both materials share one steps pointer (including both being null), they are equal without
// a scan.
bool Material::operator==(const Material& o) const {
  return name == o.name && channelUsed == o.channelUsed && stepCount == o.stepCount && triggerMode == o.triggerMode &&
         callMode == o.callMode && addressCount == o.addressCount && addressList == o.addressList &&
         (steps_ == o.steps_ || StepsEqual(Steps(), o.Steps()));
}

// ---- Program ----

const ProgramStep* Program::FindStep(int step) const {
  if (step < 1 || static_cast<std::size_t>(step) > steps_.size()) return nullptr;
  return &steps_[static_cast<std::size_t>(step - 1)];
}
// The same clamping and growth rules as Material::StepAt, but without sharing: program steps are
// held by value.
ProgramStep& Program::StepAt(int step) {
  step = std::clamp(step, 1, kProgramSteps);
  if (static_cast<std::size_t>(step) > steps_.size()) steps_.resize(static_cast<std::size_t>(step));
  return steps_[static_cast<std::size_t>(step - 1)];
}
std::uint8_t Program::RunTime(int step) const {
  const auto* s = FindStep(step);
  return s ? s->runTime : 0;
}
std::uint8_t Program::BackCount(int step) const {
  const auto* s = FindStep(step);
  return s ? s->backCount : 0;
}
std::uint8_t Program::RepeatCount(int step) const {
  const auto* s = FindStep(step);
  return s ? s->repeatCount : 0;
}
// Fixture and slot index the arrays directly, because index 0 of each array is left unused.
std::uint8_t Program::StepMaterialSlot(int step, int fixture, int slot) const {
  const auto* s = FindStep(step);
  if (!s || fixture < 1 || fixture > kFixtures || slot < 1 || slot > kProgramSlotsStored) return 0;
  return s->materialSlot[static_cast<std::size_t>(fixture)][static_cast<std::size_t>(slot)];
}
void Program::SetRunTime(int step, std::uint8_t v) {
  if (step >= 1 && step <= kProgramSteps && (v != 0 || FindStep(step))) StepAt(step).runTime = v;
}
void Program::SetBackCount(int step, std::uint8_t v) {
  if (step >= 1 && step <= kProgramSteps && (v != 0 || FindStep(step))) StepAt(step).backCount = v;
}
void Program::SetRepeatCount(int step, std::uint8_t v) {
  if (step >= 1 && step <= kProgramSteps && (v != 0 || FindStep(step))) StepAt(step).repeatCount = v;
}
void Program::SetStepMaterialSlot(int step, int fixture, int slot, std::uint8_t v) {
  if (step < 1 || step > kProgramSteps || fixture < 1 || fixture > kFixtures || slot < 1 ||
      slot > kProgramSlotsStored || (v == 0 && !FindStep(step)))
    return;
  // Reached only for a nonzero value or a step that already exists.
  StepAt(step).materialSlot[static_cast<std::size_t>(fixture)][static_cast<std::size_t>(slot)] = v;
}
void Program::TrimSteps(int steps) {
  if (steps < 0) steps = 0;
  if (static_cast<std::size_t>(steps) < steps_.size()) {
    steps_.resize(static_cast<std::size_t>(steps));
    steps_.shrink_to_fit();
  }
}
bool Program::operator==(const Program& o) const {
  return stepCount == o.stepCount && bassStep == o.bassStep && globalMaterialSlot == o.globalMaterialSlot &&
         StepsEqual(steps_, o.steps_);
}

// ---- Project ----

Project::Project() {
  // By default, each wall-panel scene maps to the VOD scene with the same number.
  for (int i = 1; i <= kScenes; ++i) wallPanelToVodScene[static_cast<std::size_t>(i)] = i;
}

Project Project::KeptForLoad() const {
  Project kept;
  kept.fixtures = fixtures;
  // Only bassStep is carried over from each program; everything else starts at its default.
  for (std::size_t i = 0; i < programs.size(); ++i) kept.programs[i].bassStep = programs[i].bassStep;
  kept.scenes = scenes;
  kept.wallPanelToVodScene = wallPanelToVodScene;
  kept.settings = settings;
  kept.identity = identity;
  kept.reservedOffsets = reservedOffsets;
  return kept;
}

// Values out of range are reset to a default instead of being limited. For example, powerOnScene
// must be 0..49, and a voiceDuration of 0 or 256 becomes 20. A scene's voiceControlDuration is
// fixed only when it is 0.
void ClampSettings(GlobalSettings& s, std::array<Scene, kScenes + 1>& scenes) {
  if (s.micShakeTime > 250 || s.micShakeTime < 0) s.micShakeTime = 0;
  if (s.micShakeMode > 1 || s.micShakeMode < 0) s.micShakeMode = 0;
  if (s.powerOnScene >= 50 || s.powerOnScene < 0) s.powerOnScene = 0;
  if (s.voiceDuration <= 0 || s.voiceDuration >= 256) s.voiceDuration = 20;
  if (s.climaxDuration <= 0 || s.climaxDuration >= 256) s.climaxDuration = 20;
  if (s.sceneIndependentTime > 1 || s.sceneIndependentTime < 0) s.sceneIndependentTime = 0;
  for (int i = 1; i <= kScenes; ++i) {
    auto& d = scenes[static_cast<std::size_t>(i)].voiceControlDuration;
    if (d == 0) d = 20;
  }
  if (s.fastBeatEnabled > 1 || s.fastBeatEnabled < 0) s.fastBeatEnabled = 0;
  if (s.fastBeatEnterLevel == 0) s.fastBeatEnterLevel = 21;
  if (s.fastBeatExitLevel == 0) s.fastBeatExitLevel = 128;
  if (s.airCon860T > 1 || s.airCon860T < 0) s.airCon860T = 0;
  if (s.valve860T > 2 || s.valve860T < 0) s.valve860T = 0;
  if (s.exhaust860T > 1 || s.exhaust860T < 0) s.exhaust860T = 0;
}

std::array<std::uint8_t, 5> InfraredToItems(const std::string& code) {
  std::string clean;
  for (char c : code)
    if (c != ' ') clean.push_back(c);
  std::array<std::uint8_t, 5> out{};
  // After spaces are removed, exactly eight characters are required; anything else gives five
  // zeros.
  if (clean.size() != 8) return out;
  Bytes bytes;
  // Unparsable digits give zero bytes, but the code still counts as present.
  out[0] = 4;
  for (int k = 0; k < 4; ++k) {
    // Each byte is taken only when HexToBytes reports exactly one byte for the two characters;
    // otherwise that item stays 0.
    if (HexToBytes(clean.substr(static_cast<std::size_t>(k) * 2, 2), bytes).value_or(0) == 1)
      out[static_cast<std::size_t>(k) + 1] = bytes[0];
  }
  return out;
}

std::string ItemsToInfrared(const std::uint8_t* five) {
  // Without the 4 marker, the code reads as an empty string. Each byte is followed by a space, the
  // last one included.
  if (five[0] != 4) return {};
  std::string out;
  for (int k = 1; k <= 4; ++k) out += HexByte(five[k]) + " ";
  return out;
}

// Item layout: 1..5 are single settings; 6..75 are fourteen infrared codes of five items each;
// 76..81 are single settings; 82..131 hold one voice duration per scene; 132..139 are single
// settings.
bool Project::SettingsToItems() {
  ClampSettings(settings, scenes);
  auto& s = settings;
  bool ok = true;
  // A value that is not a byte is never truncated: the item keeps its value and the caller is told.
  auto put = [this, &ok](int item, int v) {
    if (v < 0 || v > 255) {
      ok = false;
      return;
    }
    items[static_cast<std::size_t>(item)] = static_cast<std::uint8_t>(v);
  };
  put(1, s.micShakeTime);
  put(2, s.micShakeMode);
  put(3, s.powerOnScene);
  put(4, s.voiceDuration);
  put(5, s.climaxDuration);
  for (int i = 1; i <= kInfraredCodes; ++i) {
    const auto five = InfraredToItems(s.infraredCode[static_cast<std::size_t>(i)]);
    // Code i takes items 6 + (i - 1) * 5 to 6 + (i - 1) * 5 + 4; for example, code 14 takes items
    // 71..75.
    for (int k = 0; k < 5; ++k) put(6 + (i - 1) * 5 + k, five[static_cast<std::size_t>(k)]);
  }
  put(76, s.exhaustFan1PowerOn);
  put(77, s.exhaustFan1Channel);
  put(78, s.exhaustFan2PowerOn);
  put(79, s.exhaustFan2Channel);
  put(80, s.clearManualRelays);
  put(81, s.sceneIndependentTime);
  for (int i = 1; i <= kScenes; ++i) put(81 + i, scenes[static_cast<std::size_t>(i)].voiceControlDuration);
  put(132, s.fastBeatEnabled);
  put(133, s.fastBeatEnterLevel);
  put(134, s.fastBeatExitLevel);
  put(135, s.airConSelection);
  put(136, s.airCon860T);
  put(137, s.valve860T);
  put(138, s.exhaust860T);
  put(139, s.smokeMachine);
  return ok;
}

void Project::ItemsToSettings() {
  auto& s = settings;
  auto get = [this](int item) { return static_cast<int>(items[static_cast<std::size_t>(item)]); };
  s.micShakeTime = get(1);
  s.micShakeMode = get(2);
  s.powerOnScene = get(3);
  s.voiceDuration = get(4);
  s.climaxDuration = get(5);
  for (int i = 1; i <= kInfraredCodes; ++i)
    s.infraredCode[static_cast<std::size_t>(i)] = ItemsToInfrared(&items[static_cast<std::size_t>(6 + (i - 1) * 5)]);
  s.exhaustFan1PowerOn = get(76);
  s.exhaustFan1Channel = get(77);
  s.exhaustFan2PowerOn = get(78);
  s.exhaustFan2Channel = get(79);
  s.clearManualRelays = get(80);
  s.sceneIndependentTime = get(81);
  for (int i = 1; i <= kScenes; ++i) scenes[static_cast<std::size_t>(i)].voiceControlDuration = get(81 + i);
  s.fastBeatEnabled = get(132);
  s.fastBeatEnterLevel = get(133);
  s.fastBeatExitLevel = get(134);
  s.airConSelection = get(135);
  s.airCon860T = get(136);
  s.valve860T = get(137);
  s.exhaust860T = get(138);
  s.smokeMachine = get(139);
  // Clamping after reading repairs any item that holds a value out of range.
  ClampSettings(settings, scenes);
}

// f and m are used as indices without a check. Addresses run units outer, channels inner: unit
// base + channel - 1. For example, base 10 with channels 1 and 3 used gives 10, 12.
bool Project::RebuildAddressList(int f, int m) {
  const Fixture& fx = fixtures[static_cast<std::size_t>(f)];
  Material& mat = materials[static_cast<std::size_t>(f)][static_cast<std::size_t>(m)];
  std::vector<int> list;
  const int units = std::clamp(fx.unitCount, 0, kUnits);
  const int channels = std::clamp(fx.channelCount, 0, kChannels);
  for (int u = 1; u <= units; ++u)
    for (int ch = 1; ch <= channels; ++ch)
      if (mat.channelUsed[static_cast<std::size_t>(ch)] > 0)
        list.push_back(fx.unitAddress[static_cast<std::size_t>(u)] + ch - 1);
  // When the list is too long, the material keeps its previous list and count.
  if (list.size() > static_cast<std::size_t>(kMaxAddresses)) return false;
  mat.addressCount = static_cast<int>(list.size());
  mat.addressList = std::move(list);
  return true;
}

std::string PasswordHex(const Text& password) { return TextToHex(password); }

}  // namespace v860
