/*
 * Builds the scene editing window once and keeps it in step with SceneEditor, its model.
 * BuildControls creates every control and wires each one to a lambda that forwards the user's
 * change to the model, unless refreshing_ is set. The Show methods refill the controls from the
 * model's current scene while a RefreshGuard holds refreshing_, so handlers that run during a
 * refill store nothing. Open loads the model on first use, places the window in the main window
 * and enters the scene. Program and scene buttons cache their last look, so a redraw only restyles
 * buttons whose state changed, and eventFilter catches right presses on program buttons through
 * each button's "program" property.
 */
#include "scenes/ui/scene_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/numbers.h"
#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "app/ui/window_helpers.h"

namespace v860 {

namespace {

using ui::Check;
using ui::ControlName;
using ui::PlainCaption;
using ui::Q;
using ui::RefreshGuard;
using ui::ShowChoice;

// These caption arrays index from 0 while the check boxes are numbered from 1, so box n shows
// caption n-1 (see the group lambda).
const char* const kMicCaptions[] = {"流行", "摇滚", "抒情", "专业", "音效5", "音效6"};
const char* const kAudioCaptions[] = {"DJ音频", "VOD音频", "BOX音频", "LINE音频"};
const char* const kVideoCaptions[] = {"画中画视频", "BOX视频", "VOD视频"};
// Position k is the step-mode value k stored in the scene, and ShowControls ticks the option whose
// k equals programStepMode.
const char* const kStepModeCaptions[] = {"从第一步开始", "从上次结束加一步开始", "步数完全对应"};
constexpr int kProgramButtonWidth = 38;
constexpr int kProgramButtonHeight = 30;

}  // namespace

// Only fonts and widgets are set up here. The model is not loaded until Open calls LoadOnce, so
// the scene buttons first show model_.Captions() as they stand before loading.
SceneWindow::SceneWindow(Console& console, MainWindow& mainWindow)
    : console_(console), mainWindow_(mainWindow), model_(console) {
  setObjectName(QStringLiteral("Form场景"));
  // Programs with steps stand out in large bold type.
  programFontNormal_.setPointSize(9);
  programFontLarge_.setPointSize(13);
  programFontLarge_.setBold(true);
  BuildControls();
}

// Builds one program category's frame: an optional hint label, then one button per program from
// cat.first to cat.last, `columns` to a row. Buttons are labelled within the category from 1 but
// stored and reported by their global program number p. Example: with first 21 and 5 columns,
// program 27 has k 6 and lands at row 1, column 1, labelled "7".
QGroupBox* SceneWindow::BuildCategory(int category, int columns) {
  const ProgramCategory& cat = kProgramCategories[static_cast<std::size_t>(category)];
  auto* frame = new QGroupBox(Q(cat.caption));
  frame->setObjectName(Q(cat.frame));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(4, 2, 4, 4);
  layout->setSpacing(2);
  // A category whose hint string is empty gets no hint label.
  if (*cat.hint) {
    auto* hint = new QLabel(Q(cat.hint), frame);
    hint->setObjectName(Q("Label") + Q(cat.frame).mid(5) + Q("提示"));
    layout->addWidget(hint);
  }
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  for (int p = cat.first; p <= cat.last; ++p) {
    const int k = p - cat.first;
    auto* b = new QPushButton(QString::number(k + 1), frame);
    b->setObjectName(ControlName("Command程序", p));
    b->setFixedSize(kProgramButtonWidth, kProgramButtonHeight);
    // eventFilter uses this property to tell which program a right press was on; watched objects
    // without it pass through.
    b->setProperty("program", p);
    b->installEventFilter(this);
    connect(b, &QPushButton::clicked, this, [this, p] { OnProgramClicked(p); });
    grid->addWidget(b, k / columns, k % columns);
    // programButtons_ is indexed by global program number with element 0 unused.
    // ShowProgramButtons dereferences every entry 1..kScenePrograms, so the categories together
    // must cover that whole range.
    programButtons_[static_cast<std::size_t>(p)] = b;
  }
  layout->addLayout(grid);
  layout->addStretch();
  // ShowFastBeat reaches the frames by category index through this array.
  frames_[static_cast<std::size_t>(category)] = frame;
  return frame;
}

void SceneWindow::BuildControls() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("scrollContent"));
  ui::ScrollPage(this, content)->setObjectName(QStringLiteral("scrollArea"));
  auto* columns = new QHBoxLayout(content);
  columns->setContentsMargins(6, 4, 6, 4);

  // Left: the scene buttons, then relays, dimmers and the sound rules.
  auto* left = new QVBoxLayout;
  auto* sceneFrame = new QGroupBox(Q("场景"), content);
  sceneFrame->setObjectName(Q("Frame场景"));
  auto* sceneGrid = new QGridLayout(sceneFrame);
  sceneGrid->setSpacing(2);
  sceneGrid->setContentsMargins(4, 2, 4, 4);
  const SceneCaptions& captions = model_.Captions();
  // Scene buttons fill columns of ten, top to bottom: scene n sits at row (n-1)%10, column
  // (n-1)/10, so scene 23 is at row 2, column 2.
  for (int n = 1; n <= kScenes; ++n) {
    auto* b = new QPushButton(PlainCaption(captions[static_cast<std::size_t>(n)]), sceneFrame);
    b->setObjectName(ControlName("Command普通场景", n));
    b->setMinimumSize(74, 28);
    if (n == 45) b->setToolTip(Q(kNoMusicHint));
    connect(b, &QPushButton::clicked, this, [this, n] { SelectScene(n); });
    sceneGrid->addWidget(b, (n - 1) % 10, (n - 1) / 10);
    sceneButtons_[static_cast<std::size_t>(n)] = b;
  }
  left->addWidget(sceneFrame);

  auto* relayFrame = new QGroupBox(Q("继电器与调光"), content);
  relayFrame->setObjectName(Q("Frame继电器"));
  auto* relayGrid = new QGridLayout(relayFrame);
  relayGrid->setContentsMargins(4, 2, 4, 4);
  dmxControl_ = Check(relayFrame, Q("CheckDmx512控制"), Q("Dmx512控制"));
  relayGrid->addWidget(dmxControl_, 0, 0, 1, 6);
  relayLabel_ = new QLabel(Q("开关"), relayFrame);
  relayLabel_->setObjectName(Q("Label开关"));
  relayGrid->addWidget(relayLabel_, 1, 0, 2, 1);
  for (int i = 1; i <= kSceneRelays; ++i) {
    auto* c = Check(relayFrame, ControlName("Check通道", i), QString::number(i));
    // Relays go five to a row from row 1, column 1, beside the label that spans rows 1 and 2;
    // relay 7 lands at row 2, column 2.
    relayGrid->addWidget(c, 1 + (i - 1) / 5, 1 + (i - 1) % 5);
    connect(c, &QCheckBox::clicked, this, [this, i](bool on) {
      // Only the model is updated here, because the tick already shows the new state.
      if (!refreshing_) model_.SetRelay(i, on);
    });
    relays_[static_cast<std::size_t>(i)] = c;
  }
  dimmerLabel_ = new QLabel(Q("调光"), relayFrame);
  dimmerLabel_->setObjectName(Q("Label调光"));
  relayGrid->addWidget(dimmerLabel_, 3, 0);
  for (int d = 1; d <= kDimmers; ++d) {
    auto* box = new QComboBox(relayFrame);
    box->setObjectName(ControlName("Combo调光", d));
    // The items are the levels 0..kDimmerLevels-1, so an item's index equals its level, which is
    // what activated hands to SetDimmer.
    for (int level = 0; level < kDimmerLevels; ++level) box->addItem(QString::number(level));
    // Each dimmer takes two grid columns on row 3, starting at column 1+(d-1)*2.
    relayGrid->addWidget(box, 3, 1 + (d - 1) * 2, 1, 2);
    connect(box, &QComboBox::activated, this, [this, d](int level) {
      if (!refreshing_) model_.SetDimmer(d, level);
    });
    dimmers_[static_cast<std::size_t>(d)] = box;
  }
  // Unlike the relay boxes, toggling DMX redraws everything, because it hides or shows the relay
  // and dimmer rows.
  connect(dmxControl_, &QCheckBox::clicked, this, [this](bool on) {
    if (refreshing_) return;
    model_.SetDmxControl(on);  // renders the scene
    Redraw();
  });
  left->addWidget(relayFrame);

  auto* soundFrame = new QGroupBox(Q("声控与程序步"), content);
  soundFrame->setObjectName(Q("Frame声控"));
  auto* soundGrid = new QGridLayout(soundFrame);
  soundGrid->setContentsMargins(4, 2, 4, 4);
  voiceCaption_ = new QLabel(Q("声控持续时间"), soundFrame);
  voiceCaption_->setObjectName(Q("Label低音程序鼓点检测时间"));
  voiceDuration_ = new QComboBox(soundFrame);
  voiceDuration_->setObjectName(Q("Combo声控持续时间"));
  // The items are durations in tenths of a second, and the model maps the chosen index back to a
  // duration.
  for (int tenths : kDurationChoices) voiceDuration_->addItem(QString::number(tenths));
  voiceSeconds_ = new QLabel(soundFrame);
  voiceSeconds_->setObjectName(Q("Label声控持续时间"));
  voiceSeconds_->setMinimumWidth(50);
  soundGrid->addWidget(voiceCaption_, 0, 0);
  soundGrid->addWidget(voiceDuration_, 0, 1);
  soundGrid->addWidget(voiceSeconds_, 0, 2);
  connect(voiceDuration_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_) return;
    model_.ChooseVoiceDuration(index);
    // Only the seconds label is refreshed after a choice, because the combo already shows the
    // choice.
    ShowDurationLabel();
  });
  holdBass_ = Check(soundFrame, Q("Check低音程序时间到达前保持"), Q("低音程序时间到达前保持"));
  soundGrid->addWidget(holdBass_, 1, 0, 1, 3);
  connect(holdBass_, &QCheckBox::clicked, this, [this](bool on) {
    if (!refreshing_) model_.SetHoldBass(on);
  });
  auto* stepFrame = new QGroupBox(Q("程序步操作方式"), soundFrame);
  stepFrame->setObjectName(Q("Frame程序步操作方式"));
  auto* stepLayout = new QVBoxLayout(stepFrame);
  stepLayout->setContentsMargins(4, 2, 4, 2);
  stepLayout->setSpacing(0);
  for (int k = 0; k < kStepModes; ++k) {
    auto* option = new QRadioButton(Q(kStepModeCaptions[k]), stepFrame);
    option->setObjectName(ControlName("Option程序步操作方式", k));
    stepLayout->addWidget(option);
    connect(option, &QRadioButton::clicked, this, [this, k] {
      if (!refreshing_) model_.SetStepMode(k);
    });
    stepModes_[static_cast<std::size_t>(k)] = option;
  }
  soundGrid->addWidget(stepFrame, 2, 0, 1, 3);
  left->addWidget(soundFrame);
  left->addStretch();
  columns->addLayout(left);

  // Middle: the multi-choice categories.
  auto* middle = new QVBoxLayout;
  // Categories 0, 1 and the fast-beat one go in the middle, ten buttons to a row; every other
  // category goes on the right.
  for (int c : {0, 1, kFastBeatCategory}) middle->addWidget(BuildCategory(c, 10));
  middle->addStretch();
  columns->addLayout(middle);

  // Right: the single-choice categories, then MIC effect, audio and video source.
  auto* right = new QVBoxLayout;
  auto* singles = new QGridLayout;
  singles->setSpacing(4);
  int cell = 0;
  // The remaining categories from 2 on, except fast beat, fill a two-column grid. cell counts only
  // the frames placed, so skipping one leaves no gap.
  for (int c = 2; c < static_cast<int>(kProgramCategories.size()); ++c) {
    if (c == kFastBeatCategory) continue;
    singles->addWidget(BuildCategory(c, 5), cell / 2, cell % 2);
    ++cell;
  }
  right->addLayout(singles);

  // Builds a frame of numbered check boxes, three to a row, that together act as one choice.
  // Clicking box n calls `store` on the model with n and the tick. ShowControls then reticks every
  // box from the model, so the boxes show whatever value the model kept. `boxes` is indexed from
  // 1.
  const auto group = [&](const char* name, const char* caption, const char* base, const char* const* texts, int count,
                         auto& boxes, void (SceneEditor::*store)(int, bool)) {
    auto* frame = new QGroupBox(Q(caption), content);
    frame->setObjectName(Q(name));
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(4, 2, 4, 4);
    for (int n = 1; n <= count; ++n) {
      auto* box = Check(frame, Q(base) + QString::number(n), Q(texts[n - 1]));
      grid->addWidget(box, (n - 1) / 3, (n - 1) % 3);
      connect(box, &QCheckBox::clicked, this, [this, n, store](bool on) {
        if (refreshing_) return;
        (model_.*store)(n, on);
        // This full refill is what unticks the other boxes of the group, since a click only
        // changes the clicked box's own tick.
        ShowControls();
      });
      boxes[static_cast<std::size_t>(n)] = box;
    }
    right->addWidget(frame);
  };
  group("FrameMIC", "MIC音效", "Mic", kMicCaptions, kMicEffects, mic_, &SceneEditor::SetMicEffect);
  group("Frame音频", "音频选择", "music", kAudioCaptions, kAudioSources, music_, &SceneEditor::SetAudioSource);
  group("Frame视频", "视频选择", "video", kVideoCaptions, kVideoSources, video_, &SceneEditor::SetVideoSource);
  right->addStretch();
  columns->addLayout(right);
  columns->addStretch();
}

void SceneWindow::LoadOnce() {
  model_.Load();
  ShowSceneCaptions();
}

void SceneWindow::ShowSceneCaptions() {
  const SceneCaptions& captions = model_.Captions();
  for (int n = 1; n <= kScenes; ++n) {
    const QString text = PlainCaption(captions[static_cast<std::size_t>(n)]);
    // The text is set only when it differs, so unchanged buttons are left untouched.
    if (sceneButtons_[static_cast<std::size_t>(n)]->text() != text)
      sceneButtons_[static_cast<std::size_t>(n)]->setText(text);
  }
}

// This is also reached through the console's onRoomSettingsChanged list, whether or not the window
// is visible.
void SceneWindow::RoomSettingsChanged() {
  // Before the first opening the captions are read when the window is shown.
  if (model_.Loaded()) {
    model_.ReadRemarks();
    ShowSceneCaptions();
  }
  // The visibility updates run even before the first load.
  ShowPerSceneDuration();
  ShowFastBeat();
}

void SceneWindow::Open() {
  // Loading happens once in the window's life; later openings only show the window and enter the
  // scene again.
  if (!model_.Loaded()) LoadOnce();
  mainWindow_.ShowInMainWindow(this);
  ShowEntered();
}

void SceneWindow::ShowEntered() {
  // One guard covers model_.Enter and every refill that follows it.
  RefreshGuard guard(refreshing_);
  model_.Enter();
  Redraw();
  ShowPerSceneDuration();
  ShowFastBeat();
}

// Unlike ShowEntered, this does not call model_.Enter, so the replaced project is displayed
// exactly as it was read.
void SceneWindow::ShowReplaced() {
  RefreshGuard guard(refreshing_);
  Redraw();
  ShowPerSceneDuration();
  ShowFastBeat();
}

void SceneWindow::Redraw() {
  RefreshGuard guard(refreshing_);
  ShowProgramButtons();
  ShowSceneButtons();
  ShowControls();
}

// A full redraw is needed because the current scene decides the highlighted scene button, the
// program buttons and every control.
void SceneWindow::SelectScene(int scene) {
  model_.SelectScene(scene);
  Redraw();
}

// Only the program and scene buttons are restyled; the scene's other controls are left as they are
// after a program choice.
void SceneWindow::OnProgramClicked(int program) {
  model_.ChooseProgram(program);
  RefreshGuard guard(refreshing_);
  ShowProgramButtons();
  ShowSceneButtons();
}

void SceneWindow::OnProgramRightPressed(int program) { model_.OpenProgram(program); }

// A button is restyled only when its cached Look is unknown or differs. Because known starts
// false, the first pass restyles every button.
void SceneWindow::ShowProgramButtons() {
  for (int p = 1; p <= kScenePrograms; ++p) {
    QPushButton* b = programButtons_[static_cast<std::size_t>(p)];
    Look& look = programLooks_[static_cast<std::size_t>(p)];
    const bool selected = model_.ProgramSelected(p);
    const bool bold = model_.ProgramHasSteps(p);
    // An empty style sheet clears the selected background colour.
    if (!look.known || look.selected != selected)
      b->setStyleSheet(selected ? ui::BackgroundStyle(ui::kSelectedColour) : QString());
    if (!look.known || look.bold != bold) b->setFont(bold ? programFontLarge_ : programFontNormal_);
    look = {selected, bold, true};
  }
}

// Scene buttons keep their own font and only toggle bold, whereas program buttons swap between the
// two prepared fonts.
void SceneWindow::ShowSceneButtons() {
  for (int n = 1; n <= kScenes; ++n) {
    QPushButton* b = sceneButtons_[static_cast<std::size_t>(n)];
    Look& look = sceneLooks_[static_cast<std::size_t>(n)];
    const bool selected = n == model_.CurrentScene();
    const bool bold = model_.SceneBold(n);
    if (!look.known || look.selected != selected)
      b->setStyleSheet(selected ? ui::BackgroundStyle(ui::kSelectedColour) : QString());
    if (!look.known || look.bold != bold) {
      QFont f = b->font();
      f.setBold(bold);
      b->setFont(f);
    }
    look = {selected, bold, true};
  }
}

// The mic, audio and video boxes tick only the box whose number equals the stored value, so 0 or
// an out-of-range value shows none ticked.
void SceneWindow::ShowControls() {
  RefreshGuard guard(refreshing_);
  const Scene& s = model_.scene();
  // Any nonzero dmxControl counts as on.
  const bool dmx = s.dmxControl != 0;
  dmxControl_->setChecked(dmx);
  relayLabel_->setVisible(!dmx);
  dimmerLabel_->setVisible(!dmx);
  for (int i = 1; i <= kSceneRelays; ++i) {
    relays_[static_cast<std::size_t>(i)]->setVisible(!dmx);
    relays_[static_cast<std::size_t>(i)]->setChecked(s.relayLevels[static_cast<std::size_t>(i)] != 0);
  }
  for (int d = 1; d <= kDimmers; ++d) {
    QComboBox* box = dimmers_[static_cast<std::size_t>(d)];
    box->setVisible(!dmx);
    const int level = model_.DimmerLevel(d);
    ShowChoice(box, level, QString::number(level));
  }
  for (int n = 1; n <= kMicEffects; ++n) mic_[static_cast<std::size_t>(n)]->setChecked(s.micEffect == n);
  for (int n = 1; n <= kAudioSources; ++n) music_[static_cast<std::size_t>(n)]->setChecked(s.audioSource == n);
  for (int n = 1; n <= kVideoSources; ++n) video_[static_cast<std::size_t>(n)]->setChecked(s.videoSource == n);
  ShowChoice(voiceDuration_, model_.VoiceDurationChoice(), QString::number(s.voiceControlDuration));
  ShowDurationLabel();
  holdBass_->setChecked(s.holdBassProgram != 0);
  // Radio buttons of one parent exclude each other: a mode outside 0..2 shows none ticked.
  for (QRadioButton* option : stepModes_) option->setAutoExclusive(false);
  for (int k = 0; k < kStepModes; ++k) stepModes_[static_cast<std::size_t>(k)]->setChecked(s.programStepMode == k);
  // Exclusivity is restored afterwards, so the user's own clicks still untick the other options.
  for (QRadioButton* option : stepModes_) option->setAutoExclusive(true);
}

void SceneWindow::ShowDurationLabel() { voiceSeconds_->setText(Q(TenthsSeconds(model_.scene().voiceControlDuration))); }

// The caption, combo and seconds label are shown only when the model says per-scene durations
// apply, and the label text is refreshed only while they are shown.
void SceneWindow::ShowPerSceneDuration() {
  const bool shown = model_.PerSceneDurationShown();
  voiceDuration_->setVisible(shown);
  voiceCaption_->setVisible(shown);
  voiceSeconds_->setVisible(shown);
  if (shown) ShowDurationLabel();
}

void SceneWindow::ShowFastBeat() {
  frames_[static_cast<std::size_t>(kFastBeatCategory)]->setVisible(model_.FastBeatShown());
  frames_[static_cast<std::size_t>(kBassCategory)]->setTitle(Q(model_.FrameCaption(kBassCategory)));
}

// A right press on any watched object that carries a "program" property opens that program and is
// consumed, so the button never sees it. Everything else goes to QWidget's default handling.
bool SceneWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    const QVariant program = watched->property("program");
    if (program.isValid()) {
      OnProgramRightPressed(program.toInt());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Finds the window that CreateScenes placed among app.owned.
SceneWindow* FindSceneWindow(ConsoleApp& app) { return FindOwned<SceneWindow>(app); }

}  // namespace v860
