// Form全局设置: the global settings window, a view over SettingsEditor.
#pragma once

#include <QWidget>
#include <array>

#include "settings/settings_editor.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace v860 {

class MainWindow;
struct ConsoleApp;

class SettingsWindow : public QWidget {
  Q_OBJECT

 public:
  SettingsWindow(Console& console, MainWindow& mainWindow);

  SettingsEditor& model() { return model_; }

  // Open the window: normalise, show, fill every control from the project.
  void Open();
  // Fill every control again (after the project was replaced).
  void Refresh();
  // The reply handler of the infrared slot.
  void OnInfraredReply(const Reply& reply);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // First opening: lists, kept-on relays, set.ini switches, wall-panel mapping.
  void LoadOnce();
  void ShowClimaxSeconds();
  void ShowVoiceSeconds();
  void ShowExhaustPowerOn();
  void ShowFastBeat();
  // Selects wall-panel scene `key` and marks it with its VOD scene.
  void SelectWallPanel(int key);
  void FillLists();
  void ShowWallPanels();
  void ShowLevel(QLineEdit* box, int value);
  void ShowFlash();

  Console& console_;
  MainWindow& mainWindow_;
  SettingsEditor model_;
  // Set while the window refills its controls from the project: handlers store nothing.
  bool refreshing_ = false;

  QComboBox* micShakeTime_ = nullptr;
  QComboBox* micShakeMode_ = nullptr;
  QComboBox* powerOnScene_ = nullptr;
  QComboBox* voiceDuration_ = nullptr;
  QLabel* voiceSeconds_ = nullptr;
  QComboBox* climaxDuration_ = nullptr;
  QLabel* climaxSeconds_ = nullptr;
  QCheckBox* sceneIndependent_ = nullptr;
  std::array<QLineEdit*, kInfraredCodes + 1> infrared_{};
  QCheckBox* oldModel_ = nullptr;
  QGroupBox* exhaust1Frame_ = nullptr;
  QGroupBox* exhaust2Frame_ = nullptr;
  QComboBox* exhaust1Channel_ = nullptr;
  QComboBox* exhaust1PowerOn_ = nullptr;
  QComboBox* exhaust2Channel_ = nullptr;
  QComboBox* exhaust2PowerOn_ = nullptr;
  QCheckBox* clearRelays_ = nullptr;
  QCheckBox* fastBeat_ = nullptr;
  QLabel* enterLabel_ = nullptr;
  QLabel* exitLabel_ = nullptr;
  QLabel* fastBeatWarning_ = nullptr;
  QLineEdit* enterLevel_ = nullptr;
  QLineEdit* exitLevel_ = nullptr;
  QComboBox* airConSelection_ = nullptr;
  QComboBox* airCon860T_ = nullptr;
  QComboBox* valve860T_ = nullptr;
  QComboBox* exhaust860T_ = nullptr;
  QComboBox* smoke_ = nullptr;
  std::array<QCheckBox*, kKeptOnRelayBoxes + 1> keptOn_{};
  QComboBox* backup_ = nullptr;
  std::array<QPushButton*, kWallPanelKeys + 1> wallPanels_{};
  std::array<QLabel*, kWallPanelKeys + 1> vodLabels_{};
  QComboBox* vod_ = nullptr;
  int flashShown_ = 0;
};

// The global settings window installed at start-up.
SettingsWindow* FindSettingsWindow(ConsoleApp& app);

}  // namespace v860
