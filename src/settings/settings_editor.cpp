/*
 * Implements SettingsEditor, the model behind the global settings window, together with free
 * helpers for infrared learning and wall-panel captions. Each setter opens an undo step through
 * Record, then changes console_.project.settings, storing a value only when it lies in its list.
 * The two settings the scene window shows also call console_.RoomSettingsChanged once their step
 * has closed. Enter runs Load if it has not yet run; Load makes the set.ini switches exist and may
 * write default wall-panel names into the remarks file before telling the console. Infrared
 * learning sends a reply to the focused box, and flash_ times the green highlight until PollFlash
 * ends it.
 */
#include "settings/settings_editor.h"

#include <algorithm>

#include "app/key_value.h"
#include "app/numbers.h"
#include "link/link_replies.h"
#include "project/auto_backup.h"
#include "project/project_files.h"

namespace v860 {

namespace {

// LearnInfrared handles only replies with this code and returns false for any other.
constexpr std::uint8_t kLearnCode = 0x60;
// The number of code bytes taken from a learning reply; a fifth byte, when present, is the
// checksum.
constexpr std::size_t kCodeBytes = 4;

std::size_t Index(int n) { return static_cast<std::size_t>(n); }

// A duration counts only when it is one of the listed choices.
bool IsDuration(int tenths) { return DurationChoiceIndex(tenths) >= 0; }

// Stores an index when the list has it.
void StoreIndex(int& field, int index, int count) {
  // An index outside 0..count-1 leaves the field as it was; with count 2, index 2 stores nothing.
  if (index >= 0 && index < count) field = index;
}
// This overload takes the count from the choice array itself, so the accepted range always matches
// the list's length.
template <std::size_t N>
void StoreIndex(int& field, int index, const std::array<const char*, N>&) {
  StoreIndex(field, index, static_cast<int>(N));
}

// The upper bound for the fast-beat enter and exit levels.
constexpr int kMaxLevel = 255;

struct WallPanelNames {
  std::array<std::string, kWallPanelKeys + 1> names{};
  bool exists = false;     // the remarks file
  bool defaulted = false;  // it names too few keys: the first four get their default names
};

// Reads the names of keys 1..13, and a missing file counts as defaulted. If 10 or more of the 13
// names are empty, that is fewer than four keys named, keys 1..4 get the defaults and the other
// keys keep what the file held. Example: a file naming only keys 1..3 has 10 empty names, so keys
// 1..4 are overwritten.
WallPanelNames ReadWallPanelNames(const std::filesystem::path& file) {
  WallPanelNames read;
  std::error_code ec;
  // The error_code form does not throw, so a path that cannot be checked reads as no file.
  read.exists = std::filesystem::is_regular_file(file, ec);
  int empty = 0;
  if (read.exists) {
    KeyValueFile remarks(file);
    for (int n = 1; n <= kWallPanelKeys; ++n) {
      read.names[Index(n)] = remarks.Read(WallPanelRemarkKey(n));
      if (read.names[Index(n)].empty()) ++empty;
    }
  }
  read.defaulted = !read.exists || empty >= 10;
  if (read.defaulted) {
    const char* defaults[] = {"动感", "柔和", "明亮", "抒情"};
    for (int n = 1; n <= 4; ++n) read.names[Index(n)] = defaults[n - 1];
  }
  return read;
}

// A change to the room-wide settings as one undo step.
HistoryChange Record(Console& c, std::string_view what, std::string_view mergeKey = {}) {
  return c.history.Change(what, Touch::Settings(), mergeKey);
}

}  // namespace

// Mirrors the bit order so that bit 0 becomes bit 7: 0x01 gives 0x80, and 0x0C gives 0x30.
std::uint8_t ReverseBits(std::uint8_t byte) {
  std::uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (byte & (1u << bit)) out = static_cast<std::uint8_t>(out | (0x80u >> bit));
  return out;
}

// The checksum sums the raw bytes, not the reversed ones. Example: 01 02 03 04 followed by 0A
// passes, because 1+2+3+4 is 10, but followed by 05 it yields nullopt. A reply of more than five
// bytes is not checked. In the new model those four bytes print as 80, 40, C0 and 20.
std::optional<std::string> LearnedInfraredText(const Bytes& data, bool oldModel) {
  if (data.size() < kCodeBytes) return std::nullopt;
  std::string text;
  unsigned sum = 0;
  for (std::size_t k = 0; k < kCodeBytes; ++k) {
    text += HexByte(oldModel ? data[k] : ReverseBits(data[k])) + " ";
    sum += data[k];
  }
  if (data.size() == kCodeBytes + 1 && static_cast<unsigned>(data[kCodeBytes]) != sum % 256) return std::nullopt;
  return text;
}

bool InfraredKeyAllowed(char32_t typed) {
  return (typed >= U'0' && typed <= U'9') || (typed >= U'a' && typed <= U'f') || (typed >= U'A' && typed <= U'F') ||
         typed == U' ' || typed == 8 || typed == 13 || typed == 3 || typed == 22;
}

// Index 0 is continuous detection and index s is s seconds, so the list has kMicShakeTimes
// entries, the same range SetMicShakeTime accepts.
std::vector<std::string> MicShakeTimeChoices() {
  std::vector<std::string> choices{"持续检测"};
  for (int s = 1; s < kMicShakeTimes; ++s) choices.push_back(std::to_string(s) + "秒");
  return choices;
}

// The captions stay at their defaults until ReadRemarks runs.
SettingsEditor::SettingsEditor(Console& console) : console_(console), sceneCaptions_(DefaultSceneCaptions()) {}

void SettingsEditor::ReadRemarks() { ReadSceneRemarks(SceneRemarksFile(console_.programFolder), sceneCaptions_); }

// Any value other than "1" or "0", including a missing key, is written as "1", so afterwards the
// switch exists in set.ini and the setting is shown.
bool SettingsEditor::SettingShown(const char* key) {
  const std::string value = console_.Setting(key);
  if (value == "1" || value == "0") return value == "1";
  console_.SetSetting(key, "1");
  return true;
}

void SettingsEditor::Load() {
  exhaust1Shown_ = SettingShown(kExhaust1SettingKey);
  exhaust2Shown_ = SettingShown(kExhaust2SettingKey);
  clearRelaysShown_ = SettingShown(kClearRelaysSettingKey);
  InitialiseWallPanels();
  loaded_ = true;
  // The remarks file may have been written just now: the scene buttons follow it.
  console_.RoomSettingsChanged();
}

// The clamp runs inside history.Quiet over the settings and scenes, not as a named step like the
// setters use.
void SettingsEditor::Enter() {
  if (!loaded_) Load();
  console_.activeEditor = ActiveEditor::kNone;
  const auto change = console_.history.Quiet({Touch::Settings(), Touch::Scenes()});
  ClampSettings(console_.project.settings, console_.project.scenes);
}

void SettingsEditor::SetMicShakeTime(int index) {
  const auto change = Record(console_, "修改摇麦检测时间");
  StoreIndex(edited().micShakeTime, index, kMicShakeTimes);
}
void SettingsEditor::SetMicShakeMode(int index) {
  const auto change = Record(console_, "修改摇麦模式");
  StoreIndex(edited().micShakeMode, index, kMicShakeModeChoices);
}
void SettingsEditor::SetPowerOnScene(int index) {
  const auto change = Record(console_, "修改开机场景");
  StoreIndex(edited().powerOnScene, index, kPowerOnChoices);
}
void SettingsEditor::SetVoiceDuration(int tenths) {
  const auto change = Record(console_, "修改声控时长");
  if (IsDuration(tenths)) edited().voiceDuration = tenths;
}
void SettingsEditor::SetClimaxDuration(int tenths) {
  const auto change = Record(console_, "修改高潮时长");
  if (IsDuration(tenths)) edited().climaxDuration = tenths;
}
// DurationAtChoice gives nothing for a position outside the list; no undo step is opened then,
// because SetVoiceDuration is never reached.
void SettingsEditor::ChooseVoiceDuration(int index) {
  if (const auto tenths = DurationAtChoice(index)) SetVoiceDuration(*tenths);
}
void SettingsEditor::ChooseClimaxDuration(int index) {
  if (const auto tenths = DurationAtChoice(index)) SetClimaxDuration(*tenths);
}
void SettingsEditor::SetExhaustFan1Channel(int index) {
  const auto change = Record(console_, "修改排风1通道");
  StoreIndex(edited().exhaustFan1Channel, index, kExhaustFan1ChannelChoices);
}
void SettingsEditor::SetExhaustFan1PowerOn(int index) {
  const auto change = Record(console_, "修改排风1开机");
  StoreIndex(edited().exhaustFan1PowerOn, index, kExhaustPowerOnChoices);
}
void SettingsEditor::SetExhaustFan2Channel(int index) {
  const auto change = Record(console_, "修改排风2通道");
  StoreIndex(edited().exhaustFan2Channel, index, kExhaustFan2ChannelChoices);
}
void SettingsEditor::SetExhaustFan2PowerOn(int index) {
  const auto change = Record(console_, "修改排风2开机");
  StoreIndex(edited().exhaustFan2PowerOn, index, kExhaustPowerOnChoices);
}
void SettingsEditor::SetAirConSelection(int value) {
  const auto change = Record(console_, "修改空调选择");
  StoreIndex(edited().airConSelection, value, kAirConChoices);
}
void SettingsEditor::SetAirCon860T(int index) {
  const auto change = Record(console_, "修改空调");
  StoreIndex(edited().airCon860T, index, kAirCon860TChoices);
}
void SettingsEditor::SetValve860T(int index) {
  const auto change = Record(console_, "修改阀门");
  StoreIndex(edited().valve860T, index, kValve860TChoices);
}
void SettingsEditor::SetExhaust860T(int index) {
  const auto change = Record(console_, "修改排风");
  StoreIndex(edited().exhaust860T, index, kExhaust860TChoices);
}
void SettingsEditor::SetSmokeMachine(int value) {
  const auto change = Record(console_, "修改烟机");
  StoreIndex(edited().smokeMachine, value, kSmokeChoices);
}

void SettingsEditor::SetClearManualRelays(bool on) {
  const auto change = Record(console_, "修改清除手动继电器");
  edited().clearManualRelays = on ? 1 : 0;
}
// The inner block closes the undo change before the console is told, so listeners see the finished
// step.
void SettingsEditor::SetSceneIndependentTime(bool on) {
  {
    const auto change = Record(console_, "修改场景独立时长");
    edited().sceneIndependentTime = on ? 1 : 0;
  }
  console_.RoomSettingsChanged();
}
void SettingsEditor::SetFastBeatEnabled(bool on) {
  {
    const auto change = Record(console_, "修改快拍");
    edited().fastBeatEnabled = on ? 1 : 0;
  }
  console_.RoomSettingsChanged();
}

bool SettingsEditor::SetFastBeatEnterLevel(std::string_view text) {
  const auto change = Record(console_, "修改快拍进入阈值", "进入阈值");
  const auto v = ParseBoxNumber(text, kMaxLevel);
  if (v) edited().fastBeatEnterLevel = *v;
  return v.has_value();
}

bool SettingsEditor::SetFastBeatExitLevel(std::string_view text) {
  const auto change = Record(console_, "修改快拍退出阈值", "退出阈值");
  const auto v = ParseBoxNumber(text, kMaxLevel);
  if (v) edited().fastBeatExitLevel = *v;
  return v.has_value();
}

// Entries outside 1..kInfraredCodes store nothing. The merge key carries the entry number, so each
// box keys its edits separately.
void SettingsEditor::SetInfraredText(int entry, const std::string& text) {
  const auto change = Record(console_, "修改红外码", "红外" + std::to_string(entry));
  if (entry >= 1 && entry <= kInfraredCodes) edited().infraredCode[Index(entry)] = text;
}

// keptOnRelays is indexed from 0 while relays are numbered from 1.
bool SettingsEditor::KeptOnRelay(int relay) const {
  return relay >= 1 && relay <= kKeptOnRelayBoxes && console_.keptOnRelays[Index(relay - 1)];
}

void SettingsEditor::SetKeptOnRelay(int relay, bool on) {
  if (relay < 1 || relay > kKeptOnRelayBoxes) return;
  console_.SetKeptOnRelay(relay, on);
  // After storing one flag, the whole kept-on set goes out as one frame under kRoomFrameKey.
  console_.link.QueueFrame(kRoomFrameKey, BlankFrameCommand(console_.keptOnRelays));
}

// The setting's leading integer is used; anything outside 0..6 falls back to 0, the first choice.
int SettingsEditor::BackupIndex() const {
  const int index = LeadingInteger(console_.Setting(kBackupPeriodKey));
  return index >= 0 && index < static_cast<int>(kBackupChoices.size()) ? index : 0;
}

void SettingsEditor::SetBackupIndex(int index) {
  if (index < 0 || index >= static_cast<int>(kBackupChoices.size())) return;
  console_.SetSetting(kBackupPeriodKey, std::to_string(index));
  SetBackupPeriod(console_, index);
}

void SettingsEditor::AirConTest() {
  // Only the low byte of airConSelection is sent, as two hex digits between AC and 45.
  console_.link.QueueCommand("AC" + HexByte(settings().airConSelection & 0xFF) + "45");
}

// An entry outside 1..kInfraredCodes clears the focus to 0.
void SettingsEditor::FocusInfrared(int entry) { focusedInfrared_ = entry >= 1 && entry <= kInfraredCodes ? entry : 0; }

void SettingsEditor::InfraredFocusLost(int entry, InfraredFocusLoss where) {
  // The focus is cleared only when the box losing it is still the focused one. So if box A reports
  // its loss after box B has taken the focus, B stays focused. A loss to another program keeps the
  // entry, so a code learned meanwhile still lands there.
  if (where == InfraredFocusLoss::kWithinWindow && focusedInfrared_ == entry) focusedInfrared_ = 0;
}

// Nothing is stored when the code differs, no box has the focus, or the bytes fail
// LearnedInfraredText; otherwise the text goes through SetInfraredText as an undo step.
bool SettingsEditor::LearnInfrared(const Reply& reply) {
  if (reply.code != kLearnCode || focusedInfrared_ == 0) return false;
  const auto text = LearnedInfraredText(reply.data, oldModel_);
  if (!text) return false;
  SetInfraredText(focusedInfrared_, *text);
  // The box turns green for a moment; the window goes on meanwhile.
  flashEntry_ = focusedInfrared_;
  // FlashDueMs and PollFlash check this deadline afterwards.
  flash_.Start(console_.clock, kInfraredFlashMs);
  return true;
}

// Returns true only on the first poll after expiry; clearing flashEntry_ makes later polls return
// false until the next code is learned.
bool SettingsEditor::PollFlash() {
  if (flashEntry_ == 0 || !flash_.Expired(console_.clock)) return false;
  flashEntry_ = 0;
  flash_.Stop();
  return true;
}

// The names are converted with Utf16. Key 5 named X becomes "[5]X", and an unnamed key becomes
// just "[5]".
WallPanelCaptions ReadWallPanelCaptions(const std::filesystem::path& remarksFile) {
  const WallPanelNames read = ReadWallPanelNames(remarksFile);
  WallPanelCaptions captions{};
  for (int n = 1; n <= kWallPanelKeys; ++n)
    captions[Index(n)] = Utf16("[" + std::to_string(n) + "]" + read.names[Index(n)]);
  return captions;
}

// The remarks are read first. Defaults are written only when the names were defaulted, and then
// the remarks are read again so the scene captions pick up names just written. Finally the
// captions are read back from the file.
void SettingsEditor::InitialiseWallPanels() {
  ReadRemarks();
  const auto file = SceneRemarksFile(console_.programFolder);
  const WallPanelNames read = ReadWallPanelNames(file);
  if (read.defaulted) {
    for (int n = 1; n <= kWallPanelKeys; ++n) {
      // A scene the installer has already named keeps its name.
      if (!read.exists || ReadKeyValue(file, SceneRemarkKey(n)).empty())
        WriteKeyValue(file, SceneRemarkKey(n), read.names[Index(n)]);
      // When defaulted, all 13 wall-panel names are written, including empty ones for keys 5..13
      // if the file was missing.
      WriteKeyValue(file, WallPanelRemarkKey(n), read.names[Index(n)]);
    }
    ReadRemarks();
  }
  // As written: the file may not take the names.
  wallPanelCaptions_ = ReadWallPanelCaptions(file);
  // Every initialisation selects key 1 again.
  selectedWallPanel_ = 1;
}

void SettingsEditor::SelectWallPanel(int key) {
  if (key >= 1 && key <= kWallPanelKeys) selectedWallPanel_ = key;
}

// Index 0 means no VOD scene; negative values and values above kVodScenes store nothing.
void SettingsEditor::SetWallPanelVod(int index) {
  const auto change = Record(console_, "修改关联VOD场景");
  if (index < 0 || index > kVodScenes) return;
  console_.project.wallPanelToVodScene[Index(selectedWallPanel_)] = index;
}

// A mapping outside 1..kScenes, 0 included, shows "空".
Text SettingsEditor::VodLabel(int key) const {
  const int vod = VodIndex(key);
  if (vod < 1 || vod > kScenes) return u"空";
  return sceneCaptions_[Index(vod)];
}

// Scene n is at index n-1, and the two all-off and all-on entries follow, giving kPowerOnChoices
// entries in all, the range SetPowerOnScene accepts.
std::vector<Text> SettingsEditor::PowerOnChoices() const {
  std::vector<Text> choices;
  for (int n = 1; n <= kNamedScenes; ++n) choices.push_back(sceneCaptions_[Index(n)]);
  choices.push_back(u"全关");
  choices.push_back(u"全开");
  return choices;
}

// "无" is at index 0 and scene n at index n, matching the values SetWallPanelVod stores.
std::vector<Text> SettingsEditor::VodChoices() const {
  std::vector<Text> choices{u"无"};
  for (int n = 1; n <= kVodScenes; ++n) choices.push_back(sceneCaptions_[Index(n)]);
  return choices;
}

}  // namespace v860
