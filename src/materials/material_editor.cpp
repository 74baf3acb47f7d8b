/*
 * Edits one material of one fixture, as chosen by the console's selection of fixture, material,
 * step and unit; a material is a list of steps, each with a time, a separator and a value and fade
 * per unit and channel. Every changing operation first opens a history change with Record, or with
 * Normalise for corrections that must not become an undo step, and holds it until it returns.
 * Besides the stored steps the editor keeps an invisible step 0, the values of unticked channels
 * (the constants) that ApplyConstants writes across every step, a set of linked units that receive
 * the edited unit's values, and clipboards for rows and times. Enter resets this state for a new
 * material; Redraw, run after navigation and structure changes, clamps the selection, reapplies
 * the constants and stores the shown time back.
 */
#include "materials/material_editor.h"

#include <algorithm>

#include "app/numbers.h"
#include "project/project_files.h"

namespace v860 {

namespace {

inline std::size_t Cell(int unit, int channel) {
  // Unit-major, both 1-based: unit 2, channel 3 is index kChannels + 2. Callers check the ranges
  // first.
  return static_cast<std::size_t>(unit - 1) * kChannels + static_cast<std::size_t>(channel - 1);
}

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  // Built from a std::u8string so the dialog's UTF-8 text is read as UTF-8 rather than in the
  // narrow platform encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// 300 gives 255 and -5 gives 0.
std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// An operation on the edited material (or, for the remarks, its fixture) as one undo step.
HistoryChange Record(Console& c, std::string_view what, std::string_view mergeKey = {}, bool fixture = false) {
  const EditorSelection& s = c.selection;
  const Touch material = Touch::Material(s.fixture, s.material);
  // With the fixture flag (remarks) the change touches the fixture record instead of the material;
  // the material, step and unit go along as the place of the change, and mergeKey is passed
  // through as given.
  return c.history.Change(what, {fixture ? Touch::Fixture(s.fixture) : material}, {material, s.step, s.unit}, mergeKey);
}
// What showing the material normalises: never a step of its own.
HistoryChange Normalise(Console& c) {
  return c.history.Quiet({Touch::Material(c.selection.fixture, c.selection.material)});
}

}  // namespace

const std::array<const char*, kRemarkPresets + 1>& BuiltInRemarkPresets() {
  static const std::array<const char*, kRemarkPresets + 1> kPresets = {
      "",       "X",        "Y",        "X微调",    "Y微调", "速度", "电机",     "总调光", "频闪",     "调光频闪",
      "调光",   "",         "",         "R",        "G",     "B",    "W",        "混色",   "混色速度", "色盘",
      "图案盘", "图案调光", "图案流水", "调光频闪", "激光",  "棱镜", "棱镜旋转", "光圈",   "",         "",
      "",       "自走",     "复位",     "",         "",      "",     ""};
  return kPresets;
}

const char* TriggerCaption(int option) {
  static const char* const kCaptions[kModeOptions] = {"无",         "主色调\n持续", "主色调\n阀值", "人声",
                                                      "高潮\n低音", "高潮\n高音",   "低音加速x2",   "低音加速x4",
                                                      "高潮2",      "高潮2",        "高潮2"};
  // An option outside 0..kModeOptions - 1 gets an empty caption rather than an out-of-bounds read.
  return option >= 0 && option < kModeOptions ? kCaptions[option] : "";
}

const char* CallModeCaption(int option) {
  static const char* const kCaptions[kModeOptions] = {"一直\n保持",
                                                      "第一次调用\n从头运行",
                                                      "主程序进一步\n跳下一个标记",
                                                      "到达标记\n前保持",
                                                      "到达标记前叠加",
                                                      "11",
                                                      "11",
                                                      "11",
                                                      "11",
                                                      "11",
                                                      "11"};
  return option >= 0 && option < kModeOptions ? kCaptions[option] : "";
}

// Only trigger options 0 and 4..7 and call modes 0..4 get a button.
bool TriggerOptionShown(int option) { return option == 0 || (option >= 4 && option <= 7); }
bool CallModeOptionShown(int option) { return option >= 0 && option <= 4; }

namespace {

constexpr char32_t kCtrlC = 3, kCtrlV = 22, kBackspace = 8;

bool IsLetter(char32_t typed, char lower) {
  // `lower` must be a lower-case ASCII letter; both cases match, 'c' and 'C'.
  return typed == static_cast<char32_t>(lower) || typed == static_cast<char32_t>(lower - 'a' + 'A');
}

// The number boxes take digits and the keys that type no character.
BoxKey DigitRule(char32_t typed) {
  // Backspace is dropped here even though the other control codes pass.
  if (typed == kBackspace) return BoxKey::kDrop;
  if (typed < 32 || typed == 127) return BoxKey::kPass;
  return typed >= '0' && typed <= '9' ? BoxKey::kPass : BoxKey::kDrop;
}

}  // namespace

BoxKey ValueBoxKey(char32_t typed) {
  // Letters are tested before digits, so c or v copy or paste instead of being refused; '=' steps
  // up as '+' does.
  if (typed == kCtrlC || IsLetter(typed, 'c')) return BoxKey::kCopy;
  if (typed == kCtrlV || IsLetter(typed, 'v')) return BoxKey::kPaste;
  if (typed == '-') return BoxKey::kDown;
  if (typed == '+' || typed == '=') return BoxKey::kUp;
  return DigitRule(typed);
}

BoxKey TimeBoxKey(char32_t typed) {
  // A or a in the time box means all steps; the time box has no up or down key.
  if (IsLetter(typed, 'a')) return BoxKey::kAllSteps;
  if (typed == kCtrlC || IsLetter(typed, 'c')) return BoxKey::kCopy;
  if (typed == kCtrlV || IsLetter(typed, 'v')) return BoxKey::kPaste;
  return DigitRule(typed);
}

int StepKey(char32_t typed) {
  if (typed == ',') return -1;
  if (typed == '.') return 1;
  return 0;
}

bool AllStepsKey(char32_t typed) { return IsLetter(typed, 'a'); }

// ---- MaterialEditor

MaterialEditor::MaterialEditor(Console& console) : console_(console) {
  const auto& builtIn = BuiltInRemarkPresets();
  // Element 0 stays empty: presets are numbered from 1.
  for (int i = 1; i <= kRemarkPresets; ++i) presets_[i] = Utf16(builtIn[i]);
}

void MaterialEditor::LoadSettings() {
  fullSync_ = console_.Setting(kFullSyncKey) == "1";
  remarkChannel_ = 1;
  const auto& builtIn = BuiltInRemarkPresets();
  // Once the flag is "1" the stored presets are read, so user edits survive; on a first start the
  // built-ins are written to the settings and the flag set.
  if (console_.Setting(kQuickRemarksKey) == "1") {
    for (int i = 1; i <= kRemarkPresets; ++i)
      presets_[i] = Utf16(console_.Setting(kRemarkPresetKey + std::to_string(i)));
    return;
  }
  console_.SetSetting(kQuickRemarksKey, "1");
  for (int i = 1; i <= kRemarkPresets; ++i) {
    console_.SetSetting(kRemarkPresetKey + std::to_string(i), builtIn[i]);
    presets_[i] = Utf16(builtIn[i]);
  }
}

bool MaterialEditor::CanEdit() const {
  const int f = EditedFixture(), m = EditedMaterial();
  if (f < 1 || f > kFixtures || m < 1 || m > kMaterialsPerFixture) return false;
  // A fixture with no units or no channels has nothing to edit.
  return fixture().unitCount != 0 && fixture().channelCount != 0;
}

const Fixture& MaterialEditor::fixture() const {
  // The index is clamped to 0..kFixtures, so an out-of-range selection reads the nearest end
  // record instead of past the array; the same holds for the three accessors below.
  return console_.project.fixtures[static_cast<std::size_t>(std::clamp(EditedFixture(), 0, kFixtures))];
}
Fixture& MaterialEditor::EditedFixtureRecord() {
  return console_.project.fixtures[static_cast<std::size_t>(std::clamp(EditedFixture(), 0, kFixtures))];
}
const Material& MaterialEditor::material() const {
  return console_.project.MaterialAt(std::clamp(EditedFixture(), 0, kFixtures),
                                     std::clamp(EditedMaterial(), 0, kMaterialsPerFixture));
}
Material& MaterialEditor::Edited() {
  return console_.project.MaterialAt(std::clamp(EditedFixture(), 0, kFixtures),
                                     std::clamp(EditedMaterial(), 0, kMaterialsPerFixture));
}

void MaterialEditor::Enter() {
  // Corrections on entry go through Normalise and make no undo step.
  const auto change = Normalise(console_);
  Material& m = Edited();
  m.stepCount = std::clamp(m.stepCount, 0, kMaterialSteps);
  // An empty material carries no trigger or call mode.
  if (m.stepCount == 0) {
    m.triggerMode = 0;
    m.callMode = 0;
  }
  InitModes();
  linked_.fill(false);
  console_.selection.unit = 1;
  console_.selection.step = m.stepCount >= 1 ? 1 : 0;
  // The rows of channels not selected show 0: constants never survive a new entry.
  constants_.fill(0);
  // With every constant 0, the Redraw below writes 0 into the unticked channels of every stored
  // step.
  stepZero_ = MaterialStep{};
  Redraw();
  console_.activeEditor = ActiveEditor::kMaterial;
}

void MaterialEditor::ShowAgain(int step, int unit) {
  linked_.fill(false);
  // Unlike Enter, constants and step 0 are kept; they are captured again from what the restored
  // step shows.
  const int count = std::clamp(StepCount(), 0, kMaterialSteps);
  console_.selection.unit = unit >= 1 && unit <= kUnits ? unit : 1;
  console_.selection.step = count == 0 ? 0 : std::clamp(step, 1, count);
  CaptureConstants();
  console_.activeEditor = ActiveEditor::kMaterial;
}

void MaterialEditor::PlaceAfter() {
  const EditorSelection& s = console_.selection;
  // The material, step and unit after the change are given to the history as its place-after.
  console_.history.SetPlaceAfter({Touch::Material(s.fixture, s.material), s.step, s.unit});
}

// The select-all toggle starts over, so the next SelectAllChannels ticks every channel.
void MaterialEditor::Leave() { selectAll_ = false; }

// ---- cells, step 0 included

std::uint8_t MaterialEditor::ValueAt(int step, int unit, int channel) const {
  // Step 0 is the editor's own invisible step; out-of-range units or channels there read 0.
  if (step == 0)
    return unit >= 1 && unit <= kUnits && channel >= 1 && channel <= kChannels ? stepZero_.ValueAt(Cell(unit, channel))
                                                                               : 0;
  return material().Value(step, unit, channel);
}
std::uint8_t MaterialEditor::FadeAt(int step, int unit, int channel) const {
  if (step == 0)
    return unit >= 1 && unit <= kUnits && channel >= 1 && channel <= kChannels ? stepZero_.FadeAt(Cell(unit, channel))
                                                                               : 0;
  return material().Fade(step, unit, channel);
}
void MaterialEditor::PutValue(int step, int unit, int channel, std::uint8_t v) {
  // Out-of-range units or channels are dropped, step 0 included.
  if (unit < 1 || unit > kUnits || channel < 1 || channel > kChannels) return;
  if (step == 0)
    stepZero_.SetValueAt(Cell(unit, channel), v);
  else
    Edited().SetValue(step, unit, channel, v);
}
void MaterialEditor::PutFade(int step, int unit, int channel, std::uint8_t v) {
  if (unit < 1 || unit > kUnits || channel < 1 || channel > kChannels) return;
  if (step == 0)
    stepZero_.SetFadeAt(Cell(unit, channel), v);
  else
    Edited().SetFade(step, unit, channel, v);
}

int MaterialEditor::ValueShown(int channel) const { return ValueAt(EditedStep(), EditedUnit(), channel); }
bool MaterialEditor::FadeShown(int channel) const { return FadeAt(EditedStep(), EditedUnit(), channel) != 0; }
int MaterialEditor::StepTimeShown() const {
  // Step 0's time and separator live in stepZero_, not in the material.
  return EditedStep() == 0 ? stepZero_.stepTime : material().StepTime(EditedStep());
}
bool MaterialEditor::SeparatorShown() const {
  return (EditedStep() == 0 ? stepZero_.stepSeparator : material().StepSeparator(EditedStep())) != 0;
}
void MaterialEditor::SetName(const Text& name) {
  const auto change = Record(console_, "修改名称", "名称");
  Edited().name = name;
}

std::string MaterialEditor::StepCountCaption() const { return "共" + std::to_string(StepCount()) + "步"; }

// A whole step (time, separator, every unit and channel) copied from one place to another.
void MaterialEditor::CopyWholeStep(int from, int to) {
  // A target outside 1..kMaterialSteps, or a copy onto itself, does nothing. A source never stored
  // empties a stored target and leaves an unstored one alone.
  if (to < 1 || to > kMaterialSteps || from == to) return;
  Material& m = Edited();
  const MaterialStep* source = from == 0 ? &stepZero_ : m.FindStep(from);
  if (source) {
    MaterialStep copy = *source;  // StepAt may move the steps the pointer is into
    m.StepAt(to) = std::move(copy);
  } else if (m.FindStep(to)) {
    m.StepAt(to) = MaterialStep{};
  }
}

// ---- constants of channels not selected

void MaterialEditor::CaptureConstants() {
  // Only unticked rows within ChannelRows are captured; ticked rows keep their per-step values.
  for (int k = 1; k <= ChannelRows(); ++k)
    if (!ChannelSelected(k)) constants_[k] = ValueShown(k);
}

void MaterialEditor::ApplyConstants() {
  struct Constant {
    int channel;
    std::uint8_t value;
  };
  std::array<Constant, kChannels> list{};
  std::size_t count = 0;
  // highest is the last channel with a non-zero constant; 0 means every constant is zero.
  int highest = 0;
  for (int k = 1; k <= ChannelRows(); ++k)
    if (!ChannelSelected(k)) {
      list[count++] = {k, Byte(constants_[k])};
      if (constants_[k] != 0) highest = std::max(highest, k);
    }
  if (count == 0) return;
  Material& m = Edited();
  const auto apply = [&](MaterialStep& step) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto [k, v] = list[i];
      if (v == 0) {
        // Zero needs no storage: only cells already stored can hold something else.
        if (!step.ChannelStored(k)) continue;
        // Zero constants clear only stored cells, so applying them never allocates storage.
        for (int u = 1; u <= step.StoredUnits(); ++u)
          if (step.ValueAt(Cell(u, k)) != 0) step.SetValueAt(Cell(u, k), 0);
      } else {
        // A non-zero constant is written to every unit, not only to units that have an address.
        for (int u = 1; u <= kUnits; ++u)
          if (step.ValueAt(Cell(u, k)) != v) step.SetValueAt(Cell(u, k), v);
      }
    }
  };
  // Step 0 gets the constants too, so a step copied from it carries them.
  apply(stepZero_);
  // At least step 1 is visited, so an empty material still receives the constants.
  const int last = std::max(m.stepCount, 1);
  for (int s = 1; s <= last; ++s) {
    // With only zero constants unstored steps are skipped; otherwise each step is reserved up to
    // the highest non-zero channel for every unit. Constants 100 on channel 5 and 0 on channel 7
    // reserve 5 channels, write 100 on channel 5 of all units and zero channel 7 where stored.
    if (highest == 0 && !m.FindStep(s)) continue;
    MaterialStep& step = m.StepAt(s);
    if (highest > 0) step.Reserve(kUnits, highest);
    apply(step);
  }
}

// ---- redraw and navigation

void MaterialEditor::RedrawUnit(int unit) {
  if (unit >= 1 && unit <= kUnits) console_.selection.unit = unit;
  Redraw();
}

void MaterialEditor::Redraw() {
  const auto change = Normalise(console_);
  const int count = StepCount();
  // With 3 steps a step of 5 becomes 3; step 0 or below becomes 1, or stays 0 when the material is
  // empty.
  if (EditedStep() > count) console_.selection.step = count;
  if (EditedStep() < 0 || (EditedStep() == 0 && count > 0)) console_.selection.step = count > 0 ? 1 : 0;
  if (EditedUnit() < 1 || EditedUnit() > kUnits) console_.selection.unit = 1;
  ApplyConstants();
  // The shown time is stored back through SetTime, so a time of 0 becomes kDefaultStepTime, one
  // above kMaxStepTime is capped, and it becomes the time the next added step gets.
  SetTime(StepTimeShown());
}

bool MaterialEditor::PreviousStep() {
  // The result tells whether the step moved; the redraw happens either way.
  const bool moved = EditedStep() > 1;
  if (moved) --console_.selection.step;
  Redraw();
  return moved;
}

bool MaterialEditor::NextStep() {
  const bool moved = EditedStep() < StepCount();
  if (moved) ++console_.selection.step;
  Redraw();
  return moved;
}

bool MaterialEditor::ChooseStep(int step) {
  const bool ok = step >= 1 && step <= StepCount();
  if (ok) console_.selection.step = step;
  Redraw();
  return ok;
}

// ---- step structure

void MaterialEditor::ClearStep(int k) {
  const auto change = Record(console_, "清除一步");
  // Only ticked channels are cleared, values and fades on every unit; the step's time is kept.
  for (int c = 1; c <= kChannels; ++c) {
    if (!ChannelSelected(c)) continue;
    for (int u = 1; u <= kUnits; ++u) {
      PutValue(k, u, c, 0);
      PutFade(k, u, c, 0);
    }
  }
  if (k == 0)
    stepZero_.stepSeparator = 0;
  else
    Edited().SetStepSeparator(k, 0);
}

bool MaterialEditor::AddStep(bool copy) {
  const auto change = Record(console_, copy ? "复制并加一步" : "加一步");
  Material& m = Edited();
  // The limit is checked after the change opens, so a refused add still returns before touching
  // the material.
  if (m.stepCount > kAddStepLimit) {
    console_.dialogs.Inform("已经达到" + std::to_string(kMaterialSteps) + "步最大值");
    return false;
  }
  const int e = EditedStep();
  // Appending when the edited step is the last one, or the material is empty.
  if (e >= m.stepCount) {
    const int added = m.stepCount + 1;
    console_.selection.step = added;
    m.stepCount = added;
    m.SetStepTime(added, Byte(lastTime_));
    if (copy)
      CopyWholeStep(added - 1, added);
    else
      ClearStep(added);
  } else {
    m.stepCount += 1;
    // Inserting after step e: steps move up from the top down so none is overwritten before it is
    // copied. With 4 steps and e = 2 the count becomes 5, 4 goes to 5, 3 to 4, and the new step 3
    // is filled.
    for (int i = m.stepCount; i >= e + 2; --i) CopyWholeStep(i - 1, i);
    console_.selection.step = e + 1;
    m.SetStepTime(e + 1, Byte(lastTime_));
    // Copying brings the whole step e over, its time included, replacing lastTime_ set just
    // before; a cleared step keeps lastTime_.
    if (copy)
      CopyWholeStep(e, e + 1);
    else
      ClearStep(e + 1);
  }
  Redraw();
  PlaceAfter();
  return true;
}

bool MaterialEditor::DeleteStep() {
  const auto change = Record(console_, "删除一步");
  Material& m = Edited();
  if (m.stepCount <= 0) return false;
  // ClearStep first empties the ticked channels of step k, so deleting the only step leaves that
  // step cleared.
  const int k = std::clamp(EditedStep(), 1, m.stepCount);
  ClearStep(k);
  if (m.stepCount == 1) {
    m.stepCount = 0;
    console_.selection.step = 0;
  } else if (k == m.stepCount) {
    console_.selection.step = k - 1;
    m.stepCount = k - 1;
  } else {
    // Deleting step 2 of 5 moves 3, 4 and 5 down one and leaves the selection on 2, now the former
    // step 3.
    for (int i = k; i <= m.stepCount - 1; ++i) CopyWholeStep(i + 1, i);
    m.stepCount -= 1;
    console_.selection.step = k;
  }
  Redraw();
  PlaceAfter();
  return true;
}

void MaterialEditor::SetPasteCount(int count) { pasteCount_ = std::clamp(count, 1, kPasteCounts); }

bool MaterialEditor::PasteSteps() {
  const auto change = Record(console_, "粘贴步");
  Material& m = Edited();
  // Nothing was copied yet: a paste would copy the invisible step 0 over the shown ones.
  if (copiedStep_ < 1 || m.stepCount < copiedStep_) return false;
  int n = pasteCount_;
  // The paste count is cut to the step count and remembered so.
  if (n > m.stepCount) n = m.stepCount;
  pasteCount_ = n;
  const int e = EditedStep();
  // With copied step 2, count 3 and edited step 4, steps 2, 3 and 4 land on 4, 5 and 6, and a
  // material of 5 steps grows to 6; any overrun of kMaterialSteps refuses the whole paste.
  if (copiedStep_ + n - 1 > kMaterialSteps || e + n - 1 > kMaterialSteps) {
    console_.dialogs.Inform("粘贴的步将超过" + std::to_string(kMaterialSteps) + "步最大值，没有粘贴！");
    return false;
  }
  if (m.stepCount < e + n - 1) m.stepCount = e + n - 1;
  // Through a buffer: overlapping ranges are copied as they were before the paste.
  std::vector<std::optional<MaterialStep>> buffer;
  buffer.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const MaterialStep* step = m.FindStep(copiedStep_ + i);
    buffer.push_back(step ? std::optional<MaterialStep>(*step) : std::nullopt);
  }
  for (int i = 0; i < n; ++i) {
    auto& step = buffer[static_cast<std::size_t>(i)];
    if (step)
      m.StepAt(e + i) = std::move(*step);
    else if (m.FindStep(e + i))
      m.StepAt(e + i) = MaterialStep{};
  }
  Redraw();
  PlaceAfter();
  return true;
}

bool MaterialEditor::DeleteMaterial() {
  if (!console_.dialogs.AskYesNo("要删除素材吗？")) return false;
  const auto change = Record(console_, "删除素材");
  // With one step and step 1 selected, DeleteStep takes its single-step path and leaves the
  // material empty.
  Edited().stepCount = 1;
  console_.selection.step = 1;
  DeleteStep();
  Edited().name.clear();
  return true;
}

// ---- time and separator

void MaterialEditor::SetTime(int t) {
  const auto change = Record(console_, "修改时间", "时间");
  // Zero or negative times become kDefaultStepTime; larger ones are capped at kMaxStepTime.
  if (t <= 0) t = kDefaultStepTime;
  if (t > kMaxStepTime) t = kMaxStepTime;
  if (EditedStep() == 0)
    stepZero_.stepTime = Byte(t);
  else
    Edited().SetStepTime(EditedStep(), Byte(t));
  lastTime_ = t;
}

bool MaterialEditor::TimeTyped(std::string_view text) {
  // Refused text changes nothing and returns false.
  const auto t = ParseBoxNumber(text, kMaxStepTime);
  if (!t) return false;
  SetTime(*t);
  return true;
}

bool MaterialEditor::ReplaceTimeEntry(int tenths) {
  const bool taken = TimeTyped(std::to_string(tenths));
  // The entry restarts at the new number, as ReplaceValueEntry does for value boxes.
  BeginTimeEntry();
  return taken;
}

void MaterialEditor::BeginTimeEntry() {
  entryBox_ = kTimeEntry;
  entryValue_ = StepTimeShown();
  // The shown time is remembered so a refused entry can put it back.
  console_.history.HoldEntry("时间");
}

bool MaterialEditor::FinishTimeEntry(std::string_view text) {
  const bool began = entryBox_ == kTimeEntry;
  entryBox_ = 0;
  const bool taken = ParseBoxNumber(text, kMaxStepTime).has_value();
  // Only an entry this box began is restored, and only when the shown time moved; ReleaseEntry
  // runs whatever the outcome.
  if (!taken && began && StepTimeShown() != entryValue_) SetTime(entryValue_);
  console_.history.ReleaseEntry();
  return taken;
}

bool MaterialEditor::TimeToAllSteps(std::string_view text) {
  const auto change = Record(console_, "时间覆盖到所有步");
  const auto t = ParseBoxNumber(text, kMaxStepTime);
  if (!t) {
    // An empty or refused box: say why nothing happens.
    console_.dialogs.Inform("时间只能是0到250的整数，没有覆盖到所有步。");
    return false;
  }
  // The question is asked only after the number is accepted; answering no leaves every step's
  // time.
  if (!console_.dialogs.AskYesNo("是否把该时间覆盖到所有步？")) return false;
  Material& m = Edited();
  for (int s = 1; s <= m.stepCount; ++s) m.SetStepTime(s, Byte(*t));
  return true;
}

void MaterialEditor::CopyTime(std::string_view text) {
  // Refused text leaves the time clipboard as it was.
  if (const auto t = ParseBoxNumber(text, 255)) timeClipboard_ = *t;
}

void MaterialEditor::SetSeparator(bool on) {
  const auto change = Record(console_, "修改标记");
  if (EditedStep() == 0)
    stepZero_.stepSeparator = on ? 1 : 0;
  else
    Edited().SetStepSeparator(EditedStep(), on ? 1 : 0);
}

bool MaterialEditor::SeparatorToAllSteps(bool on) {
  const auto change = Record(console_, "标记覆盖到所有步");
  if (!console_.dialogs.AskYesNo("是否把该标记覆盖到所有步？")) return false;
  Material& m = Edited();
  for (int s = 1; s <= m.stepCount; ++s) m.SetStepSeparator(s, on ? 1 : 0);
  return true;
}

// ---- modes

void MaterialEditor::InitModes() {
  const auto change = Normalise(console_);
  Material& m = Edited();
  if (m.triggerMode < 0 || m.triggerMode >= kModeOptions) m.triggerMode = 0;
  if (m.callMode < 0 || m.callMode >= kModeOptions) m.callMode = 0;
}

void MaterialEditor::TriggerClicked(int option) {
  const auto change = Record(console_, "修改触发方式");
  if (option < 0 || option >= kModeOptions) return;
  // While a call mode is set the trigger is forced back to 0; a non-zero call mode clears the
  // trigger in turn, so at most one of the two is non-zero.
  if (CallMode() != 0) option = 0;
  Edited().triggerMode = option;
}

void MaterialEditor::CallModeClicked(int option) {
  const auto change = Record(console_, "修改调用方式");
  if (option < 0 || option >= kModeOptions) return;
  if (option != 0) Edited().triggerMode = 0;
  Edited().callMode = option;
}

std::optional<Rgb> MaterialEditor::Blink() {
  // The phase flips on every call; only an empty material returns its colour, on every other call,
  // so it flashes at half the call rate.
  blinkPhase_ = !blinkPhase_;
  if (StepCount() != 0 || !blinkPhase_) return std::nullopt;
  return kEmptyBlinkColour;
}

// ---- channels

bool MaterialEditor::ChannelRowShown(int channel) const {
  // Rows beyond the fixture's channel count are hidden even within ChannelRows.
  return channel >= 1 && channel <= ChannelRows() && channel <= fixture().channelCount;
}

Text MaterialEditor::ChannelListItem(int channel) const {
  if (channel < 1 || channel > kChannels) return {};
  return Utf16(std::to_string(channel)) + u"  " + fixture().channelDescription[channel];
}

bool MaterialEditor::ChannelSelected(int channel) const {
  // A channel is ticked when its used flag is above 0.
  return channel >= 1 && channel <= kChannels && material().channelUsed[channel] > 0;
}

// An empty material shows its ticks too: the user ticks the channels before adding steps.
bool MaterialEditor::ChannelChecked(int channel) const { return ChannelSelected(channel); }

Rgb MaterialEditor::ChannelColour(int channel) const {
  return ChannelChecked(channel) ? kChannelSelectedColour : kChannelUnselectedColour;
}

void MaterialEditor::SetChannelUsed(int channel, bool on) {
  const auto change = Record(console_, "选择通道");
  const int count = std::clamp(fixture().channelCount, 0, kChannels);
  // Channels past the fixture's count are never ticked.
  if (channel < 1 || channel > count) return;
  Edited().channelUsed[channel] = on ? 1 : 0;
}

void MaterialEditor::SelectAllChannels() {
  const auto change = Record(console_, "全选通道");
  const int count = std::clamp(fixture().channelCount, 0, kChannels);
  Material& m = Edited();
  // The toggle alternates: the first call ticks every channel and the next clears them all.
  for (int c = 1; c <= count; ++c) m.channelUsed[c] = selectAll_ ? 0 : 1;
  selectAll_ = !selectAll_;
}

void MaterialEditor::Value(int channel, int value) { PutValue(EditedStep(), EditedUnit(), channel, Byte(value)); }

bool MaterialEditor::EnterValue(int channel, std::string_view text) {
  const auto change = Record(console_, "修改数值", "数值" + std::to_string(channel));
  // Typed channels must be within the shown rows; the parse caps the number at 255.
  if (channel < 1 || channel > ChannelRows()) return false;
  const auto n = ParseBoxNumber(text, 255);
  if (!n) return false;
  Value(channel, *n);
  // Capture comes before apply, so a number typed into an unticked row becomes that channel's
  // constant on every step and unit; a ticked row changes only the edited cell and its linked
  // units.
  CaptureConstants();
  PropagateLinks(channel);
  ApplyConstants();
  return true;
}

bool MaterialEditor::EnterValue(int channel, int value) { return EnterValue(channel, std::to_string(value)); }

bool MaterialEditor::ReplaceValueEntry(int channel, int value) {
  const bool taken = EnterValue(channel, value);
  BeginValueEntry(channel);
  return taken;
}

void MaterialEditor::BeginValueEntry(int channel) {
  if (channel < 1 || channel > ChannelRows()) return;
  entryBox_ = channel;
  // The shown value is remembered so a refused entry can be put back.
  entryValue_ = ValueShown(channel);
  console_.history.HoldEntry("数值" + std::to_string(channel));
}

bool MaterialEditor::FinishValueEntry(int channel, std::string_view text) {
  const bool began = entryBox_ == channel;
  entryBox_ = 0;
  const bool taken = ParseBoxNumber(text, 255).has_value();
  // The restore goes through EnterValue, so links and constants follow the old number too.
  if (!taken && began && ValueShown(channel) != entryValue_) EnterValue(channel, std::to_string(entryValue_));
  console_.history.ReleaseEntry();
  return taken;
}

void MaterialEditor::TellLegacyRowsKept() {
  // Told only in legacy-20 mode, when the fixture has more channels than kLegacyChannelRows, and
  // only while legacyNoticeShown_ is still false.
  if (!legacy20_ || legacyNoticeShown_ || fixture().channelCount <= kLegacyChannelRows) return;
  legacyNoticeShown_ = true;
  console_.dialogs.Inform(kLegacyRowsKept);
}

void MaterialEditor::EnterAllValues(int value) {
  TellLegacyRowsKept();
  const auto change = Record(console_, value == 0 ? "全部归零" : "全部最大");
  // Each row goes through value entry; capturing and applying once gives the same result.
  bool any = false;
  for (int c = 1; c <= ChannelRows(); ++c) {
    if (!ChannelRowShown(c)) continue;
    Value(c, value);
    PropagateLinks(c);
    any = true;
  }
  if (!any) return;
  CaptureConstants();
  ApplyConstants();
}

void MaterialEditor::CopyChannels() {
  // Rows beyond ChannelRows are copied as 0.
  for (int c = 1; c <= kChannels; ++c) rowClipboard_[c] = c <= ChannelRows() ? ValueShown(c) : 0;
}

void MaterialEditor::PasteChannels() {
  TellLegacyRowsKept();
  const auto change = Record(console_, "粘贴通道");
  bool any = false;
  for (int c = 1; c <= ChannelRows(); ++c) {
    if (!ChannelRowShown(c)) continue;
    Value(c, rowClipboard_[c]);
    PropagateLinks(c);
    any = true;
  }
  if (!any) return;
  CaptureConstants();
  ApplyConstants();
}

int MaterialEditor::NudgedValue(int channel, int delta) const {
  return std::clamp(ValueShown(channel) + delta, 0, 255);
}

void MaterialEditor::SetFade(int channel, bool on) {
  const auto change = Record(console_, "修改渐变");
  if (channel < 1 || channel > kChannels) return;
  PutFade(EditedStep(), EditedUnit(), channel, on ? 1 : 0);
  // Linked units receive the fade as well as the value.
  PropagateLinks(channel);
}

bool MaterialEditor::FadeToAllSteps(int channel, bool on) {
  const auto change = Record(console_, "渐变覆盖到所有步");
  if (channel < 1 || channel > kChannels) return false;
  if (!console_.dialogs.AskYesNo("是否覆盖到所有步？")) return false;
  Material& m = Edited();
  for (int s = 1; s <= m.stepCount; ++s)
    for (int u = 1; u <= kUnits; ++u) m.SetFade(s, u, channel, on ? 1 : 0);
  return true;
}

// ---- units and links

bool MaterialEditor::UnitButtonShown(int unit) const {
  // A unit needs both a place within the fixture's unit count and an address of 1 or more.
  return unit >= 1 && unit <= kUnits && unit <= fixture().unitCount && fixture().unitAddress[unit] >= 1;
}

int MaterialEditor::UnitCaption(int unit) const { return UnitButtonShown(unit) ? fixture().unitAddress[unit] : 0; }

Rgb MaterialEditor::UnitColour(int unit) const {
  // The edited unit is tested first, so it never shows as linked.
  if (unit == EditedUnit()) return kUnitEditedColour;
  if (unit >= 1 && unit <= kUnits && linked_[unit]) return kUnitLinkedColour;
  return kUnitOtherColour;
}

void MaterialEditor::ClickUnit(int unit) {
  if (unit < 1 || unit > kUnits) return;
  // A plain click clears every link before choosing the unit.
  linked_.fill(false);
  console_.selection.unit = unit;
  Redraw();
}

void MaterialEditor::RightClickUnit(int unit) {
  // The edited unit cannot be linked to itself.
  if (unit >= 1 && unit <= kUnits && unit != EditedUnit()) linked_[unit] = !linked_[unit];
  Redraw();
}

void MaterialEditor::LinkAll() {
  linked_.fill(true);
  // Element 0 is unused and unit 1 becomes the edited unit, so every other unit is linked.
  linked_[0] = false;
  linked_[1] = false;
  console_.selection.unit = 1;
  Redraw();
}

void MaterialEditor::LinkOdd() {
  linked_.fill(false);
  // Unit 1 is edited and units 3, 5 and so on follow it; LinkEven does the same from unit 2 with
  // 4, 6 and so on.
  for (int u = 3; u <= kUnits; u += 2) linked_[u] = true;
  console_.selection.unit = 1;
  Redraw();
}

void MaterialEditor::LinkEven() {
  linked_.fill(false);
  for (int u = 4; u <= kUnits; u += 2) linked_[u] = true;
  console_.selection.unit = 2;
  Redraw();
}

void MaterialEditor::SetFullSync(bool on) {
  fullSync_ = on;
  // The choice is saved in the settings, and LoadSettings reads it back.
  console_.SetSetting(kFullSyncKey, on ? "1" : "0");
}

void MaterialEditor::PropagateLinks(int channel) {
  const auto change = Record(console_, "联动");
  if (recording) return;
  const int s = EditedStep(), u = EditedUnit();
  for (int i = 1; i <= kUnits; ++i) {
    if (!linked_[i] || i == u) continue;
    // With full sync every channel is copied, else only the changed one: units 3 and 5 linked to
    // unit 1 take unit 1's value and fade of channel 7 in the edited step.
    for (int c = fullSync_ ? 1 : channel; c <= (fullSync_ ? kChannels : channel); ++c) {
      PutValue(s, i, c, ValueAt(s, u, c));
      PutFade(s, i, c, FadeAt(s, u, c));
    }
  }
}

// ---- remarks

const Text& MaterialEditor::FocusRemark(int channel) {
  // An out-of-range channel keeps the previous focus.
  if (channel >= 1 && channel <= kChannels) remarkChannel_ = channel;
  return fixture().channelDescription[static_cast<std::size_t>(remarkChannel_)];
}

void MaterialEditor::SetRemark(const Text& text) {
  // The remark belongs to the fixture, so the change touches the fixture record, one key per
  // channel.
  const auto change = Record(console_, "修改通道备注", "备注" + std::to_string(remarkChannel_), true);
  EditedFixtureRecord().channelDescription[static_cast<std::size_t>(remarkChannel_)] = text;
}

void MaterialEditor::ChooseRemarkPreset(int preset) {
  if (preset >= 1 && preset <= kRemarkPresets) SetRemark(presets_[preset]);
}

// ---- files

bool MaterialEditor::SaveFile() {
  const std::string chosen = SaveFileDialog(console_.dialogs, console_.programFolder, kMaterialExtension);
  // An empty choice means the dialog was cancelled.
  if (chosen.empty()) return false;
  const std::string error = SaveMaterialFile(PathFromUtf8(chosen), material(), fixture());
  if (!error.empty()) {
    console_.dialogs.Inform(error);
    return false;
  }
  return true;
}

bool MaterialEditor::OpenFile(bool legacy20) { return ReadFile({}, legacy20); }

bool MaterialEditor::ReadFile(const std::filesystem::path& file, bool legacy20) {
  // The legacy flag is set before the dialog, so it holds even when the open is cancelled.
  SetLegacy20(legacy20);
  std::filesystem::path path = file;
  if (path.empty()) {
    const std::string chosen = OpenFileDialog(console_.dialogs, console_.programFolder, kMaterialExtension);
    if (chosen.empty()) return false;
    path = PathFromUtf8(chosen);
  }
  // Checked after the file is chosen: an uneditable selection refuses any file.
  if (!CanEdit()) {
    console_.dialogs.Inform("请先在灯具界面选择有通道和灯的灯具及其素材！");
    return false;
  }
  const auto change = Record(console_, "打开素材文件");
  const std::string error = LoadMaterialFile(path, Edited(), fixture(), MaterialReadOptions{legacy20_});
  if (!error.empty()) {
    console_.dialogs.Inform(error);
    return false;
  }
  return true;
}

bool MaterialEditor::WriteQuickMaterial(Material written) {
  if (!CanEdit()) return false;
  const auto change = Record(console_, "快速调用素材");
  // The whole material is replaced, its ticks and modes included.
  Edited() = std::move(written);
  return true;
}

// ---- several boxes at once and the demo

bool MaterialEditor::SetValues(const std::vector<std::pair<int, int>>& writes, std::string_view what) {
  // A drag over the pad or the strip is one step.
  const auto change = Record(console_, what, what);
  // Each write as value entry stores it; capturing and applying once gives the same result.
  bool any = false;
  for (const auto& [c, v] : writes) {
    // Hidden rows and numbers outside 0..255 are skipped; false when nothing was stored.
    if (!ChannelRowShown(c) || v < 0 || v > 255) continue;
    Value(c, v);
    PropagateLinks(c);
    any = true;
  }
  if (!any) return false;
  CaptureConstants();
  ApplyConstants();
  return true;
}

void MaterialEditor::SaveConstants() {
  CaptureConstants();
  savedConstants_ = constants_;
}

void MaterialEditor::ReturnFromDemo() {
  const auto change = Normalise(console_);
  // The constants captured by SaveConstants before the demo are written back across every step.
  constants_ = savedConstants_;
  ApplyConstants();
  Redraw();
}

std::vector<std::string> MaterialEditor::RemarkTexts() const {
  // Always kChannels entries, channel c at element c - 1; hidden rows stay empty strings, so
  // colour groups and XY channels only come from shown rows.
  std::vector<std::string> remarks(kChannels);
  for (int c = 1; c <= kChannels; ++c)
    if (ChannelRowShown(c)) remarks[static_cast<std::size_t>(c - 1)] = Utf8(fixture().channelDescription[c]);
  return remarks;
}

}  // namespace v860
