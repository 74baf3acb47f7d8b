// The scene editor's model: which programs, relays, dimmers, sources and sound rules each of
// the 50 scenes calls up, and what every control of the scene window does to the project.
// The window only displays this and forwards events.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "app/console.h"
#include "scenes/scene_remarks.h"

namespace v860 {

// Highest program number a scene can refer to.
inline constexpr int kScenePrograms = 151;
inline constexpr int kRelayCommandBytes = 18;
inline constexpr int kSceneRelays = 10;   // Check通道 1..10
inline constexpr int kDimmers = 2;        // Combo调光 1..2, levels 13 and 14
inline constexpr int kDimmerLevels = 10;  // 0..9
// The scene's relay level that holds dimmer d (1..2): levels 13 and 14.
constexpr int DimmerSlot(int dimmer) { return 12 + dimmer; }
inline constexpr int kMicEffects = 6;
inline constexpr int kAudioSources = 4;
inline constexpr int kVideoSources = 3;
inline constexpr int kStepModes = 3;

// One program category of the window: its frame, caption, program numbers and how many a
// scene may choose (1 = single choice).
struct ProgramCategory {
  const char* frame;
  const char* caption;
  int first, last;
  int limit;
  const char* hint;  // "（可选10个）" on the multi-choice frames, else empty
};

inline constexpr std::array<ProgramCategory, 14> kProgramCategories{{
    {"Frame无低音程序", "无低音程序", 1, 50, 10, "（可选10个）"},
    {"Frame低音程序", "低音程序", 51, 100, 10, "（可选10个）"},
    {"Frame摇麦", "摇麦触发程序", 101, 105, 1, ""},
    {"Frame喝彩", "喝彩程序", 106, 110, 1, ""},
    {"Frame倒彩", "倒彩程序", 111, 115, 1, ""},
    {"Frame快拍程序", "快拍程序", 116, 135, 4, "（可选4个）"},
    {"Frame烟机触发程序", "烟机程序", 136, 137, 1, ""},
    {"FrameDJ音频程序", "DJ音频", 138, 139, 1, ""},
    {"FrameVOD音频程序", "VOD音频", 140, 141, 1, ""},
    {"FrameBOX音频程序", "BOX音频", 142, 143, 1, ""},
    {"FrameLINE音频程序", "LINE音频", 144, 145, 1, ""},
    {"Frame画中画视频程序", "画中画视频", 146, 147, 1, ""},
    {"FrameBOX视频程序", "BOX视频", 148, 149, 1, ""},
    {"FrameVOD视频程序", "VOD视频", 150, 151, 1, ""},
}};
inline constexpr int kBassCategory = 1;
inline constexpr int kFastBeatCategory = 5;
// Categories whose programs make a scene button bold: no-bass .. fast-beat.
inline constexpr int kBoldCategories = 6;
inline constexpr char kSlowBeatCaption[] = "慢拍程序";

// Index into kProgramCategories of program p, or -1 outside 1..151.
int CategoryOf(int program);
// The scene's stored slots of a category: slots 1..limit, or the one field.
std::span<int> CategorySlots(Scene& scene, int category);
std::span<const int> CategorySlots(const Scene& scene, int category);

// The caption of a category's frame: the bass frame reads "慢拍程序" while fast beat is on.
std::string CategoryCaption(const GlobalSettings& settings, int category);
// What the program editor shows for program p: frame caption, " - ", button caption
// ("低音程序 - 5" for program 55); empty for a number no scene uses.
std::string ProgramDescription(const GlobalSettings& settings, int program);

// The voice-control durations the lists offer, tenths of a second.
inline constexpr std::array<int, 12> kDurationChoices{5, 10, 15, 20, 25, 30, 40, 50, 60, 70, 80, 90};
// Position of `tenths` in the list, -1 when the list does not offer it.
int DurationChoiceIndex(int tenths);
// The duration at list position `index`, nullopt outside the list.
std::optional<int> DurationAtChoice(int index);

// The relay command (code 65, 18 bytes) of a scene with the relays kept on while testing.
std::string RelayCommand(const Scene& scene, const KeptOnRelays& keptOn);

// A scene is shown bold when it has a no-bass, bass, mic-shake, cheering, booing or
// fast-beat program; audio, video and smoke programs alone do not count.
bool SceneHasPrograms(const Scene& scene);

class SceneEditor {
 public:
  explicit SceneEditor(Console& console);

  // First opening: the button captions from the remarks file.
  void Load();
  bool Loaded() const { return loaded_; }
  // The button captions from the remarks file; read again whenever the file changed.
  void ReadRemarks();
  const SceneCaptions& Captions() const { return captions_; }

  // Opening the window: current scene 0 becomes 1, the scene is rendered.
  void Enter();

  // ---- scenes
  int CurrentScene() const { return currentScene_; }
  // Makes the scene current and renders it (relay command queued).
  void SelectScene(int scene);
  // Showing the scene: stored numbers outside their category become 0, an unset
  // voice-control duration becomes 20, the relay command is queued.
  void Render();
  const Scene& scene() const { return console_.project.scenes[static_cast<std::size_t>(currentScene_)]; }
  bool SceneBold(int scene) const;

  // ---- programs
  bool ProgramSelected(int program) const;
  bool ProgramHasSteps(int program) const;
  // Click on a program button: select or deselect within the category's limit. False when
  // nothing changed (the limit message was shown, or the button has no program).
  bool ChooseProgram(int program);
  // The category frame's caption as shown now (the bass frame reads "慢拍程序" while
  // fast beat is on).
  std::string FrameCaption(int category) const;
  // "低音程序 - 5" for program 55.
  std::string ProgramDescription(int program) const;
  // Right click: the program editor shows program p, then the program demo owns the live
  // output (active editor code 10). False when p is no scene program or no editor exists.
  bool OpenProgram(int program);

  // ---- relays, dimmers, sources
  void SetDmxControl(bool on);
  void SetRelay(int relay, bool on);
  void SetDimmer(int dimmer, int level);
  // Level 0..9 of dimmer 1..2 in the current scene, as its list shows it.
  int DimmerLevel(int dimmer) const;
  // Radio groups of check boxes: ticking stores n, clearing the ticked box stores 0.
  void SetMicEffect(int n, bool ticked);
  void SetAudioSource(int n, bool ticked);
  void SetVideoSource(int n, bool ticked);
  void SetVoiceDuration(int tenths);
  // The duration list: the position of the stored duration (-1 when not listed), and a
  // choice from it (nothing stored for a position outside the list).
  int VoiceDurationChoice() const { return DurationChoiceIndex(scene().voiceControlDuration); }
  void ChooseVoiceDuration(int index);
  void SetHoldBass(bool on);
  void SetStepMode(int mode);
  // Queues the current scene's relay command, with the relays kept on while testing.
  void SendRelayCommand();

  // ---- what the room settings show here
  bool PerSceneDurationShown() const;
  bool FastBeatShown() const;

 private:
  Scene& EditedScene() { return console_.project.scenes[static_cast<std::size_t>(currentScene_)]; }
  void StoreRadio(int& field, int n, bool ticked, int count);

  Console& console_;
  bool loaded_ = false;
  int currentScene_ = 0;
  SceneCaptions captions_;
};

}  // namespace v860
