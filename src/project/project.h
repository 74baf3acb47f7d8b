// The one project the console edits: capacities, numbering from 1, sparse step storage.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/text.h"

namespace v860 {

inline constexpr int kFixtures = 20;
inline constexpr int kMaterialsPerFixture = 40;
inline constexpr int kMaterialSteps = 350;
inline constexpr int kUnits = 20;
inline constexpr int kChannels = 40;
inline constexpr int kMaxAddresses = 400;
inline constexpr int kPrograms = 200;
inline constexpr int kProgramSteps = 255;
inline constexpr int kProgramSlotsStored = 10;
inline constexpr int kProgramSlots = 5;
inline constexpr int kScenes = 50;
inline constexpr int kItems = 300;
inline constexpr int kInfraredCodes = 14;
inline constexpr int kRelayLevels = 18;

struct Fixture {
  Text name;
  int channelCount = 0;
  int unitCount = 0;
  std::array<Text, kChannels + 1> channelDescription{};
  std::array<int, kUnits + 1> unitAddress{};
  bool operator==(const Fixture&) const = default;
};

// One step of a material: values and fade marks of every unit and channel. A step stores
// only the units up to the highest one touched and only the channels touched (a fixture
// that uses channel 40 alone costs one column, not forty). Cells are
// (unit - 1) * 40 + (channel - 1).
class MaterialStep {
 public:
  std::uint8_t stepTime = 0;
  std::uint8_t stepSeparator = 0;

  std::uint8_t ValueAt(std::size_t cell) const { return Get(cell, false); }
  std::uint8_t FadeAt(std::size_t cell) const { return Get(cell, true); }
  void SetValueAt(std::size_t cell, std::uint8_t v) { Set(cell, false, v); }
  void SetFadeAt(std::size_t cell, std::uint8_t v) { Set(cell, true, v); }
  // Room for units 1..units and channels 1..channels at once, for readers that fill a step.
  void Reserve(int units, int channels);
  // Room for units 1..units and the channels whose bit is set (bit 0 = channel 1).
  void ReserveChannels(int units, std::uint64_t channelMask);
  // A reader's whole step at once: for units 1..units, a value and a fade mark for each
  // channel whose bit is set, in channel order. Other cells keep what they hold; room is
  // made only for what is not 0, as single edits would make it.
  void FillPairs(int units, std::uint64_t channelMask, const std::uint8_t* pairs);
  std::size_t StoredCells() const { return static_cast<std::size_t>(rows_) * cols_; }
  // The stored block: units 1..StoredUnits(); a channel not stored reads 0 in every unit.
  int StoredUnits() const { return rows_; }
  bool ChannelStored(int channel) const {
    return channel >= 1 && channel <= kChannels && ((mask_ >> (channel - 1)) & 1u);
  }
  // True when the stored channels are 1..StoredColumns() without a gap, so that a unit's row
  // (UnitRow) holds channel c at column c - 1.
  bool StoresChannelPrefix() const { return mask_ == (std::uint64_t{1} << cols_) - 1; }
  // Fast reading of one unit (0-based): its stored values, then as many fade marks, in
  // channel order of the stored channels. Null for a unit past the stored block.
  const std::uint8_t* UnitRow(std::size_t unitIndex) const {
    return unitIndex < rows_ ? cells_.data() + unitIndex * 2 * cols_ : nullptr;
  }
  std::size_t StoredColumns() const { return cols_; }

  bool operator==(const MaterialStep& other) const;
  bool IsZero() const;

 private:
  // Row r holds cols_ values, then cols_ fade marks, in channel order.
  std::uint8_t Get(std::size_t cell, bool fade) const {
    const std::size_t r = cell / kChannels, c = cell % kChannels;
    if (r >= rows_ || c >= 64 || !((mask_ >> c) & 1u)) return 0;
    return cells_[r * 2 * cols_ + (fade ? cols_ : 0) + Column(c)];
  }
  std::size_t Column(std::size_t channelIndex) const;
  void Set(std::size_t cell, bool fade, std::uint8_t v);
  void Resize(std::size_t rows, std::uint64_t mask);
  std::uint8_t rows_ = 0;
  std::uint8_t cols_ = 0;
  std::uint64_t mask_ = 0;  // bit c: channel c + 1 is stored
  std::vector<std::uint8_t> cells_;
};

struct Material {
  Text name;
  std::array<std::int16_t, kChannels + 1> channelUsed{};
  int stepCount = 0;
  int triggerMode = 0;
  int callMode = 0;
  int addressCount = 0;
  // Derived DMX addresses in image order (element 0 is address 1); at most 400.
  std::vector<int> addressList;

  // Steps are stored only as far as they were touched; reads beyond give 0.
  std::uint8_t StepTime(int step) const;
  std::uint8_t StepSeparator(int step) const;
  std::uint8_t Value(int step, int unit, int channel) const;
  std::uint8_t Fade(int step, int unit, int channel) const;
  void SetStepTime(int step, std::uint8_t v);
  void SetStepSeparator(int step, std::uint8_t v);
  void SetValue(int step, int unit, int channel, std::uint8_t v);
  void SetFade(int step, int unit, int channel, std::uint8_t v);
  // Direct access for whole-step edits; grows storage. step 1..kMaterialSteps.
  MaterialStep& StepAt(int step);
  const MaterialStep* FindStep(int step) const;
  // Drop stored steps above `steps`.
  void TrimSteps(int steps);
  std::size_t StoredSteps() const { return Steps().size(); }

  bool operator==(const Material& other) const;
  // For the undo history's count of memory: whether two copies still share their steps,
  // and what the stored steps take.
  bool SharesSteps(const Material& other) const { return steps_ == other.steps_; }
  std::size_t StepBytes() const;
  // Names the stored steps: equal for copies that share them; null when none are stored.
  const void* StepsIdentity() const { return steps_.get(); }

 private:
  const std::vector<MaterialStep>& Steps() const;
  // Copies share their steps until one of them changes a step (a body that several index
  // entries point at is held once).
  std::vector<MaterialStep>& OwnSteps();
  std::shared_ptr<std::vector<MaterialStep>> steps_;  // index 0 = step 1
};

struct ProgramStep {
  std::uint8_t runTime = 0;
  std::uint8_t backCount = 0;
  std::uint8_t repeatCount = 0;
  // [fixture 1..20][slot 1..10], index 0 unused.
  std::array<std::array<std::uint8_t, kProgramSlotsStored + 1>, kFixtures + 1> materialSlot{};
  bool operator==(const ProgramStep&) const = default;
  bool IsZero() const { return *this == ProgramStep{}; }
};

struct Program {
  int stepCount = 0;
  int bassStep = 0;
  std::array<std::array<std::uint8_t, kProgramSlotsStored + 1>, kFixtures + 1> globalMaterialSlot{};

  std::uint8_t RunTime(int step) const;
  std::uint8_t BackCount(int step) const;
  std::uint8_t RepeatCount(int step) const;
  std::uint8_t StepMaterialSlot(int step, int fixture, int slot) const;
  void SetRunTime(int step, std::uint8_t v);
  void SetBackCount(int step, std::uint8_t v);
  void SetRepeatCount(int step, std::uint8_t v);
  void SetStepMaterialSlot(int step, int fixture, int slot, std::uint8_t v);
  ProgramStep& StepAt(int step);
  const ProgramStep* FindStep(int step) const;
  void TrimSteps(int steps);
  std::size_t StoredSteps() const { return steps_.size(); }

  bool operator==(const Program& other) const;

 private:
  std::vector<ProgramStep> steps_;
};

struct Scene {
  std::array<int, 11> noBassPrograms{};  // slots 1..10
  std::array<int, 11> bassPrograms{};
  int micShakeProgram = 0;
  int cheeringProgram = 0;
  int booingProgram = 0;
  std::array<int, 5> fastBeatPrograms{};  // slots 1..4
  int smokeProgram = 0;
  int djAudioProgram = 0;
  int vodAudioProgram = 0;
  int boxAudioProgram = 0;
  int lineAudioProgram = 0;
  int pipVideoProgram = 0;
  int boxVideoProgram = 0;
  int vodVideoProgram = 0;
  int holdBassProgram = 0;
  int programStepMode = 0;
  int dmxControl = 0;
  std::array<int, kRelayLevels + 1> relayLevels{};  // entries 1..18
  int micEffect = 0;
  int audioSource = 0;
  int videoSource = 0;
  int voiceControlDuration = 0;  // travels in items 82..131
  bool operator==(const Scene&) const = default;
};

struct GlobalSettings {
  int micShakeTime = 0;
  int micShakeMode = 0;
  int powerOnScene = 0;
  int voiceDuration = 0;
  int climaxDuration = 0;
  std::array<std::string, kInfraredCodes + 1> infraredCode{};  // "1A 2B 3C 4D"
  int exhaustFan1PowerOn = 0;
  int exhaustFan1Channel = 0;
  int exhaustFan2PowerOn = 0;
  int exhaustFan2Channel = 0;
  int clearManualRelays = 0;
  int sceneIndependentTime = 0;
  int fastBeatEnabled = 0;
  int fastBeatEnterLevel = 0;
  int fastBeatExitLevel = 0;
  int airConSelection = 0;
  int airCon860T = 0;
  int valve860T = 0;
  int exhaust860T = 0;
  int smokeMachine = 0;
  bool operator==(const GlobalSettings&) const = default;
};

struct ProjectIdentity {
  std::string parameterPassword;  // hex text
  std::string otherPassword;      // hex text
  std::string versionText = "V-860 A29";
  Text fileNameText;
  std::string identificationText = "V860CNSL";
  bool oldFormatRead = false;
  bool operator==(const ProjectIdentity&) const = default;
};

inline constexpr char kVersionText[] = "V-860 A29";

struct Project {
  Project();

  std::array<Fixture, kFixtures + 1> fixtures{};
  // materials[f][m], f 1..20, m 1..40
  std::array<std::array<Material, kMaterialsPerFixture + 1>, kFixtures + 1> materials{};
  std::array<Program, kPrograms + 1> programs{};
  std::array<Scene, kScenes + 1> scenes{};
  std::array<int, kScenes + 1> wallPanelToVodScene{};
  GlobalSettings settings;
  std::array<std::uint8_t, kItems + 1> items{};  // the item table, items 1..300
  ProjectIdentity identity;
  // Six reserved header offsets carried over from the last image read.
  std::array<std::uint32_t, 6> reservedOffsets{};

  Material& MaterialAt(int fixture, int material) { return materials[fixture][material]; }
  const Material& MaterialAt(int fixture, int material) const { return materials[fixture][material]; }

  // A new project holding what a load or upload keeps of this one: fixtures, scenes,
  // settings, identity and the programs' bass flags. Materials, programs and items start
  // cleared, as the reader expects; what it clears is never copied.
  Project KeptForLoad() const;
  // Clamp the settings and fill items 1..139; items 140..300 stay. False when a value is
  // not a byte (that item is left as it was).
  bool SettingsToItems();
  // Fill the settings from items 1..139, then clamp.
  void ItemsToSettings();
  // The addresses a material drives, units outer, channels inner. False when above 400.
  bool RebuildAddressList(int fixture, int material);

  bool operator==(const Project&) const = default;
};

// Item-table clamps, applied on the way in and out.
void ClampSettings(GlobalSettings& s, std::array<Scene, kScenes + 1>& scenes);
// "1A 2B 3C 4D" -> five items; anything else -> five zeros.
std::array<std::uint8_t, 5> InfraredToItems(const std::string& code);
std::string ItemsToInfrared(const std::uint8_t* five);
// A password as it travels: four hex digits per UTF-16 code unit.
std::string PasswordHex(const Text& password);

}  // namespace v860
