// Form单个程序: the program editor window, a view over ProgramEditor. It holds no state of its
// own beyond what it shows; every handler calls the model and redraws.
#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/song_analysis.h"
#include "programs/program_editor.h"
#include "programs/ui/song_sound.h"

class QCheckBox;
class QKeyEvent;
class QGridLayout;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace v860 {

class MainWindow;
struct ConsoleApp;

class ProgramWindow : public QWidget {
  Q_OBJECT

 public:
  ProgramWindow(Console& console, MainWindow& mainWindow);
  ~ProgramWindow() override;

  // How a song is analysed, and whether on a worker thread (the default) or in place.
  using SongAnalyser = std::function<SongAnalysis(const std::filesystem::path&, SongMode, const SongProgress&,
                                                  const std::atomic<bool>*)>;
  void SetSongAnalysis(SongAnalyser analyser, bool inPlace);

  ProgramEditor& model() { return model_; }

  // What a right click on a program button does: show this window on program p, captioned
  // with its description.
  void Open(int program, const Text& description);
  // The current step after an operation: an unset run time is stored as shown, then drawn.
  void ShowCurrentStep(bool keepStepList);
  // The edited step as stored, with no normalisation.
  void ShowStep(bool keepStepList);
  // The redraw after a load or upload, when this window is shown.
  void ProjectReplaced();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // Entering the window: description, bass boxes, song, then the current fixture.
  void ShowEntered();
  void ShowFixtureButtons();
  void ShowMaterialLists();
  void ShowTime();
  void ShowBackJump();
  void OnFixtureClicked(int fixture);
  void OnPreviousClicked();
  // 歌曲…: choose a song and analyse it off the window thread.
  void OnSongClicked();
  // A key in the run-time box; true when it is taken here rather than typed.
  bool RunTimeKeyPressed(const QKeyEvent* key);
  void ListClicked(bool global);
  void SelectRows(QListWidget* list, const std::vector<int>& rows);
  // The end of a typed run time (Enter, the focus left): a refused one shows the run time
  // from before it, stored again, and the box stays marked.
  void FinishRunTimeEntry();
  void PaintBlink(std::optional<Rgb> colour);
  void BuildSongControls(QWidget* page, QGridLayout* grid, int& row);
  void StartAnalysis(const std::filesystem::path& file, SongMode mode);
  // The scheduler's look at a running analysis: progress, then its result.
  void PollAnalysis();
  void CancelAnalysis();
  // The transport and the bass box as the model has them; the sound follows.
  void ShowSong();
  void OpenSound();

  Console& console_;
  MainWindow& mainWindow_;
  ProgramEditor model_;
  // Set while the window refills its controls from the project: handlers store nothing.
  bool refreshing_ = false;

  QLabel* description_ = nullptr;
  std::array<QPushButton*, kFixtures + 1> fixtureButtons_{};
  std::array<QPushButton*, kFixtures + 1> stepCounters_{};
  std::array<QPushButton*, kFixtures + 1> globalCounters_{};
  QListWidget* stepList_ = nullptr;
  QListWidget* globalList_ = nullptr;
  QComboBox* stepBox_ = nullptr;
  QLabel* stepCount_ = nullptr;
  QComboBox* pasteCount_ = nullptr;
  QComboBox* runTime_ = nullptr;
  QLabel* runTimeLabel_ = nullptr;
  QComboBox* backCount_ = nullptr;
  QComboBox* repeatCount_ = nullptr;
  QLabel* backJump_ = nullptr;
  QCheckBox* bassStep_ = nullptr;
  QCheckBox* bassSimulation_ = nullptr;

  struct SongJob {
    std::atomic<int> percent{0};
    std::atomic<bool> cancel{false}, done{false};
    SongAnalysis result;  // written before done
    std::filesystem::path file;
    SongMode mode = SongMode::kBeats;
  };
  SongAnalyser analyser_;
  bool analyseInPlace_ = false;
  std::shared_ptr<SongJob> job_;
  std::thread worker_;
  std::filesystem::path songFile_;
  QPushButton* songButton_ = nullptr;
  QPushButton* playButton_ = nullptr;
  QPushButton* cancelAnalysis_ = nullptr;
  QLabel* songName_ = nullptr;
  QLabel* songPosition_ = nullptr;
  QLabel* songTempo_ = nullptr;
  QComboBox* songMode_ = nullptr;
  QProgressBar* songProgress_ = nullptr;
  QCheckBox* mute_ = nullptr;
  // The song heard while it plays; not open when muted or without a sound device.
  SongSound sound_;
  // The scheduler's work stops when the window is gone.
  std::shared_ptr<ProgramWindow*> alive_;
};

// The program window created at start-up.
ProgramWindow* FindProgramWindow(ConsoleApp& app);

}  // namespace v860
