// The program editor's model: the one program being edited (written straight into the
// project), the editor's own state, every operation of its window, the program files and
// the program demo it drives. The window only displays this and forwards events.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "fixtures/fixture_editor.h"
#include "programs/program_demo.h"
#include "programs/song_beats.h"

namespace v860 {

inline constexpr int kMaxEditorSteps = 250;
inline constexpr int kShownRunTime = 30;  // an unset run time is shown (and stored) as 3.0 s
inline constexpr int kMaxRunTime = 250;
inline constexpr int kMaxBackCount = 10;
inline constexpr int kMaxPasteCount = 50;
inline constexpr int kBassStepPrograms = 50;  // programs 1..50 have the bass-step box
inline constexpr char kDemoSettingKey[] = "程序演示";
inline constexpr char kBassSimulationKey[] = "模拟低音";
inline constexpr char kTooManyMaterials[] = "选择超过5个";
inline constexpr char kDeleteProgramQuestion[] = "要删除程序吗？";
inline constexpr char kRunTimeToAllQuestion[] = "是否把该时间覆盖到所有步？";
inline constexpr char kRunTimeToAllRefused[] = "时间只能是0到250的整数，没有覆盖到所有步。";
inline constexpr Rgb kStepMaterialsColour{0, 255, 255};
inline constexpr Rgb kGlobalMaterialsColour{255, 255, 0};

// "已经达到250步最大值"
std::string StepLimitMessage();
// "共", the step count, "步".
std::string StepCountText(int steps);
// "第\r\n<target>\r\n步", or empty when there is no back jump.
std::string BackJumpText(int step, int backCount, int repeatCount);
// One row of a material list: "03 - name", or "03 - < name >" when the material has steps.
Text ProgramMaterialLine(int material, const Material& record);
// What a key does in the run-time box, by the character it types (13 for Enter, 8 for
// Backspace, 0 for keys that type none): Enter ends the entry, "a"/"A" copies the box to
// every step, digits and keys that type nothing (arrows, Tab) act as usual, every other
// character (Backspace included) is dropped.
enum class RunTimeKey { kPass, kDrop, kFinishEntry, kToAllSteps };
RunTimeKey RunTimeKeyAction(char32_t typed);

// What the drop-downs offer. A stored value outside them is shown, not offered.
const std::vector<int>& RunTimeChoices();     // 1..250
const std::vector<int>& PasteCountChoices();  // 1..50
const std::vector<int>& BackCountChoices();   // 0..10
const std::vector<int>& RepeatCountChoices(); // 0..20, then 30..90 by tens

// What a fixture button and its two counters show. A colour of nullopt is the button face.
struct ProgramFixtureButton {
  bool shown = false;
  Text caption;
  bool bold = false;
  int stepMaterials = 0, globalMaterials = 0;
  std::optional<Rgb> stepColour, globalColour, fixtureColour;
};

class ProgramEditor {
 public:
  explicit ProgramEditor(Console& console);
  ~ProgramEditor();
  ProgramEditor(const ProgramEditor&) = delete;
  ProgramEditor& operator=(const ProgramEditor&) = delete;

  // The window's load, at the first opening: "程序演示" (written as 1 unless it reads 0 or
  // 1) and "模拟低音". Not at start-up, so set.ini is left alone until the editor is used.
  void Load();
  bool Loaded() const { return loaded_; }
  bool DemoEnabled() const { return demoEnabled_; }
  void SetDemoEnabled(bool on) { demoEnabled_ = on; }
  bool BassSimulation() const { return bassSimulation_; }
  // The check box: held in memory and stored under "模拟低音". Ticking it pauses the song.
  void SetBassSimulation(bool on);

  // What the scene editor does on a right click: description and current program, entering,
  // then the active editor code 10. False for a program number outside 0..200.
  bool Open(int program, Text description);
  // Entering: demo reset, step 1, a fixture that exists, an empty program's slots cleared.
  void Enter();
  // The scene editor's text for the next opening (category, " - ", the button's caption).
  void SetDescription(Text description) { description_ = std::move(description); }
  // After a load or upload replaced the project: the current step stays inside the program.
  void ProjectReplaced();

  // ---- what the window shows
  int CurrentProgram() const { return program_; }
  int CurrentStep() const { return step_; }
  int CurrentFixture() const { return fixture_; }
  int LastRunTime() const { return lastRunTime_; }
  int CopySource() const { return copySource_; }
  int PasteCount() const { return pasteCount_; }
  const Text& Description() const { return description_; }
  const Program& program() const;
  int StepCount() const { return program().stepCount; }
  bool BassStepShown() const { return program_ >= 1 && program_ <= kBassStepPrograms; }
  std::string StepBoxText() const;  // "0" for an empty program
  int RunTime() const;              // of the current step; an unset one reads 30
  int BackCount() const;
  int RepeatCount() const;
  std::string BackJumpLabel() const { return BackJumpText(step_, BackCount(), RepeatCount()); }
  std::vector<Text> MaterialLines() const;  // 40 rows of the current fixture's library
  // Rows (0-based) the lists select: the stored slots 1..5 of the current fixture.
  std::vector<int> SelectedRows(bool global) const;
  ProgramFixtureButton FixtureButton(int fixture) const;

  // Showing a step stores 30 for an unset run time; every operation below that ends by
  // showing the step does this itself.
  void PrepareShow();

  // ---- navigation (each sends a demo beat)
  void PreviousStep();
  void NextStep();
  void GoToStep(int step);

  // ---- steps
  // 加一步 / 复制到下一步; false (and told) at 250 steps.
  bool AddStep(bool copy);
  void ClearStep();
  void DeleteStep();
  // Asks first; true when the program was emptied.
  bool DeleteProgram();
  // An empty program's slots 1..5 (global, and steps 1..100) become 0.
  void ClearEmptyProgram();
  void Copy() { copySource_ = step_; }
  // Pastes `count` steps from the copy source at the current step. Returns the count to
  // write back into the box, or nothing when the paste did not act (or was refused).
  std::optional<int> Paste(int count);

  // ---- run time, back jump, bass step
  void ChooseRunTime(int tenths);
  // Typed text: stored only when it reads 0..250.
  bool TypeRunTime(std::string_view text);
  // A run time typed key by key (the box took the focus .. Enter or the focus left): its
  // entries are one undo step; a final text that is refused stores the run time from before
  // the entry again and returns false.
  void BeginRunTimeEntry();
  bool FinishRunTimeEntry(std::string_view text);
  // "a"/"A": asks, then stores the box's number in every step; false when not done.
  bool RunTimeToAllSteps(std::string_view boxText);
  void SetBackCount(int count);
  void SetRepeatCount(int count);
  // A choice from BackCountChoices / RepeatCountChoices by its position; nothing is stored
  // for a position outside the list.
  void ChooseBackCount(int index);
  void ChooseRepeatCount(int index);
  void SetBassStep(bool on);

  // ---- materials and fixtures
  // A click in a list with its selected rows; more than five are refused (told) and the
  // stored slots stay. Sends a demo beat either way.
  bool SelectMaterials(bool global, const std::vector<int>& rows);
  void SelectFixture(int fixture);

  // ---- blink: the colour of the step-count label, nullopt for the button face
  std::optional<Rgb> Blink();

  // ---- program files
  bool SaveFile();
  // Replaces the program by a file's; step 1 current (0 for an empty program), a beat.
  bool LoadFile();

  // ---- demo
  ProgramDemo& demo() { return demo_; }
  // A demo frame when the demo is on and the program editor is the active editor.
  bool DemoTick();
  // The same with a beat; then the back-jump label is redrawn.
  bool DemoBeat();
  // One run of the bass simulation: a beat when the box is ticked.
  bool BassTick();
  // Whether the scheduler's work has something to do: the demo sends, the empty program's
  // label blinks (or must go back to the button face), the bass beat falls.
  bool DemoRunning() const;
  bool BlinkDue() const;
  bool BassDue() const;

  // ---- a song driving the demo: each of its beats is a demo beat at the song's position
  // A new song (its name as shown), stopped at its start.
  void LoadSong(SongBeats beats, Text name);
  const SongClock& song() const { return song_; }
  const Text& SongName() const { return songName_; }
  std::int64_t SongPosition() const { return song_.Position(console_.clock.NowMs()); }
  // Playing unticks the bass simulation (stored); the two exclude each other.
  void PlaySong();
  void PauseSong();
  // The position an audible player reports: the beats follow it.
  void FollowSong(std::int64_t positionMs);
  // One run of the song's work: a demo beat for each beat the position reached. The song
  // pauses when the editor is left and stops at its end. True when it played a beat.
  bool SongTick();
  // When the song's work next has something to do (a beat, the end), as a scheduler due.
  std::int64_t SongDue() const;

  // What the window redraws when the model changes on its own (scheduler work).
  struct View {
    std::function<void()> backJump;                 // after every beat
    std::function<void(std::optional<Rgb>)> blink;  // the step-count label's colour
    std::function<void()> song;                     // the song paused or ended on its own
  } view;

 private:
  Program& Edited();
  void CopyStep(int to, int from);
  void ClearStepAt(int step);
  bool SendFrame(bool beat);
  bool Shown() const;

  Console& console_;
  ProgramDemo demo_;
  int program_ = 1;
  int step_ = 1;
  int fixture_ = 0;
  int lastRunTime_ = 0;
  // The run time stored when the typed entry began (nothing while none runs), its step.
  std::optional<int> entryRunTime_;
  int entryStep_ = 0;
  int entryLastRunTime_ = 0;
  int copySource_ = 0;
  int pasteCount_ = 0;
  int blinkPhase_ = 0;
  Text description_;
  bool demoEnabled_ = true;
  bool bassSimulation_ = false;
  bool loaded_ = false;
  SongClock song_;
  Text songName_;
  // The scheduler's work stops when the editor is gone.
  std::shared_ptr<ProgramEditor*> alive_;
};

}  // namespace v860
