// The global settings editor's model: the room-wide settings of the project, the relays kept
// on while testing and the backup interval (both in set.ini), infrared learning, the
// air-con test and the wall-panel to VOD scene mapping. The window only displays this and
// forwards events.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "scenes/scene_editor.h"
#include "scenes/scene_remarks.h"

namespace v860 {

inline constexpr int kWallPanelKeys = 13;
inline constexpr int kVodScenes = 30;  // Combo关联VOD场景: "无", then scene buttons 1..30
inline constexpr int kKeptOnRelayBoxes = 12;
inline constexpr int kMicShakeTimes = 251;                // "持续检测", "1秒" .. "250秒"
inline constexpr int kPowerOnChoices = kNamedScenes + 2;  // 40 scenes, "全关", "全开"
inline constexpr int kAirConChoices = 101;                // "0" .. "100"
inline constexpr int kSmokeChoices = 31;                  // "0" .. "30"
inline constexpr std::array<const char*, 7> kBackupChoices{"不自动备份", "30秒",   "1分钟", "2分钟",
                                                           "5分钟",      "10分钟", "30分钟"};
inline constexpr std::array<const char*, kInfraredCodes> kInfraredLabels{"音乐+", "音乐-", "麦克风+", "麦克风-", "升调",
                                                                         "原调",  "降调",  "流行",    "摇滚",    "抒情",
                                                                         "专业",  "音效5", "音效6",   "静音"};
// What each list offers, in the order its positions are stored.
inline constexpr std::array<const char*, 2> kMicShakeModeChoices{"叠加", "切换"};
inline constexpr std::array<const char*, 2> kExhaustFan1ChannelChoices{"做排风1", "做通道10"};
inline constexpr std::array<const char*, 2> kExhaustFan2ChannelChoices{"做通道9", "做排风2"};
inline constexpr std::array<const char*, 2> kExhaustPowerOnChoices{"开机关", "开机开"};
inline constexpr std::array<const char*, 2> kAirCon860TChoices{"空调功能关", "空调功能开"};
inline constexpr std::array<const char*, 3> kValve860TChoices{"阀门功能关", "三线二通阀", "三线三通阀"};
inline constexpr std::array<const char*, 2> kExhaust860TChoices{"排风功能关", "排风功能开"};
// "持续检测", then "1秒" .. "250秒".
std::vector<std::string> MicShakeTimeChoices();
inline constexpr char kExhaust1SettingKey[] = "排风1设置";
inline constexpr char kExhaust2SettingKey[] = "排风2设置";
inline constexpr char kClearRelaysSettingKey[] = "清除手动设置继电器";
// How long a learned code's box stays green.
inline constexpr std::int64_t kInfraredFlashMs = 300;

// The captions of the wall-panel keys, "[n]" + the name the remarks file gives key n; keys
// 1..4 are "动感", "柔和", "明亮", "抒情" while the file is missing or names fewer than four
// keys (as the first start writes it). Reads the file, writes nothing. Element 0 unused.
using WallPanelCaptions = std::array<Text, kWallPanelKeys + 1>;
WallPanelCaptions ReadWallPanelCaptions(const std::filesystem::path& remarksFile);

// The text a learning reply (code 60) gives: four code bytes, bit-reversed unless the old
// controller model is ticked, each as two hex digits and a space. A fifth byte, when sent,
// must be the sum of the four as received; nullopt when it is not, or fewer than four came.
std::optional<std::string> LearnedInfraredText(const Bytes& data, bool oldModel);
std::uint8_t ReverseBits(std::uint8_t byte);
// Characters the infrared boxes accept: hex digits, space, backspace (8), Enter (13),
// Ctrl+C (3) and Ctrl+V (22). Keys that type no character are not filtered.
bool InfraredKeyAllowed(char32_t typed);
// Where an infrared box's focus went when it lost it.
enum class InfraredFocusLoss {
  kWithinWindow,  // another control of the window took it
  kWindowLeft,    // another program or a popup took it: the box stays the window's focused one
};

class SettingsEditor {
 public:
  explicit SettingsEditor(Console& console);

  // First opening: scene captions, the kept-on relays, the three set.ini switches made to
  // exist, the wall-panel mapping view (and the remarks file on the first start, after
  // which the console is told the remarks changed).
  void Load();
  bool Loaded() const { return loaded_; }
  // Opening the window: active editor code 0 and the settings normalised.
  void Enter();

  const GlobalSettings& settings() const { return console_.project.settings; }
  const Project& project() const { return console_.project; }
  // The scene buttons' captions, remarks included, as the power-on and VOD lists show them.
  const SceneCaptions& SceneButtonCaptions() const { return sceneCaptions_; }
  // Combo开机场景: the captions of scenes 1..40, then "全关" and "全开".
  std::vector<Text> PowerOnChoices() const;

  // ---- list boxes (an index or a listed number; anything else is not stored)
  void SetMicShakeTime(int index);
  void SetMicShakeMode(int index);
  void SetPowerOnScene(int index);
  void SetVoiceDuration(int tenths);
  void SetClimaxDuration(int tenths);
  // The duration lists: the position of the stored duration (-1 when not listed), and a
  // choice from the list (nothing stored for a position outside it).
  int VoiceDurationChoice() const { return DurationChoiceIndex(settings().voiceDuration); }
  int ClimaxDurationChoice() const { return DurationChoiceIndex(settings().climaxDuration); }
  void ChooseVoiceDuration(int index);
  void ChooseClimaxDuration(int index);
  void SetExhaustFan1Channel(int index);
  void SetExhaustFan1PowerOn(int index);
  void SetExhaustFan2Channel(int index);
  void SetExhaustFan2PowerOn(int index);
  void SetAirConSelection(int value);
  void SetAirCon860T(int index);
  void SetValve860T(int index);
  void SetExhaust860T(int index);
  void SetSmokeMachine(int value);
  // Each power-on box only while its output works as an exhaust fan.
  bool ExhaustFan1PowerOnShown() const { return settings().exhaustFan1Channel == 0; }
  bool ExhaustFan2PowerOnShown() const { return settings().exhaustFan2Channel == 1; }

  // ---- check boxes (the two the scene editor shows tell the console they changed)
  void SetClearManualRelays(bool on);
  void SetSceneIndependentTime(bool on);
  // The global voice-control box is hidden while each scene has its own.
  bool GlobalVoiceDurationShown() const { return settings().sceneIndependentTime != 1; }
  void SetFastBeatEnabled(bool on);
  bool FastBeatShown() const { return settings().fastBeatEnabled == 1; }

  // ---- texts
  // False (nothing stored) unless a whole number 0..255.
  bool SetFastBeatEnterLevel(std::string_view text);
  bool SetFastBeatExitLevel(std::string_view text);
  void SetInfraredText(int entry, const std::string& text);

  // ---- set.ini
  bool KeptOnRelay(int relay) const;
  // Stores the flag (memory and set.ini) and sends the blank frame with the kept-on relays.
  void SetKeptOnRelay(int relay, bool on);
  // Index 0..6 of the backup interval as set.ini holds it.
  int BackupIndex() const;
  // Writes the index and restarts the backup with the new interval.
  void SetBackupIndex(int index);
  // "排风1设置", "排风2设置", "清除手动设置继电器": what the window shows ("0" hides it).
  bool ExhaustFan1SettingShown() const { return exhaust1Shown_; }
  bool ExhaustFan2SettingShown() const { return exhaust2Shown_; }
  bool ClearRelaysSettingShown() const { return clearRelaysShown_; }

  // ---- air-con test: code AC, the selection, then 45
  void AirConTest();

  // ---- infrared learning
  bool OldModel() const { return oldModel_; }
  void SetOldModel(bool on) { oldModel_ = on; }
  // The infrared box that has the focus, 1..14, or 0 when none has.
  void FocusInfrared(int entry);
  int FocusedInfrared() const { return focusedInfrared_; }
  // Box `entry` lost the focus. A code learned while another program has the focus still
  // goes to the box the window will give the focus back to.
  void InfraredFocusLost(int entry, InfraredFocusLoss where);
  // The reply handler: true when the focused box took a learned code.
  bool LearnInfrared(const Reply& reply);
  // The box shown green after learning, 0 when none.
  int FlashingEntry() const { return flashEntry_; }
  // Ends the flash once its time is over; true when it just ended.
  bool PollFlash();
  // When PollFlash next has something to do; kDueNever while nothing flashes.
  std::int64_t FlashDueMs() const { return flashEntry_ != 0 && flash_.Armed() ? flash_.ExpiresAtMs() : kDueNever; }

  // ---- wall-panel mapping
  // Scene captions from the remarks file, the wall-panel names from
  // it (written on the first start), wall-panel scene 1 selected.
  void InitialiseWallPanels();
  int SelectedWallPanel() const { return selectedWallPanel_; }
  void SelectWallPanel(int key);
  // Combo关联VOD场景: index 0 "无", 1..30 a VOD scene, for the selected wall-panel scene.
  void SetWallPanelVod(int index);
  // "[n]" + name.
  const Text& WallPanelCaption(int key) const { return wallPanelCaptions_[static_cast<std::size_t>(key)]; }
  // "空", or the caption of the VOD scene's button.
  Text VodLabel(int key) const;
  int VodIndex(int key) const { return console_.project.wallPanelToVodScene[static_cast<std::size_t>(key)]; }
  // "无" and the captions of scene buttons 1..30.
  std::vector<Text> VodChoices() const;

 private:
  GlobalSettings& edited() { return console_.project.settings; }
  bool SettingShown(const char* key);

  void ReadRemarks();

  Console& console_;
  SceneCaptions sceneCaptions_;
  bool loaded_ = false;
  bool exhaust1Shown_ = true, exhaust2Shown_ = true, clearRelaysShown_ = true;
  bool oldModel_ = false;
  int focusedInfrared_ = 0;
  int flashEntry_ = 0;
  Deadline flash_;
  int selectedWallPanel_ = 1;
  WallPanelCaptions wallPanelCaptions_{};
};

}  // namespace v860
