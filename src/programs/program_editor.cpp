/*
 * Edits one program of the console's project: its steps, each step's run time, back count and
 * repeat count, the bass-step flag, and the global and per-step material slots of each fixture.
 * Each user operation opens a history change through Record before it edits, while quiet
 * corrections such as filling in a zero run time go through Normalise. Open must come first: it
 * loads the demo and bass settings once, then Enter resets the demo, returns to step 1, picks a
 * fixture and clears an empty program's slots. Four scheduler tiers drive the demo frames, the
 * empty-program blink, the simulated bass beat and song beats, and each tier is busy only while
 * the editor is the active one. step_, fixture_ and lastRunTime_ are shared by nearly every
 * method.
 */
#include "programs/program_editor.h"

#include <algorithm>
#include <utility>

#include "app/numbers.h"
#include "programs/program_file.h"
#include "project/project_files.h"

namespace v860 {

namespace {

// Building the path from a u8string makes std::filesystem read the bytes as UTF-8 rather than in
// the platform's narrow encoding.
std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Only slots 1..kProgramSlots are counted; index 0 is never looked at, and any nonzero entry
// counts as one material.
int CountSlots(const std::array<std::uint8_t, kProgramSlotsStored + 1>& slots) {
  int n = 0;
  for (int k = 1; k <= kProgramSlots; ++k)
    if (slots[static_cast<std::size_t>(k)] != 0) ++n;
  return n;
}

constexpr int kClearedSteps = 100;  // an empty program's steps whose slots are cleared

// An operation on program p, shown at step s, as one undo step; a normalisation of it.
HistoryChange Record(Console& c, int p, int s, std::string_view what, std::string_view mergeKey = {}) {
  // Every caller keeps the returned value in a local for the rest of its method, so its lifetime
  // spans the edits that follow.
  const Touch program = Touch::Program(p);
  return c.history.Change(what, {program}, {program, s, 0}, mergeKey);
}
HistoryChange Normalise(Console& c, int p) { return c.history.Quiet({Touch::Program(p)}); }

}  // namespace

std::string StepLimitMessage() { return "已经达到" + std::to_string(kMaxEditorSteps) + "步最大值"; }

std::string StepCountText(int steps) { return "共" + std::to_string(steps) + "步"; }

// Gives the step a back jump lands on, written top to bottom with CRLF between the parts, or empty
// when there is no jump. Step 10 with back count 3 gives step 8; step 2 with back count 5 is held
// at step 1.
std::string BackJumpText(int step, int backCount, int repeatCount) {
  if (repeatCount == 0 || backCount == 0 || step == 0) return {};
  const int target = backCount < step ? step - backCount + 1 : 1;
  return "第\r\n" + std::to_string(target) + "\r\n步";
}

// Two digits of the material number, so 7 gives "07" and 123 gives "23". Angle brackets mark a
// material that has at least one step.
Text ProgramMaterialLine(int material, const Material& record) {
  Text line;
  line += static_cast<char16_t>(u'0' + (material / 10) % 10);
  line += static_cast<char16_t>(u'0' + material % 10);
  if (record.stepCount >= 1) {
    line += u" - < ";
    line += record.name;
    line += u" >";
  } else {
    line += u" - ";
    line += record.name;
  }
  return line;
}

// Enter (13) and backspace (8) are tested before the general control-character range, so neither
// falls through to kPass.
RunTimeKey RunTimeKeyAction(char32_t typed) {
  if (typed == 13) return RunTimeKey::kFinishEntry;
  if (typed == U'a' || typed == U'A') return RunTimeKey::kToAllSteps;
  if (typed >= U'0' && typed <= U'9') return RunTimeKey::kPass;
  if (typed == 8) return RunTimeKey::kDrop;
  // Control characters type nothing into the box; the editing keys behind them act as usual.
  if (typed < 0x20 || typed == 0x7F) return RunTimeKey::kPass;
  return RunTimeKey::kDrop;
}

namespace {

// Inclusive of last when a step lands on it: Range(30, 90, 10) gives 30, 40, ... 90, and first >
// last gives an empty list.
std::vector<int> Range(int first, int last, int step = 1) {
  std::vector<int> values;
  for (int n = first; n <= last; n += step) values.push_back(n);
  return values;
}

}  // namespace

// Each list is built once, on first use, and the returned reference stays valid for the rest of
// the program.
const std::vector<int>& RunTimeChoices() {
  static const std::vector<int> choices = Range(1, kMaxRunTime);
  return choices;
}

const std::vector<int>& PasteCountChoices() {
  static const std::vector<int> choices = Range(1, kMaxPasteCount);
  return choices;
}

const std::vector<int>& BackCountChoices() {
  static const std::vector<int> choices = Range(0, kMaxBackCount);
  return choices;
}

const std::vector<int>& RepeatCountChoices() {
  // 0..20, then 30..90 in tens: 28 entries, so index 21 chooses 30 and index 27 chooses 90.
  static const std::vector<int> choices = [] {
    std::vector<int> c = Range(0, 20);
    for (const int n : Range(30, 90, 10)) c.push_back(n);
    return c;
  }();
  return choices;
}

// The callbacks hold only a weak_ptr to alive_. Once the editor is destroyed, lock() fails, so no
// task touches it and every tier reports kDueNever.
ProgramEditor::ProgramEditor(Console& console) : console_(console), alive_(std::make_shared<ProgramEditor*>(this)) {
  const std::weak_ptr<ProgramEditor*> weak = alive_;
  // Each tier is busy only while the editor is shown and has that work: the demo while it
  // is on, the blink of an empty program, the bass beat while its box is ticked.
  const auto busyWhile = [weak](bool (ProgramEditor::*busy)() const) {
    return [weak, busy] {
      const auto self = weak.lock();
      // The tier is due at once while the member predicate holds, and never otherwise, so an idle
      // editor costs nothing.
      return self && ((*self)->*busy)() ? kDueNow : kDueNever;
    };
  };
  console_.scheduler.Add(
      Tier::k110ms,
      [weak] {
        if (auto self = weak.lock()) (*self)->DemoTick();
      },
      busyWhile(&ProgramEditor::DemoRunning));
  console_.scheduler.Add(
      Tier::k200ms,
      [weak] {
        if (auto self = weak.lock()) {
          const std::optional<Rgb> colour = (*self)->Blink();
          // The view gets the colour in the lit phase and nullopt in the dark phase.
          if ((*self)->view.blink) (*self)->view.blink(colour);
        }
      },
      busyWhile(&ProgramEditor::BlinkDue));
  console_.scheduler.Add(
      Tier::k500ms,
      [weak] {
        if (auto self = weak.lock()) (*self)->BassTick();
      },
      busyWhile(&ProgramEditor::BassDue));
  // Beats fall between the tiers' paces: the finest tier wakes at each beat's time.
  console_.scheduler.Add(
      Tier::k10ms,
      [weak] {
        if (auto self = weak.lock()) (*self)->SongTick();
      },
      [weak] {
        const auto self = weak.lock();
        return self ? (*self)->SongDue() : kDueNever;
      });
}

ProgramEditor::~ProgramEditor() = default;

// Only "1" or "0" are taken as the demo setting. Anything else, including an empty value, is
// replaced by "1" and turns the demo on. Bass simulation is on only when its setting parses as 1.
void ProgramEditor::Load() {
  loaded_ = true;
  const std::string demo = console_.Setting(kDemoSettingKey);
  if (demo == "1" || demo == "0") {
    demoEnabled_ = demo == "1";
  } else {
    console_.SetSetting(kDemoSettingKey, "1");
    demoEnabled_ = true;
  }
  bassSimulation_ = ParseWholeNumber(console_.Setting(kBassSimulationKey), 0, 1) == 1;
}

// Turning bass simulation on pauses the song, and PlaySong turns bass simulation off, so the two
// beat sources are kept from running together.
void ProgramEditor::SetBassSimulation(bool on) {
  if (on) PauseSong();
  bassSimulation_ = on;
  console_.SetSetting(kBassSimulationKey, on ? "1" : "0");
}

// Programs 0..kPrograms are accepted. The settings are read on the first open only, and the editor
// is marked active after Enter has finished preparing it.
bool ProgramEditor::Open(int program, Text description) {
  if (program < 0 || program > kPrograms) return false;
  if (!loaded_) Load();
  description_ = std::move(description);
  program_ = program;
  Enter();
  console_.activeEditor = ActiveEditor::kProgram;
  return true;
}

void ProgramEditor::Enter() {
  const auto change = Normalise(console_, program_);
  demo_.Reset();
  step_ = 1;
  PrepareShow();
  const auto& fixtures = console_.project.fixtures;
  // The current fixture is kept when it has channels; otherwise the first fixture with both units
  // and channels is taken, and if none has both, fixture_ stays as it was.
  if (fixture_ < 1 || fixture_ > kFixtures || fixtures[static_cast<std::size_t>(fixture_)].channelCount == 0) {
    for (int i = 1; i <= kFixtures; ++i) {
      const Fixture& fx = fixtures[static_cast<std::size_t>(i)];
      if (fx.unitCount > 0 && fx.channelCount > 0) {
        fixture_ = i;
        break;
      }
    }
  }
  ClearEmptyProgram();
  SelectFixture(fixture_);
}

// Clamps the step into the new step count: 8 with only 5 steps gives 5, and an empty program gives
// 1.
void ProgramEditor::ProjectReplaced() {
  // Only where the editor stands: the new project is shown as it was read.
  const int steps = StepCount();
  if (step_ > steps) step_ = steps == 0 ? 1 : steps;
}

const Program& ProgramEditor::program() const { return console_.project.programs[static_cast<std::size_t>(program_)]; }
Program& ProgramEditor::Edited() { return console_.project.programs[static_cast<std::size_t>(program_)]; }

// An empty program shows "0" even though step_ may still be 1.
std::string ProgramEditor::StepBoxText() const { return StepCount() == 0 ? "0" : std::to_string(step_); }

// A stored run time of 0 is shown as kShownRunTime.
int ProgramEditor::RunTime() const {
  const int t = program().RunTime(step_);
  return t == 0 ? kShownRunTime : t;
}
int ProgramEditor::BackCount() const { return program().BackCount(step_); }
int ProgramEditor::RepeatCount() const { return program().RepeatCount(step_); }

std::vector<Text> ProgramEditor::MaterialLines() const {
  std::vector<Text> lines;
  lines.reserve(kMaterialsPerFixture);
  const int f = std::clamp(fixture_, 0, kFixtures);
  for (int m = 1; m <= kMaterialsPerFixture; ++m)
    lines.push_back(ProgramMaterialLine(m, console_.project.MaterialAt(f, m)));
  return lines;
}

// Rows are zero-based material indices (material m is row m - 1); slots holding 0 or an
// out-of-range number add no row.
std::vector<int> ProgramEditor::SelectedRows(bool global) const {
  std::vector<int> rows;
  if (fixture_ < 1 || fixture_ > kFixtures) return rows;
  for (int k = 1; k <= kProgramSlots; ++k) {
    const int m = global ? program().globalMaterialSlot[static_cast<std::size_t>(fixture_)][static_cast<std::size_t>(k)]
                         : program().StepMaterialSlot(step_, fixture_, k);
    if (m >= 1 && m <= kMaterialsPerFixture) rows.push_back(m - 1);
  }
  return rows;
}

// A fixture with no channels stays hidden. The step and global colours are set only for nonzero
// counts, and the caption is bold when the current step uses materials of that fixture.
ProgramFixtureButton ProgramEditor::FixtureButton(int fixture) const {
  ProgramFixtureButton b;
  if (fixture < 1 || fixture > kFixtures) return b;
  const Fixture& fx = console_.project.fixtures[static_cast<std::size_t>(fixture)];
  if (fx.channelCount == 0) return b;
  b.shown = true;
  b.caption = fx.name;
  const ProgramStep* step = program().FindStep(step_);
  b.stepMaterials = step ? CountSlots(step->materialSlot[static_cast<std::size_t>(fixture)]) : 0;
  b.globalMaterials = CountSlots(program().globalMaterialSlot[static_cast<std::size_t>(fixture)]);
  b.bold = b.stepMaterials > 0;
  if (b.stepMaterials > 0) b.stepColour = kStepMaterialsColour;
  if (b.globalMaterials > 0) b.globalColour = kGlobalMaterialsColour;
  if (fixture == fixture_) b.fixtureColour = kFixtureSelectedColour;
  return b;
}

// A shown step whose run time is 0 gets kShownRunTime written into the program, as a normalisation
// rather than a user undo step.
void ProgramEditor::PrepareShow() {
  const auto change = Normalise(console_, program_);
  if (step_ >= 1 && step_ <= kProgramSteps && program().RunTime(step_) == 0)
    Edited().SetRunTime(step_, static_cast<std::uint8_t>(kShownRunTime));
}

void ProgramEditor::PreviousStep() {
  if (step_ > 1) --step_;
  PrepareShow();
  DemoBeat();
}

void ProgramEditor::NextStep() {
  if (step_ < StepCount()) ++step_;
  PrepareShow();
  DemoBeat();
}

void ProgramEditor::GoToStep(int step) {
  if (step >= 1 && step <= StepCount()) step_ = step;
  PrepareShow();
  DemoBeat();
}

void ProgramEditor::CopyStep(int to, int from) {
  if (to < 1 || to > kProgramSteps) return;
  // A source below 1 or never stored copies an empty step, including its run time of 0.
  const ProgramStep* source = from >= 1 ? program().FindStep(from) : nullptr;
  const ProgramStep copy = source ? *source : ProgramStep{};
  Edited().StepAt(to) = copy;
}

void ProgramEditor::ClearStepAt(int step) {
  if (step < 1 || step > kProgramSteps) return;
  ProgramStep cleared;
  // A cleared step is not left at run time 0: it takes the run time most recently chosen.
  cleared.runTime = static_cast<std::uint8_t>(lastRunTime_);
  Edited().StepAt(step) = cleared;
}

bool ProgramEditor::AddStep(bool copy) {
  const auto change = Record(console_, program_, step_, copy ? "复制到下一步" : "加一步");
  Program& p = Edited();
  // Refuses once stepCount reaches kMaxEditorSteps. The history change is already open at this
  // point.
  if (p.stepCount > kMaxEditorSteps - 1) {
    console_.dialogs.Inform(StepLimitMessage());
    return false;
  }
  // With no steps, step_ becomes 0 so that the append branch below creates step 1.
  if (p.stepCount == 0) step_ = 0;
  const auto lastRunTime = static_cast<std::uint8_t>(lastRunTime_);
  // Inserting with 5 steps at step 2: stepCount becomes 6 and step_ 3, old steps 3..5 are copied
  // to 4..6, and step 3 becomes the new step.
  if (step_ < p.stepCount) {
    // Inserted inside: later steps move up, each with its own run time.
    ++p.stepCount;
    ++step_;
    for (int s = p.stepCount; s >= step_ + 1; --s) CopyStep(s, s - 1);
    p.SetRunTime(step_, lastRunTime);
    // CopyStep replaces the whole step, so on this path the copy carries the previous step's run
    // time over the one set just above.
    if (copy)
      CopyStep(step_, step_ - 1);
    else
      ClearStepAt(step_);
  } else {
    // Appended: a copy takes everything of the step before except its run time.
    ++step_;
    p.stepCount = step_;
    if (copy) {
      CopyStep(step_, step_ - 1);
      p.StepAt(step_).runTime = lastRunTime;
    } else {
      ClearStepAt(step_);
    }
  }
  PrepareShow();
  return true;
}

void ProgramEditor::ClearStep() {
  const auto change = Record(console_, program_, step_, "清除一步");
  ClearStepAt(step_);
}

void ProgramEditor::DeleteStep() {
  const auto change = Record(console_, program_, step_, "删除一步");
  Program& p = Edited();
  // Removing the only step empties the program and its global slots, and step_ becomes 0. Removing
  // the last step moves back one. Otherwise later steps shift down: with 5 steps, deleting step 2
  // copies 3..5 onto 2..4.
  if (p.stepCount <= 0) return;
  ClearStepAt(step_);
  if (p.stepCount == 1) {
    p.stepCount = 0;
    step_ = 0;
    for (int f = 1; f <= kFixtures; ++f)
      for (int k = 1; k <= kProgramSlotsStored; ++k)
        p.globalMaterialSlot[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)] = 0;
  } else if (step_ == p.stepCount) {
    --step_;
    --p.stepCount;
  } else {
    for (int s = step_; s <= p.stepCount - 1; ++s) CopyStep(s, s + 1);
    --p.stepCount;
  }
  PrepareShow();
}

// Nothing changes unless the user confirms. Forcing stepCount to 1 sends DeleteStep down its
// single-step branch, which empties the program and its global slots.
bool ProgramEditor::DeleteProgram() {
  if (!console_.dialogs.AskYesNo(kDeleteProgramQuestion)) return false;
  const auto change = Record(console_, program_, step_, "删除程序");
  Edited().stepCount = 1;
  DeleteStep();
  return true;
}

// Only for a program with no steps: global slots and the slots of the first kClearedSteps steps
// are zeroed for every fixture, so stale selections do not appear.
void ProgramEditor::ClearEmptyProgram() {
  const auto change = Normalise(console_, program_);
  Program& p = Edited();
  if (p.stepCount != 0) return;
  for (int f = 1; f <= kFixtures; ++f)
    for (int k = 1; k <= kProgramSlots; ++k) {
      p.globalMaterialSlot[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)] = 0;
      for (int s = 1; s <= kClearedSteps; ++s) p.SetStepMaterialSlot(s, f, k, 0);
    }
}

// Needs copySource_ within 1..stepCount. Copies n = min(count, stepCount) steps from copySource_
// onto step_ onward. With 5 steps, step_ 4 and n 3, steps 4..6 are written and stepCount grows to
// 6. Returns n, which is also kept in pasteCount_.
std::optional<int> ProgramEditor::Paste(int count) {
  const auto change = Record(console_, program_, step_, "粘贴");
  Program& p = Edited();
  // Nothing copied yet: a paste would shift empty steps over the program.
  if (copySource_ < 1 || p.stepCount < copySource_) return std::nullopt;
  const int n = std::min(count, p.stepCount);
  if (n < 1) return std::nullopt;
  if (step_ < 1 || step_ + n - 1 > kMaxEditorSteps) {
    console_.dialogs.Inform(StepLimitMessage());
    return std::nullopt;
  }
  // All sources are read before any target is written, so overlapping runs copy right.
  std::vector<ProgramStep> sources;
  sources.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const ProgramStep* s = p.FindStep(copySource_ + i);
    sources.push_back(s ? *s : ProgramStep{});
  }
  if (step_ + n - 1 > p.stepCount) p.stepCount = step_ + n - 1;
  for (int i = 0; i < n; ++i) p.StepAt(step_ + i) = sources[static_cast<std::size_t>(i)];
  pasteCount_ = n;
  PrepareShow();
  return n;
}

// Values outside 0..kMaxRunTime are ignored. An accepted value also becomes lastRunTime_, which
// new and cleared steps take.
void ProgramEditor::ChooseRunTime(int tenths) {
  const auto change = Record(console_, program_, step_, "修改运行时间", "运行时间");
  if (tenths < 0 || tenths > kMaxRunTime) return;
  Edited().SetRunTime(step_, static_cast<std::uint8_t>(tenths));
  lastRunTime_ = tenths;
}

bool ProgramEditor::TypeRunTime(std::string_view text) {
  const auto value = ParseBoxNumber(text, kMaxRunTime);
  if (!value) return false;
  ChooseRunTime(*value);
  return true;
}

// BeginRunTimeEntry and FinishRunTimeEntry are meant as a pair. The snapshot of run time, step and
// lastRunTime_ lets Finish undo live edits made while typing.
void ProgramEditor::BeginRunTimeEntry() {
  entryRunTime_ = Edited().RunTime(step_);
  entryStep_ = step_;
  entryLastRunTime_ = lastRunTime_;
  console_.history.HoldEntry("运行时间");
}

bool ProgramEditor::FinishRunTimeEntry(std::string_view text) {
  // std::exchange empties the snapshot, so a second Finish without a new Begin restores nothing.
  const std::optional<int> before = std::exchange(entryRunTime_, std::nullopt);
  const bool taken = ParseBoxNumber(text, kMaxRunTime).has_value();
  // A box left unreadable puts back the run time held at Begin, but only if the same step is still
  // shown and its value has since changed. The entry hold is released in every case.
  if (!taken && before && entryStep_ == step_ && Edited().RunTime(step_) != *before) {
    const auto change = Record(console_, program_, step_, "修改运行时间", "运行时间");
    Edited().SetRunTime(step_, static_cast<std::uint8_t>(*before));
    lastRunTime_ = entryLastRunTime_;
  }
  console_.history.ReleaseEntry();
  return taken;
}

// An unreadable box only informs; a readable one still needs confirmation. Every existing step
// then gets the value, and lastRunTime_ is left unchanged.
bool ProgramEditor::RunTimeToAllSteps(std::string_view boxText) {
  const auto change = Record(console_, program_, step_, "时间覆盖到所有步");
  const auto value = ParseBoxNumber(boxText, kMaxRunTime);
  if (!value) {
    // An empty or refused box: say why nothing happens.
    console_.dialogs.Inform(kRunTimeToAllRefused);
    return false;
  }
  if (!console_.dialogs.AskYesNo(kRunTimeToAllQuestion)) return false;
  Program& p = Edited();
  for (int s = 1; s <= p.stepCount; ++s) p.SetRunTime(s, static_cast<std::uint8_t>(*value));
  return true;
}

void ProgramEditor::SetBackCount(int count) {
  const auto change = Record(console_, program_, step_, "修改返回步数", "返回步数");
  // Clamped to 0..255 because the count is stored in one byte.
  Edited().SetBackCount(step_, static_cast<std::uint8_t>(std::clamp(count, 0, 255)));
}

void ProgramEditor::SetRepeatCount(int count) {
  const auto change = Record(console_, program_, step_, "修改重复次数", "重复次数");
  Edited().SetRepeatCount(step_, static_cast<std::uint8_t>(std::clamp(count, 0, 255)));
}

// The index is a position in the choice list, not the count itself; indexes outside the list are
// ignored.
void ProgramEditor::ChooseBackCount(int index) {
  const std::vector<int>& choices = BackCountChoices();
  if (index >= 0 && index < static_cast<int>(choices.size())) SetBackCount(choices[static_cast<std::size_t>(index)]);
}

void ProgramEditor::ChooseRepeatCount(int index) {
  const std::vector<int>& choices = RepeatCountChoices();
  if (index >= 0 && index < static_cast<int>(choices.size())) SetRepeatCount(choices[static_cast<std::size_t>(index)]);
}

void ProgramEditor::SetBassStep(bool on) {
  const auto change = Record(console_, program_, step_, "低音步");
  Edited().bassStep = on ? 1 : 0;
}

// More rows than slots are refused with a message. Otherwise the fixture's slots are zeroed and
// refilled from slot 1 in row order, skipping out-of-range rows so the filled slots have no gaps.
// A demo beat is sent in both cases.
bool ProgramEditor::SelectMaterials(bool global, const std::vector<int>& rows) {
  const auto change = Record(console_, program_, step_, global ? "选择全局素材" : "选择素材");
  bool stored = false;
  if (rows.size() > static_cast<std::size_t>(kProgramSlots)) {
    console_.dialogs.Inform(kTooManyMaterials);
  } else if (fixture_ >= 1 && fixture_ <= kFixtures) {
    Program& p = Edited();
    const auto f = static_cast<std::size_t>(fixture_);
    for (int k = 1; k <= kProgramSlots; ++k) {
      if (global)
        p.globalMaterialSlot[f][static_cast<std::size_t>(k)] = 0;
      else
        p.SetStepMaterialSlot(step_, fixture_, k, 0);
    }
    int k = 1;
    for (const int row : rows) {
      if (row < 0 || row >= kMaterialsPerFixture) continue;
      const auto m = static_cast<std::uint8_t>(row + 1);
      if (global)
        p.globalMaterialSlot[f][static_cast<std::size_t>(k)] = m;
      else
        p.SetStepMaterialSlot(step_, fixture_, k, m);
      ++k;
    }
    stored = true;
  }
  DemoBeat();
  return stored;
}

void ProgramEditor::SelectFixture(int fixture) {
  if (fixture < 0 || fixture > kFixtures) return;
  fixture_ = fixture;
  PrepareShow();
}

// While the program is empty, each call flips the phase: the colour in phase 1, nullopt in phase
// 0.
std::optional<Rgb> ProgramEditor::Blink() {
  if (StepCount() > 0) return std::nullopt;
  blinkPhase_ ^= 1;
  if (blinkPhase_ == 1) return kEmptyBlinkColour;
  return std::nullopt;
}

bool ProgramEditor::SaveFile() {
  const std::string chosen = SaveFileDialog(console_.dialogs, console_.programFolder, kProgramExtension);
  // An empty choice is a cancelled dialog; a non-empty error string is shown to the user and
  // counts as a failure.
  if (chosen.empty()) return false;
  const std::string error = SaveProgramFile(PathFromUtf8(chosen), program());
  if (!error.empty()) {
    console_.dialogs.Inform(error);
    return false;
  }
  return true;
}

bool ProgramEditor::LoadFile() {
  const auto change = Record(console_, program_, step_, "读取程序文件");
  const std::string chosen = OpenFileDialog(console_.dialogs, console_.programFolder, kProgramExtension);
  if (chosen.empty()) return false;
  const std::string error = LoadProgramFile(PathFromUtf8(chosen), Edited());
  if (!error.empty()) {
    console_.dialogs.Inform(error);
    return false;
  }
  // As 上一步 from step 1, then the step box's text: "0" for an empty program.
  step_ = 1;
  PrepareShow();
  DemoBeat();
  step_ = StepCount() == 0 ? 0 : 1;
  PrepareShow();
  return true;
}

bool ProgramEditor::SendFrame(bool beat) {
  // Nothing is sent unless the demo is on and this editor is active. Each sent frame advances the
  // demo's per-slot counters, and a beat frees materials held at a marked step.
  if (!demoEnabled_ || console_.activeEditor != ActiveEditor::kProgram) return false;
  const DemoFrame& frame = demo_.Compute(console_.project, program_, step_, console_.keptOnRelays, beat);
  return QueueDemoFrame(console_.link, frame);
}

bool ProgramEditor::Shown() const { return console_.activeEditor == ActiveEditor::kProgram; }
bool ProgramEditor::DemoRunning() const { return demoEnabled_ && Shown(); }
bool ProgramEditor::BlinkDue() const { return Shown() && (blinkPhase_ == 1 || StepCount() == 0); }
bool ProgramEditor::BassDue() const { return bassSimulation_ && Shown(); }

bool ProgramEditor::DemoTick() { return SendFrame(false); }

bool ProgramEditor::DemoBeat() {
  const bool sent = SendFrame(true);
  // The back-jump display is refreshed even when no frame was sent.
  if (view.backJump) view.backJump();
  return sent;
}

bool ProgramEditor::BassTick() { return bassSimulation_ && DemoBeat(); }

void ProgramEditor::LoadSong(SongBeats beats, Text name) {
  song_.Load(std::move(beats));
  songName_ = std::move(name);
}

// Without a loaded song this does nothing. Bass simulation is turned off before playing so the two
// do not both send beats.
void ProgramEditor::PlaySong() {
  if (!song_.Loaded()) return;
  if (bassSimulation_) SetBassSimulation(false);
  song_.Play(console_.clock.NowMs());
}

void ProgramEditor::PauseSong() { song_.Pause(console_.clock.NowMs()); }

void ProgramEditor::FollowSong(std::int64_t positionMs) { song_.Follow(positionMs, console_.clock.NowMs()); }

bool ProgramEditor::SongTick() {
  if (!song_.Playing()) return false;
  const std::int64_t now = console_.clock.NowMs();
  // When the editor is left while the song plays, the song is paused and the view told, instead of
  // beats being sent to a hidden editor.
  if (!Shown()) {
    PauseSong();
    if (view.song) view.song();
    return false;
  }
  const int beats = song_.TakeBeats(now);
  // Every beat passed since the last tick gets its own demo beat, so a late tick still sends each
  // beat once.
  for (int i = 0; i < beats; ++i) DemoBeat();
  if (!song_.Playing() && view.song) view.song();
  return beats > 0;
}

// Once the editor is hidden, SongDue reports kDueNow so that SongTick runs and pauses the song.
// Otherwise the due time is the earlier of the song's end and its next beat.
std::int64_t ProgramEditor::SongDue() const {
  if (!song_.Playing()) return kDueNever;
  if (!Shown()) return kDueNow;
  const std::int64_t now = console_.clock.NowMs();
  std::int64_t due = *song_.EndAt();
  if (const auto beat = song_.NextBeatAt(now)) due = std::min(due, *beat);
  return due;
}

}  // namespace v860
