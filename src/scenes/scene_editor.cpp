/*
 * Holds the scene window's model over the console's project. Free helpers map a program number to
 * its entry in kProgramCategories and to the scene fields that store it, and build the code-65
 * relay command. SceneEditor edits the scene numbered currentScene_, which starts at 0 and is
 * brought into 1..kScenes only by Enter or SelectScene. Most editing methods first open an undo
 * step with Record, then change the scene and either call Render, which clears stray numbers, sets
 * a default duration and queues the relay command through console_.link, or queue that command
 * directly.
 */
#include "scenes/scene_editor.h"

#include <algorithm>
#include <vector>

namespace v860 {

namespace {

// ChooseProgram picks the message by whether the limit is 10, so the fast-beat frame's limit of 4
// gets the second one.
constexpr char kMaxTenMessage[] = "最大选择10个程序！";
constexpr char kMaxFourMessage[] = "最大选择4个程序！";

// A negative n would wrap to a huge index, so callers pass checked or constant values.
std::size_t Index(int n) { return static_cast<std::size_t>(n); }

// An operation on scene s as one undo step.
HistoryChange Record(Console& c, int s, std::string_view what) { return c.history.Change(what, Touch::Scene(s)); }

}  // namespace

// The 14 ranges do not overlap, so the first match is the only one: 55 gives 1 and 118 gives 5,
// while 0 and 152 give -1.
int CategoryOf(int program) {
  for (std::size_t c = 0; c < kProgramCategories.size(); ++c)
    if (program >= kProgramCategories[c].first && program <= kProgramCategories[c].last) return static_cast<int>(c);
  return -1;
}

// Multi-choice categories keep their numbers in arrays whose element 0 is skipped by subspan(1).
// Single-choice categories give a one-element span over their field. An unknown category gives an
// empty span, so loops over it do nothing.
std::span<int> CategorySlots(Scene& s, int category) {
  switch (category) {
    case 0:
      return std::span<int>(s.noBassPrograms).subspan(1);
    case 1:
      return std::span<int>(s.bassPrograms).subspan(1);
    case 2:
      return {&s.micShakeProgram, 1};
    case 3:
      return {&s.cheeringProgram, 1};
    case 4:
      return {&s.booingProgram, 1};
    case 5:
      return std::span<int>(s.fastBeatPrograms).subspan(1);
    case 6:
      return {&s.smokeProgram, 1};
    case 7:
      return {&s.djAudioProgram, 1};
    case 8:
      return {&s.vodAudioProgram, 1};
    case 9:
      return {&s.boxAudioProgram, 1};
    case 10:
      return {&s.lineAudioProgram, 1};
    case 11:
      return {&s.pipVideoProgram, 1};
    case 12:
      return {&s.boxVideoProgram, 1};
    case 13:
      return {&s.vodVideoProgram, 1};
    default:
      return {};
  }
}

std::span<const int> CategorySlots(const Scene& s, int category) {
  // The mutable overload only builds the view; it is handed back read-only.
  const auto slots = CategorySlots(const_cast<Scene&>(s), category);
  return {slots.data(), slots.size()};
}

// Example: 20 gives 3, while 35 or 0 give -1.
int DurationChoiceIndex(int tenths) {
  const auto at = std::find(kDurationChoices.begin(), kDurationChoices.end(), tenths);
  return at == kDurationChoices.end() ? -1 : static_cast<int>(at - kDurationChoices.begin());
}

std::optional<int> DurationAtChoice(int index) {
  if (index < 0 || index >= static_cast<int>(kDurationChoices.size())) return std::nullopt;
  return kDurationChoices[Index(index)];
}

// b[0] is unused, so indices match the scene's relayLevels. Bytes 1..12 read 1 for a relay kept on
// while testing, 0 under DMX control, else the scene's level. Bytes 15..18 stay 0 from b{}.
std::string RelayCommand(const Scene& scene, const KeptOnRelays& keptOn) {
  std::array<int, kRelayCommandBytes + 1> b{};
  for (int i = 1; i <= 12; ++i) {
    if (keptOn[Index(i - 1)])
      b[Index(i)] = 1;
    else if (scene.dmxControl != 0)
      b[Index(i)] = 0;
    else
      b[Index(i)] = scene.relayLevels[Index(i)];
  }
  // Bytes 13 and 14 carry the two dimmer levels and are forced to 5 when kept-on entries 10 or 11
  // are set.
  b[13] = keptOn[10] ? 5 : scene.relayLevels[13];
  b[14] = keptOn[11] ? 5 : scene.relayLevels[14];
  std::string command = "65";
  // Masking with 0xFF keeps each value to one byte, so a relay kept on yields "01" for its byte
  // after "65".
  for (int i = 1; i <= kRelayCommandBytes; ++i) command += HexByte(b[Index(i)] & 0xFF);
  return command;
}

bool SceneHasPrograms(const Scene& scene) {
  // A slot counts only when its number lies in its category's range, so cleared 0s or stray
  // numbers do not make the button bold.
  for (int c = 0; c < kBoldCategories; ++c) {
    const ProgramCategory& cat = kProgramCategories[Index(c)];
    for (int p : CategorySlots(scene, c))
      if (p >= cat.first && p <= cat.last) return true;
  }
  return false;
}

std::string CategoryCaption(const GlobalSettings& settings, int category) {
  if (category < 0 || category >= static_cast<int>(kProgramCategories.size())) return {};
  if (category == kBassCategory && settings.fastBeatEnabled == 1) return kSlowBeatCaption;
  return kProgramCategories[Index(category)].caption;
}

std::string ProgramDescription(const GlobalSettings& settings, int program) {
  const int c = CategoryOf(program);
  if (c < 0) return {};
  // Example: 118 gives "快拍程序 - 3", and 55 gives "慢拍程序 - 5" while fastBeatEnabled is 1.
  return CategoryCaption(settings, c) + " - " + std::to_string(program - kProgramCategories[Index(c)].first + 1);
}

// Captions start as the defaults until Load reads the remarks file.
SceneEditor::SceneEditor(Console& console) : console_(console), captions_(DefaultSceneCaptions()) {}

void SceneEditor::Load() {
  ReadRemarks();
  loaded_ = true;
}

void SceneEditor::ReadRemarks() { ReadSceneRemarks(SceneRemarksFile(console_.programFolder), captions_); }

void SceneEditor::Enter() {
  if (currentScene_ < 1 || currentScene_ > kScenes) currentScene_ = 1;
  Render();
}

void SceneEditor::SelectScene(int scene) {
  // An out-of-range scene is ignored and nothing is rendered.
  if (scene < 1 || scene > kScenes) return;
  currentScene_ = scene;
  Render();
}

// Showing a scene can change the project: stray numbers become 0 and a 0 duration becomes 20.
// These edits run under history.Quiet rather than as a named undo step.
void SceneEditor::Render() {
  const auto change = console_.history.Quiet({Touch::Scene(currentScene_)});
  Scene& s = EditedScene();
  for (int c = 0; c < static_cast<int>(kProgramCategories.size()); ++c) {
    const ProgramCategory& cat = kProgramCategories[Index(c)];
    for (int& p : CategorySlots(s, c))
      if (p != 0 && (p < cat.first || p > cat.last)) p = 0;
  }
  // 20 tenths is listed in kDurationChoices at position 3, so the list shows it.
  if (s.voiceControlDuration == 0) s.voiceControlDuration = 20;
  SendRelayCommand();
}

bool SceneEditor::SceneBold(int scene) const {
  return scene >= 1 && scene <= kScenes && SceneHasPrograms(console_.project.scenes[Index(scene)]);
}

bool SceneEditor::ProgramSelected(int program) const {
  const int c = CategoryOf(program);
  if (c < 0) return false;
  const auto slots = CategorySlots(scene(), c);
  return std::find(slots.begin(), slots.end(), program) != slots.end();
}

bool SceneEditor::ProgramHasSteps(int program) const {
  return program >= 1 && program <= kPrograms && console_.project.programs[Index(program)].stepCount > 0;
}

// The undo step spans the whole click. A single-choice frame toggles between the program and 0. A
// multi-choice frame is rebuilt: slots {12, 3, 0, …} plus a click on 7 become {3, 7, 12, 0, …}.
bool SceneEditor::ChooseProgram(int program) {
  const auto change = Record(console_, currentScene_, "选择程序");
  const int c = CategoryOf(program);
  if (c < 0) return false;
  const ProgramCategory& cat = kProgramCategories[Index(c)];
  const auto slots = CategorySlots(EditedScene(), c);
  bool changed = true;
  if (cat.limit == 1) {
    slots[0] = slots[0] == program ? 0 : program;
  } else {
    // Selected buttons of the category, each once, in program order.
    std::vector<int> chosen;
    // Out-of-range numbers and duplicates are dropped, so the count compared with the limit is one
    // of distinct buttons.
    for (int p : slots)
      if (p >= cat.first && p <= cat.last && std::find(chosen.begin(), chosen.end(), p) == chosen.end())
        chosen.push_back(p);
    const auto at = std::find(chosen.begin(), chosen.end(), program);
    if (at != chosen.end()) {
      chosen.erase(at);
    } else if (static_cast<int>(chosen.size()) >= cat.limit) {
      console_.dialogs.Inform(cat.limit == 10 ? kMaxTenMessage : kMaxFourMessage);
      changed = false;
    } else {
      chosen.push_back(program);
    }
    std::sort(chosen.begin(), chosen.end());
    // Rewriting every slot compacts them: selections first in ascending order, the rest 0.
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = i < chosen.size() ? chosen[i] : 0;
  }
  Render();
  return changed;
}

std::string SceneEditor::FrameCaption(int category) const {
  return CategoryCaption(console_.project.settings, category);
}

std::string SceneEditor::ProgramDescription(int program) const {
  return v860::ProgramDescription(console_.project.settings, program);
}

bool SceneEditor::OpenProgram(int program) {
  if (CategoryOf(program) < 0 || !console_.openProgramEditor) return false;
  // Showing the editor's window resets the active editor code; the demo starts after it.
  console_.openProgramEditor(program, ProgramDescription(program));
  console_.activeEditor = ActiveEditor::kProgram;
  return true;
}

void SceneEditor::SetDmxControl(bool on) {
  const auto change = Record(console_, currentScene_, "DMX控制");
  // With DMX control on, relay bytes 1..12 go out as 0 unless kept on; Render resends the command.
  EditedScene().dmxControl = on ? 1 : 0;
  Render();
}

void SceneEditor::SetRelay(int relay, bool on) {
  const auto change = Record(console_, currentScene_, "修改继电器");
  // Only relays 1..10 are set here; levels 13 and 14 belong to the dimmers.
  if (relay < 1 || relay > kSceneRelays) return;
  EditedScene().relayLevels[Index(relay)] = on ? 1 : 0;
  SendRelayCommand();
}

void SceneEditor::SetDimmer(int dimmer, int level) {
  const auto change = Record(console_, currentScene_, "修改调光");
  // Level must be 0..9; DimmerSlot maps dimmer 1 to level 13 and dimmer 2 to level 14.
  if (dimmer < 1 || dimmer > kDimmers || level < 0 || level >= kDimmerLevels) return;
  EditedScene().relayLevels[Index(DimmerSlot(dimmer))] = level;
  SendRelayCommand();
}

int SceneEditor::DimmerLevel(int dimmer) const {
  if (dimmer < 1 || dimmer > kDimmers) return 0;
  return scene().relayLevels[Index(DimmerSlot(dimmer))];
}

void SceneEditor::StoreRadio(int& field, int n, bool ticked, int count) {
  const auto change = Record(console_, currentScene_, "修改场景选项");
  if (n < 1 || n > count) return;
  // Clearing a box stores 0 only when it is the stored one. With field 2, clearing box 3 leaves 2.
  if (ticked)
    field = n;
  else if (field == n)
    field = 0;
}

void SceneEditor::SetMicEffect(int n, bool ticked) { StoreRadio(EditedScene().micEffect, n, ticked, kMicEffects); }
void SceneEditor::SetAudioSource(int n, bool ticked) {
  StoreRadio(EditedScene().audioSource, n, ticked, kAudioSources);
}
void SceneEditor::SetVideoSource(int n, bool ticked) {
  StoreRadio(EditedScene().videoSource, n, ticked, kVideoSources);
}

void SceneEditor::SetVoiceDuration(int tenths) {
  const auto change = Record(console_, currentScene_, "修改声控时长");
  // Any value from 1 to 255 is accepted. One the list lacks, such as 35, makes VoiceDurationChoice
  // return -1.
  if (tenths < 1 || tenths > 255) return;
  EditedScene().voiceControlDuration = tenths;
}

void SceneEditor::ChooseVoiceDuration(int index) {
  if (const auto tenths = DurationAtChoice(index)) SetVoiceDuration(*tenths);
}

void SceneEditor::SetHoldBass(bool on) {
  const auto change = Record(console_, currentScene_, "保持低音");
  EditedScene().holdBassProgram = on ? 1 : 0;
}

void SceneEditor::SetStepMode(int mode) {
  const auto change = Record(console_, currentScene_, "修改步进方式");
  // A mode outside 0..kStepModes-1 is ignored.
  if (mode >= 0 && mode < kStepModes) EditedScene().programStepMode = mode;
}

void SceneEditor::SendRelayCommand() { console_.link.QueueCommand(RelayCommand(scene(), console_.keptOnRelays)); }

bool SceneEditor::PerSceneDurationShown() const { return console_.project.settings.sceneIndependentTime == 1; }

bool SceneEditor::FastBeatShown() const { return console_.project.settings.fastBeatEnabled == 1; }

}  // namespace v860
