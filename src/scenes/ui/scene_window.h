// Form场景: the scene window, a view over SceneEditor. Its controls are built once; choosing
// a scene only changes colours, fonts, ticks and visibility.
#pragma once

#include <QFont>
#include <QWidget>
#include <array>
#include <vector>

#include "scenes/scene_editor.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace v860 {

class MainWindow;
struct ConsoleApp;

class SceneWindow : public QWidget {
  Q_OBJECT

 public:
  SceneWindow(Console& console, MainWindow& mainWindow);

  SceneEditor& model() { return model_; }

  // The 场景 menu entry: show the window and the current scene.
  void Open();
  // The project was replaced: shown as it was read, nothing stored or sent.
  void ShowReplaced();
  // Makes `scene` current and shows it, as its button does.
  void SelectScene(int scene);
  // The room settings or the remarks file changed: captions read again, visibility redrawn.
  void RoomSettingsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // First opening: the remarks file names the scene buttons.
  void LoadOnce();
  // Entering: the scene rendered, the room settings' visibility applied.
  void ShowEntered();
  void OnProgramClicked(int program);
  // Right button down on a program button: the program editor opens on it.
  void OnProgramRightPressed(int program);
  void ShowPerSceneDuration();
  // The fast-beat frame and the bass frame's caption follow the room settings.
  void ShowFastBeat();
  QGroupBox* BuildCategory(int category, int columns);
  void Redraw();
  void ShowProgramButtons();
  void ShowSceneButtons();
  void ShowControls();
  void ShowDurationLabel();
  void ShowSceneCaptions();

  Console& console_;
  MainWindow& mainWindow_;
  SceneEditor model_;
  // Set while the window refills its controls from the project: handlers store nothing.
  bool refreshing_ = false;

  // What each button shows now, so a redraw touches only the buttons that change.
  struct Look {
    bool selected = false;
    bool bold = false;
    bool known = false;
  };
  QFont programFontNormal_;
  QFont programFontLarge_;
  std::array<QPushButton*, kScenePrograms + 1> programButtons_{};
  std::array<Look, kScenePrograms + 1> programLooks_{};
  std::array<QPushButton*, kScenes + 1> sceneButtons_{};
  std::array<Look, kScenes + 1> sceneLooks_{};
  std::array<QGroupBox*, kProgramCategories.size()> frames_{};

  QCheckBox* dmxControl_ = nullptr;
  QLabel* relayLabel_ = nullptr;
  QLabel* dimmerLabel_ = nullptr;
  std::array<QCheckBox*, kSceneRelays + 1> relays_{};
  std::array<QComboBox*, kDimmers + 1> dimmers_{};
  std::array<QCheckBox*, kMicEffects + 1> mic_{};
  std::array<QCheckBox*, kAudioSources + 1> music_{};
  std::array<QCheckBox*, kVideoSources + 1> video_{};
  QComboBox* voiceDuration_ = nullptr;
  QLabel* voiceCaption_ = nullptr;
  QLabel* voiceSeconds_ = nullptr;
  QCheckBox* holdBass_ = nullptr;
  std::array<QRadioButton*, kStepModes> stepModes_{};
};

// The scene window installed at start-up.
SceneWindow* FindSceneWindow(ConsoleApp& app);

}  // namespace v860
