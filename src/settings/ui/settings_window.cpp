/*
 * Lays out the global settings form in three columns and keeps it in step with a SettingsEditor
 * model, which holds the values and decides which controls are shown. User actions flow one way:
 * most control signals call a model setter unless refreshing_ is set. Refresh, FillLists and the
 * Show helpers flow the other way, copying model state into the controls under RefreshGuard so
 * those programmatic changes are not written back. Open must come first, since it loads the model
 * and its lists once and calls Enter before Refresh. A scheduler callback and OnInfraredReply
 * drive the green highlight of a newly learned infrared code.
 */
#include "settings/ui/settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/numbers.h"
#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "app/ui/typed_key.h"
#include "app/ui/window_helpers.h"

namespace v860 {

namespace {

using ui::Check;
using ui::ControlName;
using ui::PlainCaption;
using ui::Q;
using ui::RefreshGuard;
using ui::ShowChoice;
using ui::TypedCharacter;

// Background of the infrared box whose code was just learned; ShowFlash sets it and clears it.
constexpr Rgb kLearnedColour{0, 192, 0};
// Text colour of the VOD label beside the selected wall-panel key.
constexpr Rgb kSelectedLabelColour{0, 0, 255};

// Builds a named combo from a fixed list of captions, so the index the model setters receive is
// the position in the array.
template <std::size_t N>
QComboBox* Combo(QWidget* parent, const char* name, const std::array<const char*, N>& items) {
  auto* box = new QComboBox(parent);
  box->setObjectName(Q(name));
  for (const char* item : items) box->addItem(Q(item));
  return box;
}

// Fills a combo with the numbers 0 to count-1, so the chosen index and the number shown agree;
// with count 4 the items are 0, 1, 2, 3, and a count of 0 leaves the combo empty.
QComboBox* NumberCombo(QWidget* parent, const char* name, int count) {
  auto* box = new QComboBox(parent);
  box->setObjectName(Q(name));
  QStringList items;
  for (int n = 0; n < count; ++n) items << QString::number(n);
  box->addItems(items);
  return box;
}

QGroupBox* Frame(QWidget* parent, const char* name, const char* caption) {
  auto* frame = new QGroupBox(Q(caption), parent);
  frame->setObjectName(Q(name));
  return frame;
}

QLabel* Label(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(Q(caption), parent);
  label->setObjectName(Q(name));
  return label;
}

}  // namespace

// model_ uses the same console as the window. BuildControls assigns every control pointer before
// the scheduler callbacks can reach ShowFlash.
SettingsWindow::SettingsWindow(Console& console, MainWindow& mainWindow)
    : console_(console), mainWindow_(mainWindow), model_(console) {
  setObjectName(QStringLiteral("Form全局设置"));
  BuildControls();
  // The green of a learned code goes after its time, without holding up the window.
  console_.scheduler.Add(
      Tier::k10ms,
      [w = QPointer<SettingsWindow>(this)] {
        // The QPointer checks let these callbacks outlive the window: after it is destroyed,
        // polling does nothing and the due time becomes kDueNever.
        if (w && w->model_.PollFlash()) w->ShowFlash();
      },
      [w = QPointer<SettingsWindow>(this)] { return w ? w->model_.FlashDueMs() : kDueNever; });
}

// Runs once, from the constructor. Refresh and the Show helpers use the member pointers assigned
// here without null checks, so each must be set before they run.
void SettingsWindow::BuildControls() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("scrollContent"));
  ui::ScrollPage(this, content)->setObjectName(QStringLiteral("scrollArea"));
  auto* columns = new QHBoxLayout(content);
  columns->setContentsMargins(6, 4, 6, 4);

  // ---- first column: sound-driven timings, power-on scene, fast beat, backup
  auto* first = new QVBoxLayout;
  // The time and mode combos start empty; FillLists supplies their items after the model loads.
  auto* micFrame = Frame(content, "Frame摇麦设置", "摇麦设置");
  auto* micGrid = new QGridLayout(micFrame);
  micShakeTime_ = new QComboBox(micFrame);
  micShakeTime_->setObjectName(Q("Combo摇麦时间"));
  micShakeMode_ = new QComboBox(micFrame);
  micShakeMode_->setObjectName(Q("Combo摇麦模式"));
  micGrid->addWidget(Label(micFrame, "Label检测时间", "检测时间"), 0, 0);
  micGrid->addWidget(micShakeTime_, 0, 1);
  micGrid->addWidget(Label(micFrame, "Label检测模式", "检测模式"), 1, 0);
  micGrid->addWidget(micShakeMode_, 1, 1);
  first->addWidget(micFrame);
  // QComboBox::activated fires only on a user choice, not on setCurrentIndex, and the refreshing_
  // check also keeps any choice made during a refresh out of the model.
  connect(micShakeTime_, &QComboBox::activated, this, [this](int i) {
    if (!refreshing_) model_.SetMicShakeTime(i);
  });
  connect(micShakeMode_, &QComboBox::activated, this, [this](int i) {
    if (!refreshing_) model_.SetMicShakeMode(i);
  });

  // Its scene list comes from the loaded model in FillLists, so the combo stays empty until Open
  // has loaded it.
  auto* powerFrame = Frame(content, "Frame开机场景", "开机场景");
  auto* powerLayout = new QHBoxLayout(powerFrame);
  powerOnScene_ = new QComboBox(powerFrame);
  powerOnScene_->setObjectName(Q("Combo开机场景"));
  powerOnScene_->setMaxVisibleItems(20);
  powerLayout->addWidget(powerOnScene_);
  first->addWidget(powerFrame);
  connect(powerOnScene_, &QComboBox::activated, this, [this](int i) {
    if (!refreshing_) model_.SetPowerOnScene(i);
  });

  // Shared builder for the two duration frames. The combo lists kDurationChoices as tenths of a
  // second, the label beside it shows the stored value in seconds, and the frame goes into the
  // first column. It returns the grid so the caller can add more rows.
  const auto durationBox = [&](const char* frameName, const char* caption, const char* comboName, const char* labelName,
                               QComboBox*& box, QLabel*& seconds) {
    auto* frame = Frame(content, frameName, caption);
    auto* grid = new QGridLayout(frame);
    box = new QComboBox(frame);
    box->setObjectName(Q(comboName));
    for (int tenths : kDurationChoices) box->addItem(QString::number(tenths));
    seconds = new QLabel(frame);
    seconds->setObjectName(Q(labelName));
    seconds->setMinimumWidth(50);
    grid->addWidget(box, 0, 0);
    grid->addWidget(seconds, 0, 1);
    first->addWidget(frame);
    return grid;
  };
  QGridLayout* voiceGrid = durationBox("Frame声控持续时间", "声控持续时间", "Combo声控持续时间", "Label声控持续时间",
                                       voiceDuration_, voiceSeconds_);
  sceneIndependent_ = Check(content, Q("Check开启场景独立时间"), Q("开启场景独立时间"));
  // Row 1, under the voice combo and its seconds label, spanning both columns.
  voiceGrid->addWidget(sceneIndependent_, 1, 0, 1, 2);
  durationBox("Frame高潮持续时间", "高潮持续时间", "Combo高潮持续时间", "Label高潮持续时间", climaxDuration_,
              climaxSeconds_);
  // The seconds label is redrawn right after the choice because it reads the duration the model
  // now stores, not the combo index.
  connect(voiceDuration_, &QComboBox::activated, this, [this](int i) {
    if (refreshing_) return;
    model_.ChooseVoiceDuration(i);
    ShowVoiceSeconds();
  });
  connect(climaxDuration_, &QComboBox::activated, this, [this](int i) {
    if (refreshing_) return;
    model_.ChooseClimaxDuration(i);
    ShowClimaxSeconds();
  });
  // Switching scene-independent time can hide or show the global voice duration, so
  // ShowVoiceSeconds runs after the value is stored.
  connect(sceneIndependent_, &QCheckBox::clicked, this, [this](bool on) {
    if (refreshing_) return;
    model_.SetSceneIndependentTime(on);
    ShowVoiceSeconds();
  });

  auto* fastFrame = Frame(content, "Frame快拍程序", "快拍程序");
  auto* fastGrid = new QGridLayout(fastFrame);
  fastBeat_ = Check(fastFrame, Q("Check开启快拍程序"), Q("开启快拍程序"));
  enterLabel_ = Label(fastFrame, "Label进入快拍", "进入快拍");
  exitLabel_ = Label(fastFrame, "Label退出快拍", "退出快拍");
  enterLevel_ = new QLineEdit(fastFrame);
  enterLevel_->setObjectName(Q("Text进入快拍"));
  enterLevel_->setToolTip(Q("默认21，数值越大，越容易进入快拍"));
  exitLevel_ = new QLineEdit(fastFrame);
  exitLevel_->setObjectName(Q("Text退出快拍"));
  exitLevel_->setToolTip(Q("默认128，数值越小，越容易退出快拍"));
  fastBeatWarning_ = Label(fastFrame, "Label快拍警告", "非专业人士不要改参数");
  fastBeatWarning_->setStyleSheet(ui::TextColourStyle(ui::kAlertColour));
  fastGrid->addWidget(fastBeat_, 0, 0, 1, 2);
  fastGrid->addWidget(enterLabel_, 1, 0);
  fastGrid->addWidget(enterLevel_, 1, 1);
  fastGrid->addWidget(exitLabel_, 2, 0);
  fastGrid->addWidget(exitLevel_, 2, 1);
  fastGrid->addWidget(fastBeatWarning_, 3, 0, 1, 2);
  first->addWidget(fastFrame);
  // The level boxes, their labels and the warning are visible only while the model reports fast
  // beat as shown.
  connect(fastBeat_, &QCheckBox::clicked, this, [this](bool on) {
    if (refreshing_) return;
    model_.SetFastBeatEnabled(on);
    ShowFastBeat();
  });
  // textEdited fires on typing but not on setText. The raw text goes to the model, which may
  // refuse it.
  connect(enterLevel_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!refreshing_) model_.SetFastBeatEnterLevel(text.toStdString());
  });
  connect(exitLevel_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!refreshing_) model_.SetFastBeatExitLevel(text.toStdString());
  });
  // A refused entry gives way to the stored value when the box is left or Enter is pressed.
  connect(enterLevel_, &QLineEdit::editingFinished, this,
          [this] { ShowLevel(enterLevel_, model_.settings().fastBeatEnterLevel); });
  connect(exitLevel_, &QLineEdit::editingFinished, this,
          [this] { ShowLevel(exitLevel_, model_.settings().fastBeatExitLevel); });

  auto* backupFrame = Frame(content, "Frame参数文件自动备份", "参数文件自动备份");
  auto* backupLayout = new QHBoxLayout(backupFrame);
  backup_ = new QComboBox(backupFrame);
  backup_->setObjectName(Q("Combo自动备份"));
  // Fixed captions; Refresh reads the selected index back through model_.BackupIndex.
  for (const char* item : kBackupChoices) backup_->addItem(Q(item));
  backupLayout->addWidget(backup_);
  first->addWidget(backupFrame);
  connect(backup_, &QComboBox::activated, this, [this](int i) {
    if (!refreshing_) model_.SetBackupIndex(i);
  });
  first->addStretch();
  columns->addLayout(first);

  // ---- second column: infrared codes, kept-on relays, air-con choice, smoke machine
  auto* second = new QVBoxLayout;
  auto* irFrame = Frame(content, "Frame音效器控制", "音效器控制");
  auto* irGrid = new QGridLayout(irFrame);
  irGrid->setVerticalSpacing(3);
  // Codes are numbered from 1, so slot 0 of infrared_ stays empty and each index matches the code
  // number the model uses. eventFilter watches every box for focus changes and typed keys.
  for (int i = 1; i <= kInfraredCodes; ++i) {
    auto* label = new QLabel(Q(kInfraredLabels[static_cast<std::size_t>(i - 1)]), irFrame);
    label->setObjectName(ControlName("Label红外", i));
    auto* box = new QLineEdit(irFrame);
    box->setObjectName(ControlName("Text红外", i));
    box->setMinimumWidth(100);
    box->installEventFilter(this);
    // Seven rows per pair of columns. For code 9, row is (9-1)%7 = 1 and column is (9-1)/7*2 = 2,
    // so the label sits in column 2 and the box in column 3.
    const int row = (i - 1) % 7, column = (i - 1) / 7 * 2;
    irGrid->addWidget(label, row, column);
    irGrid->addWidget(box, row, column + 1);
    // Unlike textEdited, textChanged also fires on setText. That is why Refresh and
    // OnInfraredReply set the text only under the guard.
    connect(box, &QLineEdit::textChanged, this, [this, i](const QString& text) {
      if (!refreshing_) model_.SetInfraredText(i, text.toStdString());
    });
    infrared_[static_cast<std::size_t>(i)] = box;
  }
  // Sits on row 7, below the seventh code, across the first pair of columns. clicked fires only on
  // user toggles, so setChecked in Refresh does not reach SetOldModel.
  oldModel_ = Check(irFrame, Q("Check1"), Q("V-860老款"));
  connect(oldModel_, &QCheckBox::clicked, this, [this](bool on) { model_.SetOldModel(on); });
  irGrid->addWidget(oldModel_, 7, 0, 1, 2);
  second->addWidget(irFrame);

  auto* keptFrame = Frame(content, "Frame继电器常开", "调试时继电器常开(如调试时打开照明灯)");
  auto* keptGrid = new QGridLayout(keptFrame);
  // Numbered from 1 in rows of six. Box 8 lands at row (8-1)/6 = 1, column (8-1)%6 = 1, and slot 0
  // of keptOn_ is unused.
  for (int n = 1; n <= kKeptOnRelayBoxes; ++n) {
    auto* c = Check(keptFrame, ControlName("Check继电器常开", n), QString::number(n));
    keptGrid->addWidget(c, (n - 1) / 6, (n - 1) % 6);
    connect(c, &QCheckBox::clicked, this, [this, n](bool on) {
      if (!refreshing_) model_.SetKeptOnRelay(n, on);
    });
    keptOn_[static_cast<std::size_t>(n)] = c;
  }
  second->addWidget(keptFrame);

  auto* airFrame = Frame(content, "Frame空调选择", "空调选择");
  auto* airLayout = new QHBoxLayout(airFrame);
  // Plain numbers from 0 to kAirConChoices-1, so the index is the stored selection.
  airConSelection_ = NumberCombo(airFrame, "Combo空调选择", kAirConChoices);
  airConSelection_->setMaxVisibleItems(20);
  auto* airTest = new QPushButton(Q("测试"), airFrame);
  airTest->setObjectName(Q("Command空调测试"));
  airLayout->addWidget(airConSelection_, 1);
  airLayout->addWidget(airTest);
  second->addWidget(airFrame);
  connect(airConSelection_, &QComboBox::activated, this, [this](int i) {
    if (!refreshing_) model_.SetAirConSelection(i);
  });
  // This button has no refreshing_ check; a click goes straight to the model's test.
  connect(airTest, &QPushButton::clicked, this, [this] { model_.AirConTest(); });

  auto* smokeFrame = Frame(content, "Frame烟机", "烟机特效模式 0为一开一关");
  auto* smokeLayout = new QHBoxLayout(smokeFrame);
  // Mode numbers start at 0, and the frame caption gives the meaning of 0.
  smoke_ = NumberCombo(smokeFrame, "Combo烟机", kSmokeChoices);
  smoke_->setMaxVisibleItems(16);
  smokeLayout->addWidget(smoke_);
  second->addWidget(smokeFrame);
  connect(smoke_, &QComboBox::activated, this, [this](int i) {
    if (!refreshing_) model_.SetSmokeMachine(i);
  });
  second->addStretch();
  columns->addLayout(second);

  // ---- third column: exhaust fans and air-con outputs, wall-panel mapping
  auto* third = new QVBoxLayout;
  auto* v860Frame = Frame(content, "FrameV860空调排风", "V-860 空调排风设置");
  auto* v860Layout = new QVBoxLayout(v860Frame);
  auto* fans = new QHBoxLayout;
  // Fan 2 is built first and added first, so it appears on the left. FillLists shows or hides each
  // whole frame from the loaded model.
  exhaust2Frame_ = Frame(v860Frame, "Frame排风2", "排风2 (V-860通道9)");
  auto* fan2 = new QVBoxLayout(exhaust2Frame_);
  exhaust2Channel_ = Combo(exhaust2Frame_, "Combo排风2通道", kExhaustFan2ChannelChoices);
  exhaust2PowerOn_ = Combo(exhaust2Frame_, "Combo排风2开机", kExhaustPowerOnChoices);
  fan2->addWidget(exhaust2Channel_);
  fan2->addWidget(exhaust2PowerOn_);
  exhaust1Frame_ = Frame(v860Frame, "Frame排风1", "排风1(通道10)");
  auto* fan1 = new QVBoxLayout(exhaust1Frame_);
  exhaust1Channel_ = Combo(exhaust1Frame_, "Combo排风1通道", kExhaustFan1ChannelChoices);
  exhaust1PowerOn_ = Combo(exhaust1Frame_, "Combo排风1开机", kExhaustPowerOnChoices);
  fan1->addWidget(exhaust1Channel_);
  fan1->addWidget(exhaust1PowerOn_);
  fans->addWidget(exhaust2Frame_);
  fans->addWidget(exhaust1Frame_);
  v860Layout->addLayout(fans);
  clearRelays_ = Check(v860Frame, Q("Check清除手动设置继电器"), Q("清除手动设置继电器"));
  clearRelays_->setToolTip(
      Q("当通过面板按键打开手动设置继电器功能时，下载DMX512参数后要使用电脑设置的继电器参数，勾选此项"));
  v860Layout->addWidget(clearRelays_);
  third->addWidget(v860Frame);
  // Connects a combo to an editor setter passed as a pointer to member. The channel combos pass
  // showFans true, because the chosen channel decides whether each fan's power-on combo is
  // visible. The power-on and 860T combos pass false.
  const auto exhaust = [this](QComboBox* box, void (SettingsEditor::*store)(int), bool showFans) {
    connect(box, &QComboBox::activated, this, [this, store, showFans](int i) {
      if (refreshing_) return;
      (model_.*store)(i);
      if (showFans) ShowExhaustPowerOn();
    });
  };
  exhaust(exhaust1Channel_, &SettingsEditor::SetExhaustFan1Channel, true);
  exhaust(exhaust1PowerOn_, &SettingsEditor::SetExhaustFan1PowerOn, false);
  exhaust(exhaust2Channel_, &SettingsEditor::SetExhaustFan2Channel, true);
  exhaust(exhaust2PowerOn_, &SettingsEditor::SetExhaustFan2PowerOn, false);
  connect(clearRelays_, &QCheckBox::clicked, this, [this](bool on) {
    if (!refreshing_) model_.SetClearManualRelays(on);
  });

  auto* boxFrame = Frame(content, "Frame860T", "V-860t 空调排风设置");
  auto* boxGrid = new QGridLayout(boxFrame);
  airCon860T_ = Combo(boxFrame, "Combo860T空调", kAirCon860TChoices);
  valve860T_ = Combo(boxFrame, "Combo860T阀门", kValve860TChoices);
  exhaust860T_ = Combo(boxFrame, "Combo860T排风", kExhaust860TChoices);
  boxGrid->addWidget(Label(boxFrame, "Label860T空调", "空调(通道6/7/8)"), 0, 0);
  boxGrid->addWidget(airCon860T_, 0, 1);
  boxGrid->addWidget(Label(boxFrame, "Label860T阀门", "阀门(通道3/4)"), 1, 0);
  boxGrid->addWidget(valve860T_, 1, 1);
  boxGrid->addWidget(Label(boxFrame, "Label860T排风", "排风(通道5)"), 2, 0);
  boxGrid->addWidget(exhaust860T_, 2, 1);
  third->addWidget(boxFrame);
  exhaust(airCon860T_, &SettingsEditor::SetAirCon860T, false);
  exhaust(valve860T_, &SettingsEditor::SetValve860T, false);
  exhaust(exhaust860T_, &SettingsEditor::SetExhaust860T, false);

  auto* wallFrame = Frame(content, "Frame墙板场景", "墙板场景关联设置");
  auto* wallGrid = new QGridLayout(wallFrame);
  wallGrid->setVerticalSpacing(2);
  // Keys are numbered from 1, and wallPanels_ and vodLabels_ share that index with slot 0 unused.
  // FillLists sets the key captions and SelectWallPanel sets the label texts.
  for (int n = 1; n <= kWallPanelKeys; ++n) {
    auto* b = new QPushButton(wallFrame);
    b->setObjectName(ControlName("Command墙板场景", n));
    b->setMinimumWidth(90);
    auto* label = new QLabel(wallFrame);
    label->setObjectName(ControlName("LabelVod场景", n));
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(90);
    // Two columns of seven keep the window within a laptop screen's height.
    const int row = (n - 1) % 7, column = (n - 1) / 7 * 2;
    wallGrid->addWidget(b, row, column);
    wallGrid->addWidget(label, row, column + 1);
    // A click selects the key, highlights it and points vod_ at that key's VOD scene.
    connect(b, &QPushButton::clicked, this, [this, n] { SelectWallPanel(n); });
    wallPanels_[static_cast<std::size_t>(n)] = b;
    vodLabels_[static_cast<std::size_t>(n)] = label;
  }
  const QString vodHint = Q("当VOD场景与墙板场景不对应时，可以修改VOD场景来修正");
  auto* vodLabel = Label(wallFrame, "Label对应VOD场景选择", "对应VOD场景选择");
  vodLabel->setToolTip(vodHint);
  vod_ = new QComboBox(wallFrame);
  vod_->setObjectName(Q("Combo关联VOD场景"));
  vod_->setMaxVisibleItems(16);
  vod_->setToolTip(vodHint);
  auto* hint = Label(wallFrame, "LabelVOD提示", "");
  hint->setText(vodHint);
  hint->setWordWrap(true);
  // Row 7 is below the seven key rows. The combo and the hint span the four columns of both key
  // columns.
  wallGrid->addWidget(vodLabel, 7, 0);
  wallGrid->addWidget(vod_, 7, 1, 1, 3);
  wallGrid->addWidget(hint, 8, 0, 1, 4);
  third->addWidget(wallFrame);
  // After the new VOD scene is stored for the selected key, SelectWallPanel redraws all labels so
  // the changed mapping shows at once.
  connect(vod_, &QComboBox::activated, this, [this](int i) {
    if (refreshing_) return;
    model_.SetWallPanelVod(i);
    SelectWallPanel(model_.SelectedWallPanel());
  });
  third->addStretch();
  columns->addLayout(third);
  columns->addStretch();
}

// Open calls this only while model_.Loaded() is false; the lists it fills depend on the loaded
// model.
void SettingsWindow::LoadOnce() {
  model_.Load();
  FillLists();
}

// Repopulates the combos whose items come from the model or from runtime lists. The guard keeps
// clear and addItem from reaching the model. Each combo starts at index 0 until Refresh picks the
// stored value. The function also sets the wall-panel captions and decides which exhaust and
// relay-clearing controls this setup shows.
void SettingsWindow::FillLists() {
  RefreshGuard guard(refreshing_);
  QStringList times;
  for (const std::string& time : MicShakeTimeChoices()) times << Q(time);
  micShakeTime_->clear();
  micShakeTime_->addItems(times);
  micShakeTime_->setCurrentIndex(0);
  powerOnScene_->clear();
  for (const Text& choice : model_.PowerOnChoices()) powerOnScene_->addItem(QString::fromStdU16String(choice));
  powerOnScene_->setCurrentIndex(0);
  micShakeMode_->clear();
  for (const char* mode : kMicShakeModeChoices) micShakeMode_->addItem(Q(mode));
  micShakeMode_->setCurrentIndex(0);
  vod_->clear();
  for (const Text& choice : model_.VodChoices()) vod_->addItem(QString::fromStdU16String(choice));
  for (int n = 1; n <= kWallPanelKeys; ++n)
    wallPanels_[static_cast<std::size_t>(n)]->setText(PlainCaption(model_.WallPanelCaption(n)));
  exhaust1Frame_->setVisible(model_.ExhaustFan1SettingShown());
  exhaust2Frame_->setVisible(model_.ExhaustFan2SettingShown());
  clearRelays_->setVisible(model_.ClearRelaysSettingShown());
}

// Order matters. The lists must exist before Refresh picks indexes in them, and Enter runs before
// Refresh so the controls show the entered state.
void SettingsWindow::Open() {
  if (!model_.Loaded()) LoadOnce();
  model_.Enter();
  mainWindow_.ShowInMainWindow(this);
  Refresh();
}

// Copies the stored values into the controls under one guard, then lets the Show helpers set
// visibility, the wall-panel highlight and the flash.
void SettingsWindow::Refresh() {
  RefreshGuard guard(refreshing_);
  const GlobalSettings& s = model_.settings();
  // The duration combos take the model's choice index because they list kDurationChoices, not raw
  // values. The other combos use the stored value itself as the index.
  ShowChoice(micShakeTime_, s.micShakeTime, QString::number(s.micShakeTime));
  ShowChoice(micShakeMode_, s.micShakeMode, QString::number(s.micShakeMode));
  ShowChoice(powerOnScene_, s.powerOnScene, QString::number(s.powerOnScene));
  ShowChoice(voiceDuration_, model_.VoiceDurationChoice(), QString::number(s.voiceDuration));
  ShowChoice(climaxDuration_, model_.ClimaxDurationChoice(), QString::number(s.climaxDuration));
  // Only the value 1 checks this box, while clearRelays_ below is checked by any nonzero value.
  sceneIndependent_->setChecked(s.sceneIndependentTime == 1);
  // Text is written only when it differs, so a refresh does not rewrite a box the user is typing
  // in or raise textChanged for nothing.
  for (int i = 1; i <= kInfraredCodes; ++i) {
    const QString text = Q(s.infraredCode[static_cast<std::size_t>(i)]);
    if (infrared_[static_cast<std::size_t>(i)]->text() != text) infrared_[static_cast<std::size_t>(i)]->setText(text);
  }
  ShowChoice(exhaust1Channel_, s.exhaustFan1Channel, QString::number(s.exhaustFan1Channel));
  ShowChoice(exhaust1PowerOn_, s.exhaustFan1PowerOn, QString::number(s.exhaustFan1PowerOn));
  ShowChoice(exhaust2Channel_, s.exhaustFan2Channel, QString::number(s.exhaustFan2Channel));
  ShowChoice(exhaust2PowerOn_, s.exhaustFan2PowerOn, QString::number(s.exhaustFan2PowerOn));
  clearRelays_->setChecked(s.clearManualRelays != 0);
  fastBeat_->setChecked(s.fastBeatEnabled == 1);
  ShowLevel(enterLevel_, s.fastBeatEnterLevel);
  ShowLevel(exitLevel_, s.fastBeatExitLevel);
  ShowChoice(airConSelection_, s.airConSelection, QString::number(s.airConSelection));
  ShowChoice(airCon860T_, s.airCon860T, QString::number(s.airCon860T));
  ShowChoice(valve860T_, s.valve860T, QString::number(s.valve860T));
  ShowChoice(exhaust860T_, s.exhaust860T, QString::number(s.exhaust860T));
  ShowChoice(smoke_, s.smokeMachine, QString::number(s.smokeMachine));
  for (int n = 1; n <= kKeptOnRelayBoxes; ++n) keptOn_[static_cast<std::size_t>(n)]->setChecked(model_.KeptOnRelay(n));
  backup_->setCurrentIndex(model_.BackupIndex());
  oldModel_->setChecked(model_.OldModel());
  ShowClimaxSeconds();
  ShowVoiceSeconds();
  ShowExhaustPowerOn();
  ShowFastBeat();
  SelectWallPanel(model_.SelectedWallPanel());
  ShowFlash();
}

// Writes the number only when the text differs, so an unchanged box keeps its cursor. The guard
// covers calls made outside Refresh, such as from editingFinished.
void SettingsWindow::ShowLevel(QLineEdit* box, int value) {
  const QString text = QString::number(value);
  if (box->text() != text) {
    RefreshGuard guard(refreshing_);
    box->setText(text);
  }
}

// Shows the stored duration, not the combo index, formatted by TenthsSeconds.
void SettingsWindow::ShowClimaxSeconds() {
  climaxSeconds_->setText(Q(TenthsSeconds(model_.settings().climaxDuration)));
}

// The global voice combo and its seconds label hide together whenever the model reports the global
// value as not shown.
void SettingsWindow::ShowVoiceSeconds() {
  voiceSeconds_->setText(Q(TenthsSeconds(model_.settings().voiceDuration)));
  const bool shown = model_.GlobalVoiceDurationShown();
  voiceDuration_->setVisible(shown);
  voiceSeconds_->setVisible(shown);
}

void SettingsWindow::ShowExhaustPowerOn() {
  exhaust1PowerOn_->setVisible(model_.ExhaustFan1PowerOnShown());
  exhaust2PowerOn_->setVisible(model_.ExhaustFan2PowerOnShown());
}

// One model flag shows or hides both level boxes, their labels and the warning.
void SettingsWindow::ShowFastBeat() {
  const bool shown = model_.FastBeatShown();
  for (QWidget* w : std::initializer_list<QWidget*>{enterLevel_, exitLevel_, enterLabel_, exitLabel_, fastBeatWarning_})
    w->setVisible(shown);
}

// Only when the model takes the reply as a learned code does the box for the entry being learned
// get the stored text and the green background. FlashingEntry is read after LearnInfrared
// succeeds.
void SettingsWindow::OnInfraredReply(const Reply& reply) {
  if (!model_.LearnInfrared(reply)) return;
  const int entry = model_.FlashingEntry();
  QLineEdit* box = infrared_[static_cast<std::size_t>(entry)];
  const QString text = Q(model_.settings().infraredCode[static_cast<std::size_t>(entry)]);
  {
    RefreshGuard guard(refreshing_);  // the model holds the learned text already
    box->setText(text);
  }
  ShowFlash();
}

// Moves the green background from the box drawn last to the one the model now flashes. flashShown_
// remembers the drawn box, and 0 means none. If the entry has not changed, nothing is touched. For
// example, with flashShown_ 3 and entry 0, box 3 is cleared and flashShown_ becomes 0.
void SettingsWindow::ShowFlash() {
  const int entry = model_.FlashingEntry();
  if (entry == flashShown_) return;
  if (flashShown_ != 0) infrared_[static_cast<std::size_t>(flashShown_)]->setStyleSheet(QString());
  if (entry != 0) infrared_[static_cast<std::size_t>(entry)]->setStyleSheet(ui::BackgroundStyle(kLearnedColour));
  flashShown_ = entry;
}

// The model may adjust the requested key, so the selection is read back before drawing. The guard
// also covers the final vod_ change, which shows the VOD scene mapped to the selected key.
void SettingsWindow::SelectWallPanel(int key) {
  model_.SelectWallPanel(key);
  RefreshGuard guard(refreshing_);
  const int selected = model_.SelectedWallPanel();
  for (int n = 1; n <= kWallPanelKeys; ++n) {
    wallPanels_[static_cast<std::size_t>(n)]->setStyleSheet(n == selected ? ui::BackgroundStyle(ui::kSelectedColour)
                                                                          : QString());
    QLabel* label = vodLabels_[static_cast<std::size_t>(n)];
    label->setText(QString::fromStdU16String(model_.VodLabel(n)));
    label->setStyleSheet(n == selected ? ui::TextColourStyle(kSelectedLabelColour) : QString());
  }
  const int vod = model_.VodIndex(selected);
  ShowChoice(vod_, vod, QString::number(vod));
}

// Handles only the infrared boxes; events for any other watched object go straight to the base
// class. A rejected key press or input-method commit is dropped by returning true, and one
// disallowed character drops the whole commit.
bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
  int entry = 0;
  // Finds which infrared box, numbered from 1, sent the event; 0 means none.
  for (int i = 1; i <= kInfraredCodes; ++i)
    if (watched == infrared_[static_cast<std::size_t>(i)]) entry = i;
  if (entry != 0) {
    if (event->type() == QEvent::FocusIn) {
      model_.FocusInfrared(entry);
    } else if (event->type() == QEvent::FocusOut) {
      // Losing focus to another window or a popup is reported apart from moving to another control
      // in this window, so the model can treat the two cases differently.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      model_.InfraredFocusLost(entry, reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
                                          ? InfraredFocusLoss::kWindowLeft
                                          : InfraredFocusLoss::kWithinWindow);
    } else if (event->type() == QEvent::KeyPress) {
      const char32_t typed = TypedCharacter(static_cast<QKeyEvent*>(event));
      // A zero character passes through; any other character the infrared filter rejects is
      // swallowed.
      if (typed != 0 && !InfraredKeyAllowed(typed)) return true;
    } else if (event->type() == QEvent::InputMethod) {
      // Text composed by an input method passes the same filter.
      for (char32_t c : static_cast<QInputMethodEvent*>(event)->commitString().toUcs4())
        if (!InfraredKeyAllowed(c)) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Looks the window up among the objects the app owns.
SettingsWindow* FindSettingsWindow(ConsoleApp& app) { return FindOwned<SettingsWindow>(app); }

}  // namespace v860
