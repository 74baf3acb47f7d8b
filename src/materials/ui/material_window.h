// Form素材: the material editor window, a view over MaterialEditor and, for its live side
// (faders, wheel, XY pad, colour picker, demo, relay and learning; material_window_live.cpp),
// MaterialLiveSide. Handlers reduce an event to a model operation and redraw what changed.
#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "materials/live_side.h"
#include "materials/material_editor.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace v860 {

class MainWindow;
struct ConsoleApp;
class Fader;
class XyPad;
class ColourPickerWindow;
class LiveOutputOwner;

class MaterialWindow : public QWidget {
  Q_OBJECT

 public:
  MaterialWindow(Console& console, MainWindow& mainWindow);

  MaterialEditor& model() { return model_; }
  MaterialLiveSide& liveSide() { return liveSide_; }

  // Window creation: settings read, quick-remark captions.
  void LoadOnce();
  // Enter the editor on the edited fixture and material.
  void Open();
  // Show the edited material as it is stored, on `step` and `unit` (after an undo or redo):
  // unlike entering, nothing in it is normalised.
  void ShowRestored(int step, int unit);
  // Redraw the edited step for unit u (model redraw, then the rows).
  void ShowUnit(int unit);
  // The 200 ms tier: the empty-material blink.
  void BlinkEmptyMaterial();
  void ShowChannelSelection();
  // Read a material file into the edited material (legacy mode off) and show the editor.
  bool LoadMaterialFile(const std::filesystem::path& file);
  // The project was replaced: the shown editor redraws from it.
  void ProjectReplaced();
  // Back to the fixture window (openFixtureWindow).
  void OnBackClicked();

  // The room beside each channel row where a fader goes.
  QWidget* FaderSlot(int channel) const { return faderSlots_[static_cast<std::size_t>(channel)]; }

  // 快速调用素材 / 老素材: opens the quick-call window (legacy 20-channel mode as given).
  std::function<void(bool legacy20)> openQuickCall;
  // 返回: shows the fixture window.
  std::function<void()> openFixtureWindow;

  // ---- the live side
  // The console's live output, demo window and relay (null in a window made alone).
  void AttachLive(LiveOutputOwner* host);
  Fader* FaderAt(int channel) const { return faders_[static_cast<std::size_t>(channel)]; }
  XyPad* xyPad() const { return xyPad_; }
  // The colour picker, once 色盘 opened it.
  ColourPickerWindow* ColourPicker() const { return picker_; }
  // 播放: the demo of the edited material; its 停止 comes back through ReturnFromDemo.
  void OnPlayClicked();
  void ReturnFromDemo();
  // Find the X and Y channels and redraw the pad.
  void ShowXyPad();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // Entering and showing again: the window shown, `enter` run on the model, then every row.
  void ShowEditor(const std::function<void()>& enter);
  QWidget* BuildTop();
  QWidget* BuildRows();
  QWidget* BuildSide();
  void BuildRemarkPanel();
  void ShowRows();
  void ShowStep();
  void ShowTime();
  void ShowModes();
  void ShowUnits();
  // The end of a typed entry (Enter, the focus left): a refused one shows the value from
  // before it, stored again, and the box stays marked.
  void FinishValueEntry(int channel);
  void FinishTimeEntry();
  // The time box after a whole time went in (a key, the wheel): the number shown, marked
  // when refused, the step redrawn when taken.
  void TimeEntered(int tenths, bool taken);
  void ShowRemarkPanel(bool shown);
  void RemarkFocused(int channel);
  // The box rules of the model for a key in value box c / the time box; true when swallowed.
  bool ValueKey(int channel, char32_t typed);
  bool TimeKey(char32_t typed);
  // "," and "." anywhere in the window but the free-text boxes: previous and next step.
  bool NavigationKey(QObject* watched, char32_t typed);

  Console& console_;
  MainWindow& mainWindow_;
  MaterialEditor model_;
  MaterialLiveSide liveSide_{model_};
  bool loaded_ = false;
  // Set while the window fills its controls from the model: handlers store nothing.
  bool refreshing_ = false;
  // Set while the step drop-down is used, so a redraw does not refill it.
  bool stepListGuard_ = false;

  QLabel* fixtureLabel_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLabel* stepCountLabel_ = nullptr;
  QComboBox* stepList_ = nullptr;
  QComboBox* pasteCount_ = nullptr;
  QScrollBar* timeScroll_ = nullptr;
  QLineEdit* timeBox_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QCheckBox* separator_ = nullptr;
  QButtonGroup* triggerGroup_ = nullptr;
  QButtonGroup* callGroup_ = nullptr;
  std::array<QRadioButton*, kModeOptions> triggers_{};
  std::array<QRadioButton*, kModeOptions> calls_{};

  std::array<QWidget*, kChannels + 1> rowNumbers_{};
  std::array<QLineEdit*, kChannels + 1> values_{};
  std::array<QWidget*, kChannels + 1> faderSlots_{};
  std::array<QCheckBox*, kChannels + 1> fades_{};
  std::array<QLineEdit*, kChannels + 1> remarks_{};
  std::array<int, kChannels + 1> rowColour_{};  // 0 unknown, 1 selected, 2 not
  QListWidget* channelList_ = nullptr;
  std::array<QPushButton*, kUnits + 1> units_{};
  std::array<int, kUnits + 1> unitColour_{};
  QCheckBox* fullSync_ = nullptr;

  QGroupBox* remarkPanel_ = nullptr;
  QLineEdit* remarkEdit_ = nullptr;
  std::array<QPushButton*, kRemarkPresets + 1> presets_{};
  std::optional<Rgb> shownBlink_;

  // ---- the live side (material_window_live.cpp)
  QWidget* BuildLive();
  void BuildFaders();
  void ShowFader(int channel);
  // Value entry stored box c: its fader follows, and a live frame waiting for a slow line
  // takes the edit.
  void ValueStored(int channel);
  // Box c after a whole value went in (a key, the wheel, its fader): the number shown,
  // marked when refused, the fader, the pad and a waiting live frame following it.
  void ValueEntered(int channel, int value, bool taken);
  // A key put a whole value into box c: it replaces the typed entry.
  void ReplaceValue(int channel, int value);
  void RefreshLiveFrame();
  // Relay box, learning caption and the model's recording flag from the live output.
  void ShowLive();
  // After a redraw of the rows: the faders and the pad follow the boxes.
  void ShowLiveSide();
  // Boxes written by the pad or the picker: shown without a second value entry.
  void ShowWritten(const std::vector<std::pair<int, int>>& writes);
  // Wheel messages of the hooked boxes and the wheel target; true when swallowed.
  bool LiveEvent(QObject* watched, QEvent* event);
  void WheelTurned(bool up);
  void XyPadMoved(double x, double y);
  void XyPadDoubleClicked();
  // Box c changed: the pad follows when c is one of its channels.
  void XyValueChanged(int channel);
  void OpenColourPicker();
  void ColourPicked(Rgb colour);

  LiveOutputOwner* live_ = nullptr;
  std::array<Fader*, kChannels + 1> faders_{};
  XyPad* xyPad_ = nullptr;
  XyChannels xy_;
  // Set while the pad writes its two boxes, so they do not redraw the pad.
  bool xyWriting_ = false;
  QCheckBox* relayBox_ = nullptr;
  QPushButton* learnButton_ = nullptr;
  QPushButton* colourButton_ = nullptr;
  ColourPickerWindow* picker_ = nullptr;
};

}  // namespace v860
