// The material editor's model: the edited material of the edited fixture, its steps,
// channels, units and remarks, and what each control of the material window does to the
// project. The window only displays this and forwards events; every change to a material
// goes through one operation here.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "fixtures/fixture_editor.h"
#include "materials/fader_math.h"
#include "materials/material_file.h"

namespace v860 {

inline constexpr int kMaxStepTime = 250;
inline constexpr int kDefaultStepTime = 10;
// Adding is refused once a material has more steps than this (the message names 350).
inline constexpr int kAddStepLimit = 344;
inline constexpr int kPasteCounts = 50;
inline constexpr int kModeOptions = 11;  // options 0..10 of both mode groups
inline constexpr int kRemarkPresets = 36;
inline constexpr int kLegacyChannelRows = 20;

inline constexpr Rgb kUnitEditedColour{0, 255, 0};
inline constexpr Rgb kUnitLinkedColour{128, 255, 255};
inline constexpr Rgb kUnitOtherColour{255, 255, 192};
inline constexpr Rgb kChannelSelectedColour{255, 255, 192};
inline constexpr Rgb kChannelUnselectedColour{192, 192, 192};

inline constexpr char kFullSyncKey[] = "联动时完全同步";
inline constexpr char kQuickRemarksKey[] = "快速通道备注";
inline constexpr char kRemarkPresetKey[] = "通道备注";  // + 1..36
inline constexpr char kChannelListTip[] = "选择需要编辑的灯具通道，不选择的通道将不记录数据";
inline constexpr char kFadeTip[] = "按A可以将当前值覆盖到所有步";
inline constexpr char kRemarkHint[] = "可以在set.ini文件修改上面的键值";
inline constexpr char kLegacyRowsKept[] = "老文件模式只编辑1-20通道，21-40通道的数值保持不变。";

// The built-in captions of the 36 quick-remark buttons (index 1..36; empty ones included).
const std::array<const char*, kRemarkPresets + 1>& BuiltInRemarkPresets();

// Captions of the trigger and call-mode options, "\n" at the line break.
const char* TriggerCaption(int option);
const char* CallModeCaption(int option);
bool TriggerOptionShown(int option);
bool CallModeOptionShown(int option);

// What a key does in a value box or the time box. The window reduces a key press to the
// character it types (Ctrl+letter as its control code, Backspace 8, Enter 13, 0 for a key
// that types none) and carries out the answer.
enum class BoxKey {
  kPass,      // the box takes it: digits, Enter, control keys, keys that type nothing
  kDrop,      // swallowed: every other character, Backspace included
  kCopy,      // C or Ctrl+C: the box's number to the clipboard
  kPaste,     // V or Ctrl+V: the clipboard's number replaces the entry
  kDown,      // "-" (value boxes): the value one lower
  kUp,        // "+" or "=" (value boxes): one higher
  kAllSteps,  // A (time box): the box's time to every step
};
BoxKey ValueBoxKey(char32_t typed);
BoxKey TimeBoxKey(char32_t typed);
// "," and "." anywhere but the free-text boxes: -1 for the previous step, +1 for the next,
// 0 for any other key.
int StepKey(char32_t typed);
// A on a fade box or the separator box: its state to every step.
bool AllStepsKey(char32_t typed);

class MaterialEditor {
 public:
  explicit MaterialEditor(Console& console);

  // ---- window creation: full-sync setting and the quick-remark presets from set.ini.
  void LoadSettings();
  // Entering on the edited fixture and material: modes normalised, unit 1 (links dropped),
  // step 1 (0 when empty), constants of channels not selected 0, redraw, active editor 1.
  void Enter();
  // Showing the edited material again after an undo, a redo or a replaced project, on
  // `step` and `unit`: links dropped, active editor 1, and nothing in the material changes.
  // The constants of channels not selected are read from what is stored, so the next edit
  // keeps them.
  void ShowAgain(int step, int unit);
  // Back to the fixture window: the select-all toggle is reset.
  void Leave();
  // The editor opens only on a chosen material of a fixture with units and channels.
  bool CanEdit() const;

  // ---- what the window shows
  int EditedFixture() const { return console_.selection.fixture; }
  int EditedMaterial() const { return console_.selection.material; }
  int EditedStep() const { return console_.selection.step; }
  int EditedUnit() const { return console_.selection.unit; }
  const Fixture& fixture() const;
  const Material& material() const;
  int StepCount() const { return material().stepCount; }
  // The name box: each change is stored (a name over 255 characters is refused on saving).
  void SetName(const Text& name);
  // Value and fade of the edited step and unit (step 0 is the editor's scratch step).
  int ValueShown(int channel) const;
  bool FadeShown(int channel) const;
  int StepTimeShown() const;
  bool SeparatorShown() const;
  std::string StepCountCaption() const;  // "共" + count + "步"
  int LastTime() const { return lastTime_; }

  // ---- navigation and redraw
  // Redraw: constants applied, the shown step's time normalised.
  void Redraw();
  // The redraw for unit u, which becomes the edited unit (another number keeps it).
  void RedrawUnit(int unit);
  bool PreviousStep();
  bool NextStep();
  bool ChooseStep(int step);

  // ---- step structure
  void ClearStep(int step);
  // "已经达到350步最大值" when full; true when a step was added.
  bool AddStep(bool copy);
  bool DeleteStep();
  void CopyStep() { copiedStep_ = EditedStep(); }
  int CopiedStep() const { return copiedStep_; }
  // 1..50; the paste clips it to the step count and the drop-down shows the result.
  void SetPasteCount(int count);
  int PasteCount() const { return pasteCount_; }
  // True when steps were written. A paste reaching past step 350 is refused with a message.
  bool PasteSteps();
  // Asks "要删除素材吗？"; true when the material was emptied.
  bool DeleteMaterial();

  // ---- time and separator
  // The step time in tenths: 0 -> 10, above 250 -> 250, stored into the edited step.
  void SetTime(int tenths);
  // The time box's text: numbers 0..250 are set, anything else ignored (false).
  bool TimeTyped(std::string_view text);
  // A whole number from a key or the wheel replaces the typed time: taken as typed text
  // is, and a new entry begins with it.
  bool ReplaceTimeEntry(int tenths);
  // A time typed key by key (the box took the focus .. Enter or the focus left): its
  // entries are one undo step; a final text that is refused stores the time from before the
  // entry again and returns false.
  void BeginTimeEntry();
  bool FinishTimeEntry(std::string_view text);
  // A: asks "是否把该时间覆盖到所有步？", then every step takes the box's number as it is.
  bool TimeToAllSteps(std::string_view text);
  void CopyTime(std::string_view text);
  int TimeClipboard() const { return timeClipboard_; }
  void SetSeparator(bool on);
  bool SeparatorToAllSteps(bool on);

  // ---- trigger and call modes
  int TriggerMode() const { return material().triggerMode; }
  int CallMode() const { return material().callMode; }
  // Trigger and call modes above 10 become 0.
  void InitModes();
  void TriggerClicked(int option);
  void CallModeClicked(int option);
  bool TriggerEnabled(int option) const { return option == 0 || CallMode() == 0; }
  bool SeparatorBoxShown() const { return CallMode() >= 2 && CallMode() <= 4; }

  // ---- empty-material blink (200 ms): the step-count label's background, nothing = normal.
  std::optional<Rgb> Blink();

  // ---- channels
  bool Legacy20() const { return legacy20_; }
  void SetLegacy20(bool on) {
    legacy20_ = on;
    legacyNoticeShown_ = false;
  }
  int ChannelRows() const { return legacy20_ ? kLegacyChannelRows : kChannels; }
  bool ChannelRowShown(int channel) const;
  Text ChannelListItem(int channel) const;  // "c" + two spaces + description
  bool ChannelSelected(int channel) const;
  // The list's check: the channel is selected, also while the material has no steps.
  bool ChannelChecked(int channel) const;
  Rgb ChannelColour(int channel) const;
  // One list item ticked or unticked; the other channels keep their selection.
  void SetChannelUsed(int channel, bool on);
  void SelectAllChannels();
  bool SelectAllToggle() const { return selectAll_; }

  // Value entry into box c: false (nothing stored) unless the text is a number 0..255.
  bool EnterValue(int channel, std::string_view text);
  // A whole value put into box c (its fader, a double click), stored as typed text is.
  bool EnterValue(int channel, int value);
  // A whole value from a key or the wheel replaces the typed entry of box c: stored as
  // typed text is, and a new entry begins with it.
  bool ReplaceValueEntry(int channel, int value);
  // A value typed key by key into box c, as the time above.
  void BeginValueEntry(int channel);
  bool FinishValueEntry(int channel, std::string_view text);
  // ↑255 / ↓0 and 粘贴通道: the shown rows' boxes, each through value entry. In legacy
  // 20-channel mode on a fixture with more channels the user is told, once, that channels
  // 21..40 keep their values.
  void EnterAllValues(int value);
  void CopyChannels();
  void PasteChannels();
  const std::array<int, kChannels + 1>& ChannelClipboard() const { return rowClipboard_; }
  void CopyValue(int channel) { valueClipboard_ = ValueShown(channel); }
  int ValueClipboard() const { return valueClipboard_; }
  // "-" / "+" on a box: its number moved by one within 0..255.
  int NudgedValue(int channel, int delta) const;
  int Constant(int channel) const { return constants_[static_cast<std::size_t>(channel)]; }

  void SetFade(int channel, bool on);
  // A on a fade box: asks "是否覆盖到所有步？", then every step and unit takes the state.
  bool FadeToAllSteps(int channel, bool on);

  // ---- units and links
  bool UnitButtonShown(int unit) const;
  int UnitCaption(int unit) const;
  Rgb UnitColour(int unit) const;
  bool Linked(int unit) const { return linked_[static_cast<std::size_t>(unit)]; }
  void ClickUnit(int unit);
  void RightClickUnit(int unit);
  void LinkAll();
  void LinkOdd();
  void LinkEven();
  bool FullSync() const { return fullSync_; }
  void SetFullSync(bool on);
  // Copies the edited unit's channel (or every channel) to the linked units.
  void PropagateLinks(int channel);
  // Set by console recording (live output): links are not followed meanwhile.
  bool recording = false;

  // ---- remarks
  int RemarkEditChannel() const { return remarkChannel_; }
  // Focus on remark box c: it becomes the panel's channel; returns its description.
  const Text& FocusRemark(int channel);
  void SetRemark(const Text& text);  // the panel's text box
  void ChooseRemarkPreset(int preset);
  const Text& RemarkPreset(int preset) const { return presets_[static_cast<std::size_t>(preset)]; }

  // ---- files
  // 保存: save dialog, then the file. False when cancelled or refused (the user was told).
  bool SaveFile();
  // 打开 (legacy off) / 打开老文件 (legacy on): open dialog, then the read.
  bool OpenFile(bool legacy20);
  // Read a file into the edited material with legacy 20-channel mode as given (off: as
  // 打开 reads, the entry the material-library messages use); an empty path asks with the
  // open dialog. False when cancelled or refused (the user was told why); the material is
  // then unchanged. On success the caller enters the editor again.
  bool ReadFile(const std::filesystem::path& file, bool legacy20 = false);

  // ---- quick-call materials: the edited material replaced by one made from a library
  // file. False (nothing changed) while no material can be edited.
  bool WriteQuickMaterial(Material written);

  // ---- several boxes at once and the demo (the XY pad, the colour picker, 播放)
  // Several value boxes at once, each as value entry stores it (the XY pad's two channels,
  // a picked colour's groups): (channel, value) pairs, values 0..255; rows not shown and
  // values out of range are skipped. True when something was stored.
  bool SetValues(const std::vector<std::pair<int, int>>& writes, std::string_view what);
  // 播放: the constants of the channels not selected are kept for the return.
  void SaveConstants();
  // Back from the demo, once the editor is entered again: the kept constants applied, redraw.
  void ReturnFromDemo();
  // The remark boxes of the shown rows (element 0 = channel 1), empty where no row is shown.
  std::vector<std::string> RemarkTexts() const;

 private:
  Material& Edited();
  Fixture& EditedFixtureRecord();
  std::uint8_t ValueAt(int step, int unit, int channel) const;
  std::uint8_t FadeAt(int step, int unit, int channel) const;
  void PutValue(int step, int unit, int channel, std::uint8_t v);
  void PutFade(int step, int unit, int channel, std::uint8_t v);
  void CopyWholeStep(int from, int to);
  void CaptureConstants();
  void ApplyConstants();
  void Value(int channel, int value);
  void TellLegacyRowsKept();
  // Where an operation that moved the edited step leaves the editor, for its redo.
  void PlaceAfter();

  Console& console_;
  int lastTime_ = kDefaultStepTime;
  bool legacy20_ = false;
  // Told once per legacy session that whole-row edits leave channels 21..40 alone.
  bool legacyNoticeShown_ = false;
  int copiedStep_ = 0;
  int timeClipboard_ = 0;
  int pasteCount_ = 1;
  bool blinkPhase_ = false;
  std::array<int, kChannels + 1> constants_{};
  int valueClipboard_ = 0;
  std::array<int, kChannels + 1> rowClipboard_{};
  std::array<bool, kUnits + 1> linked_{};
  bool fullSync_ = false;
  bool selectAll_ = false;
  // The box being typed into (a channel, kTimeEntry, 0 for none) and its value before.
  static constexpr int kTimeEntry = 100;
  int entryBox_ = 0;
  int entryValue_ = 0;
  int remarkChannel_ = 1;
  std::array<Text, kRemarkPresets + 1> presets_{};
  // Step 0 exists for every material but is never shown or saved: the editor keeps it.
  MaterialStep stepZero_;
  std::array<int, kChannels + 1> savedConstants_{};
};

}  // namespace v860
