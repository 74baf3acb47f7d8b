/*
 * Builds the material editor page and keeps it in step with a MaterialEditor model: each user
 * action calls the model and then one of the Show methods, which redraw controls from the model.
 * Redraws run under RefreshGuard on refreshing_, and the handlers of editable and checkable
 * controls return early while it is set, so programmatic setText, setChecked or setValue calls
 * don't feed back into the model. An event filter on the child widgets adds keys, double-clicks
 * and focus changes; focus in begins a value or time entry and focus out finishes it. Open and
 * ShowRestored both go through ShowEditor, which loads settings once and redraws every part.
 */
#include "materials/ui/material_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/numbers.h"
#include "app/ui/main_window.h"
#include "app/ui/typed_key.h"
#include "app/ui/window_helpers.h"
#include "fixtures/ui/fixture_window.h"

namespace v860 {

namespace {

using ui::BackgroundStyle;
using ui::Button;
using ui::ControlName;
using ui::Q;
using ui::RefreshGuard;
using ui::ShowChoice;

// Equal text is skipped because setText resets the cursor and undo history of a box the user may
// be typing in.
void SetTextIfChanged(QLineEdit* box, const QString& text) {
  if (box->text() != text) box->setText(text);
}

// Channels fill columns of 20 rows: channel 23 lands in row (22 % 20) + 1 = 3 of the block at grid
// column 22 / 20 * 6 = 6.
constexpr int kRowsPerColumn = 20;
// Shown as the refusal tip on the value boxes, and the next constant on the time box.
constexpr char kValueRefusedTip[] = "数值只能是0到255的整数";
constexpr char kTimeRefusedTip[] = "时长只能是0到250的整数";

}  // namespace

MaterialWindow::MaterialWindow(Console& console, MainWindow& mainWindow)
    : console_(console), mainWindow_(mainWindow), model_(console) {
  setObjectName(QStringLiteral("Form素材"));
  BuildControls();
}

// Lays out the top bar over the rows, side panel and live panel inside a scroll page, then adds
// the floating remark panel and the faders.
void MaterialWindow::BuildControls() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("Frame素材内容"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(4);
  layout->addWidget(BuildTop());
  auto* body = new QHBoxLayout;
  body->addWidget(BuildRows());
  body->addWidget(BuildSide());
  body->addWidget(BuildLive());
  body->addStretch();
  layout->addLayout(body);
  layout->addStretch();
  ui::ScrollPage(this, content)->setObjectName(Q("Scroll素材"));
  // The remark panel is a child of the content but sits in no layout, so it floats over the rows
  // wherever ShowRemarkPanel places it.
  remarkPanel_ = new QGroupBox(Q("通道备注"), content);
  BuildRemarkPanel();
  // BuildFaders and the remark panel come before the event filter is installed, since only widgets
  // that exist then are filtered.
  BuildFaders();

  // The window sees keys before its controls.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// Builds the name, step and time controls and the file buttons in two rows, and connects each to
// the model.
QWidget* MaterialWindow::BuildTop() {
  auto* top = new QWidget(this);
  auto* grid = new QVBoxLayout(top);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);

  auto* first = new QHBoxLayout;
  fixtureLabel_ = new QLabel(top);
  fixtureLabel_->setObjectName(Q("Label灯具类型"));
  fixtureLabel_->setMinimumWidth(90);
  first->addWidget(fixtureLabel_);
  first->addWidget(new QLabel(Q("素材名称"), top));
  name_ = new QLineEdit(top);
  name_->setObjectName(Q("Text素材名称"));
  name_->setMinimumWidth(160);
  first->addWidget(name_, 1);
  stepCountLabel_ = new QLabel(top);
  stepCountLabel_->setObjectName(Q("Label总步数"));
  stepCountLabel_->setFixedSize(72, 22);
  stepCountLabel_->setAlignment(Qt::AlignCenter);
  stepCountLabel_->setAutoFillBackground(true);
  first->addWidget(stepCountLabel_);
  stepList_ = new QComboBox(top);
  stepList_->setObjectName(Q("Combo当前步"));
  stepList_->setMinimumContentsLength(4);
  stepList_->setMaxVisibleItems(25);
  first->addWidget(stepList_);
  auto* previous = Button(top, "Command上一步", "<");
  auto* next = Button(top, "Command下一步", ">");
  auto* add = Button(top, "Command加一步", "加一步");
  auto* copyAdd = Button(top, "Command复制并加一步", "复制并加一步");
  auto* remove = Button(top, "Command删除一步", "删除一步");
  auto* copy = Button(top, "Command复制步", "复制步");
  auto* paste = Button(top, "Command粘贴步", "粘贴步");
  for (auto* b : {previous, next}) b->setMaximumWidth(32);
  for (auto* b : {previous, next, add, copyAdd, remove, copy, paste}) first->addWidget(b);
  pasteCount_ = new QComboBox(top);
  pasteCount_->setObjectName(Q("Combo复制步数"));
  // Item n-1 stands for a paste count of n, which is how the paste handler and LoadOnce read it.
  for (int n = 1; n <= kPasteCounts; ++n) pasteCount_->addItem(QString::number(n));
  first->addWidget(pasteCount_);
  grid->addLayout(first);

  auto* second = new QHBoxLayout;
  second->addWidget(new QLabel(Q("时长"), top));
  timeScroll_ = new QScrollBar(Qt::Horizontal, top);
  timeScroll_->setObjectName(Q("HScrol时长"));
  timeScroll_->setRange(1, kMaxStepTime);
  timeScroll_->setMinimumWidth(200);
  second->addWidget(timeScroll_, 1);
  timeBox_ = new QLineEdit(top);
  timeBox_->setObjectName(Q("Text时长"));
  timeBox_->setMaximumWidth(48);
  second->addWidget(timeBox_);
  timeLabel_ = new QLabel(top);
  timeLabel_->setObjectName(Q("Label时长显示"));
  // Fixed sizes: a new text then repaints the label without laying out the window again.
  timeLabel_->setFixedSize(64, 22);
  second->addWidget(timeLabel_);
  separator_ = new QCheckBox(Q("结束标记"), top);
  separator_->setObjectName(Q("Check分隔标记"));
  second->addWidget(separator_);
  second->addSpacing(16);
  auto* quick = Button(top, "Command素材模板", "快速调用素材");
  auto* quickOld = Button(top, "Command素材老模板", "老素材");
  second->addWidget(quick);
  second->addWidget(quickOld);
  auto* save = Button(top, "Command保存", "保存");
  auto* open = Button(top, "Command打开", "打开");
  auto* openOld = Button(top, "Command打开老文件", "打开老文件");
  auto* deleteMaterial = Button(top, "Command删除素材", "删除");
  auto* back = Button(top, "Command返回", "返回");
  for (auto* b : {save, open, openOld, deleteMaterial, back}) second->addWidget(b);
  grid->addLayout(second);

  connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!refreshing_) model_.SetName(text.toStdU16String());
  });
  // activated fires only on a user choice; steps are 1-based, so index 0 is step 1. stepListGuard_
  // keeps ShowStep from refilling or reselecting the list while its own signal is handled.
  connect(stepList_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_) return;
    RefreshGuard guard(stepListGuard_);
    model_.ChooseStep(index + 1);
    ShowStep();
  });
  // Each step change redraws the step from the model.
  connect(previous, &QPushButton::clicked, this, [this] {
    model_.PreviousStep();
    ShowStep();
  });
  connect(next, &QPushButton::clicked, this, [this] {
    model_.NextStep();
    ShowStep();
  });
  connect(add, &QPushButton::clicked, this, [this] {
    model_.AddStep(false);
    ShowStep();
  });
  connect(copyAdd, &QPushButton::clicked, this, [this] {
    model_.AddStep(true);
    ShowStep();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    model_.DeleteStep();
    ShowStep();
  });
  // Copying changes nothing shown, so no redraw follows.
  connect(copy, &QPushButton::clicked, this, [this] { model_.CopyStep(); });
  connect(paste, &QPushButton::clicked, this, [this] {
    // The model may settle on a count other than the one chosen, so the list is set back from
    // PasteCount under the guard.
    model_.SetPasteCount(pasteCount_->currentIndex() + 1);
    model_.PasteSteps();
    {
      RefreshGuard guard(refreshing_);
      pasteCount_->setCurrentIndex(model_.PasteCount() - 1);
    }
    ShowStep();
  });
  // valueChanged also fires for ShowTime's setValue; refreshing_ keeps that value from being
  // stored again.
  connect(timeScroll_, &QScrollBar::valueChanged, this, [this](int value) {
    if (refreshing_) return;
    model_.SetTime(value);
    ShowTime();
  });
  // textEdited fires only for typing; a refused text stays in the box, marked, for the user to
  // correct.
  connect(timeBox_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (refreshing_) return;
    const bool taken = model_.TimeTyped(text.toStdString());
    ui::MarkRefused(timeBox_, !taken, Q(kTimeRefusedTip));
    if (taken) ShowTime();
  });
  // Enter ends the entry; the box keeps the focus for the next one.
  connect(timeBox_, &QLineEdit::returnPressed, this, [this] {
    FinishTimeEntry();
    model_.BeginTimeEntry();
  });
  connect(separator_, &QCheckBox::clicked, this, [this](bool on) {
    if (!refreshing_) model_.SetSeparator(on);
  });
  connect(save, &QPushButton::clicked, this, [this] { model_.SaveFile(); });
  connect(open, &QPushButton::clicked, this, [this] {
    // The rows follow the mode chosen, also when the file was refused or the dialog cancelled.
    if (!model_.OpenFile(false)) {
      ShowRows();
      ShowStep();
      return;
    }
    Open();
  });
  connect(openOld, &QPushButton::clicked, this, [this] {
    // The rows follow the mode chosen, also when the file was refused or the dialog cancelled.
    if (!model_.OpenFile(true)) {
      ShowRows();
      ShowStep();
      return;
    }
    Open();
  });
  connect(deleteMaterial, &QPushButton::clicked, this, [this] {
    // When the model declines the delete, nothing is redrawn.
    if (!model_.DeleteMaterial()) return;
    {
      // The name is cleared under the guard, so SetName isn't called with the empty text.
      RefreshGuard guard(refreshing_);
      name_->clear();
    }
    ShowChannelSelection();
    ShowStep();
  });
  connect(back, &QPushButton::clicked, this, [this] { OnBackClicked(); });
  // One handler is made per button, with the legacy flag captured by value.
  for (const bool legacy : {false, true})
    connect(legacy ? quickOld : quick, &QPushButton::clicked, this, [this, legacy] {
      // The rows follow the mode chosen at once.
      model_.SetLegacy20(legacy);
      ShowRows();
      ShowStep();
      if (openQuickCall) openQuickCall(legacy);
    });
  return top;
}

// Builds two blocks of six grid columns (number, value, fader slot, fade, remark, and a 10-pixel
// gap after the first) under header row 0. Each channel's widgets go into arrays indexed by
// channel number from 1.
QWidget* MaterialWindow::BuildRows() {
  auto* rows = new QWidget(this);
  rows->setObjectName(Q("Frame通道"));
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(1);
  constexpr int kColumnsPerBlock = 6;  // number, value, fader, fade, remark, gap
  for (int block = 0; block < 2; ++block) {
    const int col = block * kColumnsPerBlock;
    grid->addWidget(new QLabel(Q("数值"), rows), 0, col + 1);
    grid->addWidget(new QLabel(Q("渐变"), rows), 0, col + 3);
    grid->addWidget(new QLabel(Q("备注"), rows), 0, col + 4);
    if (block == 0) grid->setColumnMinimumWidth(kColumnsPerBlock - 1, 10);
  }
  for (int c = 1; c <= kChannels; ++c) {
    const int row = (c - 1) % kRowsPerColumn + 1;
    const int col = (c - 1) / kRowsPerColumn * kColumnsPerBlock;
    auto* number = new QLabel(QString::number(c), rows);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    number->setMinimumWidth(18);
    auto* value = new QLineEdit(rows);
    value->setObjectName(ControlName("Text数值", c));
    value->setFixedWidth(40);
    value->setAlignment(Qt::AlignCenter);
    auto* slot = new QWidget(rows);
    // The 100 by 20 slot matches the size hint of a horizontal Fader.
    slot->setFixedSize(100, 20);
    auto* slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    auto* fade = new QCheckBox(rows);
    fade->setObjectName(ControlName("Check渐变", c));
    fade->setToolTip(Q(kFadeTip));
    auto* remark = new QLineEdit(rows);
    remark->setObjectName(ControlName("Text通道备注", c));
    remark->setReadOnly(true);
    remark->setFixedWidth(72);
    grid->addWidget(number, row, col);
    grid->addWidget(value, row, col + 1);
    grid->addWidget(slot, row, col + 2);
    grid->addWidget(fade, row, col + 3);
    grid->addWidget(remark, row, col + 4);
    rowNumbers_[c] = number;
    values_[c] = value;
    faderSlots_[c] = slot;
    fades_[c] = fade;
    remarks_[c] = remark;

    // What the user types; whole values from keys, the wheel and the fader go through
    // ValueEntered.
    connect(value, &QLineEdit::textEdited, this, [this, c](const QString& text) {
      if (refreshing_) return;
      const bool taken = model_.EnterValue(c, text.toStdString());
      ui::MarkRefused(values_[c], !taken, Q(kValueRefusedTip));
      if (taken) ValueStored(c);
      // XyValueChanged runs after refused text too.
      XyValueChanged(c);
    });
    // Enter ends the entry; the box keeps the focus for the next one.
    connect(value, &QLineEdit::returnPressed, this, [this, c] {
      FinishValueEntry(c);
      model_.BeginValueEntry(c);
    });
    connect(fade, &QCheckBox::clicked, this, [this, c](bool on) {
      if (!refreshing_) model_.SetFade(c, on);
    });
  }
  return rows;
}

// Builds the channel list with its buttons, the unit buttons with link options, and the trigger
// and call-mode radio groups; each action calls the model and then redraws the parts it affects.
QWidget* MaterialWindow::BuildSide() {
  auto* side = new QWidget(this);
  auto* columns = new QHBoxLayout(side);
  columns->setContentsMargins(0, 0, 0, 0);

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(Q("选择编辑通道"), side));
  channelList_ = new QListWidget(side);
  channelList_->setObjectName(Q("List通道选择"));
  channelList_->setToolTip(Q(kChannelListTip));
  channelList_->setMinimumWidth(150);
  channelList_->setMinimumHeight(160);
  left->addWidget(channelList_, 1);
  auto* channelButtons = new QGridLayout;
  auto* selectAll = Button(side, "check_全选通道", "全选通道");
  auto* all255 = Button(side, "Command变255", "↑255");
  auto* all0 = Button(side, "Command当前通道归0", "↓0");
  auto* copyRow = Button(side, "Command复制当前通道", "复制通道");
  auto* pasteRow = Button(side, "Command粘贴当前通道", "粘贴通道");
  channelButtons->addWidget(selectAll, 0, 0, 1, 2);
  channelButtons->addWidget(all255, 1, 0);
  channelButtons->addWidget(all0, 1, 1);
  channelButtons->addWidget(copyRow, 2, 0);
  channelButtons->addWidget(pasteRow, 2, 1);
  left->addLayout(channelButtons);

  auto* unitFrame = new QGroupBox(Q("选择灯具(显示地址)"), side);
  unitFrame->setObjectName(Q("Frame选择灯具"));
  auto* unitGrid = new QGridLayout(unitFrame);
  unitGrid->setSpacing(2);
  for (int u = 1; u <= kUnits; ++u) {
    auto* b = Button(unitFrame, ControlName("Command灯具个数", u), "0");
    b->setFixedWidth(48);
    // The custom context menu policy turns a right click into customContextMenuRequested, which
    // links units through RightClickUnit.
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    // Five unit buttons go on each row: unit 7 sits at row 1, column 1.
    unitGrid->addWidget(b, (u - 1) / 5, (u - 1) % 5);
    units_[u] = b;
    connect(b, &QPushButton::clicked, this, [this, u] {
      model_.ClickUnit(u);
      ShowUnits();
      ShowStep();
    });
    connect(b, &QPushButton::customContextMenuRequested, this, [this, u] {
      model_.RightClickUnit(u);
      ShowUnits();
      ShowStep();
    });
  }
  unitGrid->addWidget(new QLabel(Q("右键选择联动灯具"), unitFrame), 4, 0, 1, 5);
  auto* linkAll = Button(unitFrame, "Command全选", "全选");
  auto* linkOdd = Button(unitFrame, "Command单数", "单数");
  auto* linkEven = Button(unitFrame, "Command双数", "双数");
  auto* linkButtons = new QHBoxLayout;
  for (auto* b : {linkAll, linkOdd, linkEven}) linkButtons->addWidget(b);
  unitGrid->addLayout(linkButtons, 5, 0, 1, 5);
  fullSync_ = new QCheckBox(Q("联动时完全同步"), unitFrame);
  fullSync_->setObjectName(Q("Check联动时完全同步"));
  unitGrid->addWidget(fullSync_, 6, 0, 1, 5);
  left->addWidget(unitFrame);
  columns->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* triggerFrame = new QGroupBox(Q("触发模式"), side);
  triggerFrame->setObjectName(Q("Frame触发模式"));
  auto* triggerLayout = new QVBoxLayout(triggerFrame);
  triggerGroup_ = new QButtonGroup(this);
  auto* callFrame = new QGroupBox(Q("程序调用模式"), side);
  callFrame->setObjectName(Q("Frame程序调用模式"));
  auto* callLayout = new QVBoxLayout(callFrame);
  callGroup_ = new QButtonGroup(this);
  // Button ids are the option index i, which idClicked passes to the model; options the model
  // hides are still created.
  for (int i = 0; i < kModeOptions; ++i) {
    auto* t = new QRadioButton(Q(TriggerCaption(i)), triggerFrame);
    t->setObjectName(ControlName("Option触发", i));
    t->setVisible(TriggerOptionShown(i));
    triggerLayout->addWidget(t);
    triggerGroup_->addButton(t, i);
    triggers_[static_cast<std::size_t>(i)] = t;
    auto* k = new QRadioButton(Q(CallModeCaption(i)), callFrame);
    k->setObjectName(ControlName("Option调用模式", i));
    k->setVisible(CallModeOptionShown(i));
    callLayout->addWidget(k);
    callGroup_->addButton(k, i);
    calls_[static_cast<std::size_t>(i)] = k;
  }
  triggerLayout->addStretch();
  callLayout->addStretch();
  right->addWidget(triggerFrame);
  right->addWidget(callFrame);
  right->addStretch();
  columns->addLayout(right);

  // itemChanged also fires for text changes and programmatic check changes, hence the refreshing_
  // test; list row r stands for channel r + 1.
  connect(channelList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (refreshing_) return;
    model_.SetChannelUsed(channelList_->row(item) + 1, item->checkState() == Qt::Checked);
    ShowChannelSelection();
  });
  connect(selectAll, &QPushButton::clicked, this, [this] {
    model_.SelectAllChannels();
    ShowChannelSelection();
  });
  connect(all255, &QPushButton::clicked, this, [this] {
    model_.EnterAllValues(255);
    ShowStep();
  });
  connect(all0, &QPushButton::clicked, this, [this] {
    model_.EnterAllValues(0);
    ShowStep();
  });
  connect(copyRow, &QPushButton::clicked, this, [this] { model_.CopyChannels(); });
  connect(pasteRow, &QPushButton::clicked, this, [this] {
    model_.PasteChannels();
    ShowStep();
  });
  // Applies one of the link operations, given as a member pointer, and then redraws the units and
  // the step.
  const auto links = [this](void (MaterialEditor::*op)()) {
    (model_.*op)();
    ShowUnits();
    ShowStep();
  };
  connect(linkAll, &QPushButton::clicked, this, [links] { links(&MaterialEditor::LinkAll); });
  connect(linkOdd, &QPushButton::clicked, this, [links] { links(&MaterialEditor::LinkOdd); });
  connect(linkEven, &QPushButton::clicked, this, [links] { links(&MaterialEditor::LinkEven); });
  connect(fullSync_, &QCheckBox::clicked, this, [this](bool on) {
    if (!refreshing_) model_.SetFullSync(on);
  });
  connect(triggerGroup_, &QButtonGroup::idClicked, this, [this](int id) {
    if (refreshing_) return;
    model_.TriggerClicked(id);
    ShowModes();
  });
  connect(callGroup_, &QButtonGroup::idClicked, this, [this](int id) {
    if (refreshing_) return;
    model_.CallModeClicked(id);
    ShowModes();
  });
  return side;
}

// Builds the remark panel: a free-text box plus a grid of preset buttons, six per row, each
// writing its caption to the channel whose remark is being edited.
void MaterialWindow::BuildRemarkPanel() {
  remarkPanel_->setObjectName(Q("Frame便捷通道备注"));
  remarkPanel_->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(remarkPanel_);
  auto* edit = new QHBoxLayout;
  edit->addWidget(new QLabel(Q("手动输入"), remarkPanel_));
  remarkEdit_ = new QLineEdit(remarkPanel_);
  remarkEdit_->setObjectName(Q("Text通道备注快捷编辑"));
  edit->addWidget(remarkEdit_, 1);
  layout->addLayout(edit);
  auto* grid = new QGridLayout;
  for (int i = 1; i <= kRemarkPresets; ++i) {
    auto* b = Button(remarkPanel_, ControlName("Command通道备注", i), "");
    b->setMinimumWidth(72);
    grid->addWidget(b, (i - 1) / 6, (i - 1) % 6);
    presets_[static_cast<std::size_t>(i)] = b;
    connect(b, &QPushButton::clicked, this, [this, i] {
      ShowRemarkPanel(false);
      model_.ChooseRemarkPreset(i);
      const int c = model_.RemarkEditChannel();
      {
        // A new caption is no tick: the list's change handler must not store it.
        RefreshGuard guard(refreshing_);
        remarks_[c]->setText(Q(model_.RemarkPreset(i)));
        if (channelList_->item(c - 1)) channelList_->item(c - 1)->setText(Q(model_.ChannelListItem(c)));
      }
      // Focusing the remark box runs RemarkFocused through the event filter, which loads its text
      // into the edit box.
      remarks_[c]->setFocus();
    });
  }
  layout->addLayout(grid);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(Q(kRemarkHint), remarkPanel_), 1);
  auto* exit = Button(remarkPanel_, "Command便捷通道备注", "退出");
  bottom->addWidget(exit);
  layout->addLayout(bottom);
  remarkPanel_->adjustSize();
  remarkPanel_->hide();

  // Typed text is stored by the model and mirrored into the channel's remark box and list item;
  // the guard stops the list's itemChanged handler from taking the change as a tick.
  connect(remarkEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (refreshing_) return;
    model_.SetRemark(text.toStdU16String());
    const int c = model_.RemarkEditChannel();
    RefreshGuard guard(refreshing_);
    remarks_[c]->setText(text);
    if (channelList_->item(c - 1)) channelList_->item(c - 1)->setText(Q(model_.ChannelListItem(c)));
  });
  connect(exit, &QPushButton::clicked, this, [this] { ShowRemarkPanel(false); });
}

// Centres the panel across its parent and puts it a third of the way down: an 800 by 600 area and
// a 400 by 300 panel give (200, 100). The max with 0 keeps the panel at the edge when the area is
// smaller.
void MaterialWindow::ShowRemarkPanel(bool shown) {
  if (shown) {
    remarkPanel_->adjustSize();
    QWidget* area = remarkPanel_->parentWidget();
    remarkPanel_->move(std::max(0, (area->width() - remarkPanel_->width()) / 2),
                       std::max(0, (area->height() - remarkPanel_->height()) / 3));
    remarkPanel_->raise();
  }
  remarkPanel_->setVisible(shown);
}

// ---- entering and leaving

void MaterialWindow::LoadOnce() {
  // Set first, so later calls are skipped; settings are read once, on the first entry or file
  // load.
  loaded_ = true;
  model_.LoadSettings();
  RefreshGuard guard(refreshing_);
  fullSync_->setChecked(model_.FullSync());
  for (int i = 1; i <= kRemarkPresets; ++i) presets_[static_cast<std::size_t>(i)]->setText(Q(model_.RemarkPreset(i)));
  pasteCount_->setCurrentIndex(model_.PasteCount() - 1);
}

void MaterialWindow::Open() {
  // Without an editable fixture, the window is not shown.
  if (!model_.CanEdit()) return;
  ShowEditor([this] { model_.Enter(); });
}

// Shows the given step and unit through ShowAgain rather than through a fresh entry.
void MaterialWindow::ShowRestored(int step, int unit) {
  if (!model_.CanEdit()) return;
  ShowEditor([this, step, unit] { model_.ShowAgain(step, unit); });
}

// Order matters: settings come before display, labels are set under the guard before the model
// enters, and then each part is redrawn from the entered model.
void MaterialWindow::ShowEditor(const std::function<void()>& enter) {
  if (!loaded_) LoadOnce();
  mainWindow_.ShowInMainWindow(this);
  {
    RefreshGuard guard(refreshing_);
    fixtureLabel_->setText(Q(model_.fixture().name));
    SetTextIfChanged(name_, Q(model_.material().name));
  }
  enter();
  ShowRows();
  ShowUnits();
  ShowModes();
  ShowStep();
  ShowLive();
}

// Leaves the model and closes the remark panel before handing over to the fixture window.
void MaterialWindow::OnBackClicked() {
  model_.Leave();
  ShowRemarkPanel(false);
  if (openFixtureWindow) openFixtureWindow();
}

bool MaterialWindow::LoadMaterialFile(const std::filesystem::path& file) {
  if (!loaded_) LoadOnce();
  // A refused file shows nothing and reports false.
  if (!model_.ReadFile(file, false)) return false;
  Open();
  return true;
}

void MaterialWindow::ProjectReplaced() {
  // Only a window that is on show is redrawn here.
  if (mainWindow_.LastShown() != this) return;
  // A redraw of what is now stored, not a new entry: nothing in the material changes.
  if (model_.CanEdit())
    ShowRestored(model_.EditedStep(), model_.EditedUnit());
  else
    OnBackClicked();
}

// ---- display

// Channel rows, the channel list and the remark boxes of the edited fixture.
void MaterialWindow::ShowRows() {
  // Rebuilds the list from scratch. Shown rows get the fixture's channel description, hidden rows
  // up to ChannelRows get an empty remark, and rows past ChannelRows keep their text.
  RefreshGuard guard(refreshing_);
  channelList_->clear();
  const Fixture& fx = model_.fixture();
  for (int c = 1; c <= kChannels; ++c) {
    const bool shown = model_.ChannelRowShown(c);
    if (c <= model_.ChannelRows()) {
      if (shown) {
        channelList_->addItem(Q(model_.ChannelListItem(c)));
        SetTextIfChanged(remarks_[c], Q(fx.channelDescription[c]));
      } else {
        remarks_[c]->clear();
      }
    }
    rowNumbers_[c]->setVisible(shown);
    values_[c]->setVisible(shown);
    faderSlots_[c]->setVisible(shown);
    fades_[c]->setVisible(shown);
    remarks_[c]->setVisible(shown);
  }
  for (int c = 1; c <= channelList_->count(); ++c) {
    QListWidgetItem* item = channelList_->item(c - 1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // An item draws its check box only once it holds a check state, unticked ones included.
    item->setCheckState(model_.ChannelChecked(c) ? Qt::Checked : Qt::Unchecked);
  }
  // Zero matches neither 1 nor 2, so every row's palette is set again below.
  rowColour_.fill(0);
  ShowChannelSelection();
}

void MaterialWindow::ShowChannelSelection() {
  RefreshGuard guard(refreshing_);
  for (int c = 1; c <= kChannels; ++c) {
    if (QListWidgetItem* item = channelList_->item(c - 1)) {
      const Qt::CheckState state = model_.ChannelChecked(c) ? Qt::Checked : Qt::Unchecked;
      if (item->checkState() != state) item->setCheckState(state);
    }
    // The code is 1 for a ticked channel and 2 for an unticked one; the palette is set only when
    // this code changes for the row.
    const int colour = model_.ChannelChecked(c) ? 1 : 2;
    if (rowColour_[c] == colour) continue;
    rowColour_[c] = colour;
    // A palette, not a style sheet: these boxes repaint on every step.
    const Rgb rgb = model_.ChannelColour(c);
    QPalette palette = values_[c]->palette();
    palette.setColor(QPalette::Base, QColor(rgb.red, rgb.green, rgb.blue));
    values_[c]->setPalette(palette);
    remarks_[c]->setPalette(palette);
  }
}

void MaterialWindow::FinishValueEntry(int c) {
  // The box always ends up showing the value the model keeps.
  const bool taken = model_.FinishValueEntry(c, values_[c]->text().toStdString());
  {
    RefreshGuard guard(refreshing_);
    SetTextIfChanged(values_[c], QString::number(model_.ValueShown(c)));
  }
  // A refused entry: the value from before it is stored and shown, the box stays marked.
  ui::MarkRefused(values_[c], !taken, Q(kValueRefusedTip));
  // A refused entry still pushes the restored value on through ValueStored and XyValueChanged.
  if (!taken) {
    ValueStored(c);
    XyValueChanged(c);
  }
}

void MaterialWindow::ValueEntered(int c, int value, bool taken) {
  {
    RefreshGuard guard(refreshing_);
    // The number is shown even when the model refuses it, and the box is then marked as refused.
    SetTextIfChanged(values_[c], QString::number(value));
  }
  ui::MarkRefused(values_[c], !taken, Q(kValueRefusedTip));
  if (taken) ValueStored(c);
  XyValueChanged(c);
}

// Used by the paste and nudge keys; the model decides whether the value is taken.
void MaterialWindow::ReplaceValue(int c, int value) { ValueEntered(c, value, model_.ReplaceValueEntry(c, value)); }

void MaterialWindow::TimeEntered(int tenths, bool taken) {
  {
    RefreshGuard guard(refreshing_);
    SetTextIfChanged(timeBox_, QString::number(tenths));
  }
  ui::MarkRefused(timeBox_, !taken, Q(kTimeRefusedTip));
  if (taken) ShowTime();
}

void MaterialWindow::FinishTimeEntry() {
  const bool taken = model_.FinishTimeEntry(timeBox_->text().toStdString());
  ShowTime();
  ui::MarkRefused(timeBox_, !taken, Q(kTimeRefusedTip));
}

void MaterialWindow::ShowUnit(int unit) {
  model_.RedrawUnit(unit);
  ShowStep();
}

// The edited step of the edited unit: rows, step count, step list, separator, time.
void MaterialWindow::ShowStep() {
  RefreshGuard guard(refreshing_);
  // Refusal marks are cleared on each redraw of a step.
  for (int c = 1; c <= model_.ChannelRows(); ++c) {
    SetTextIfChanged(values_[c], QString::number(model_.ValueShown(c)));
    ui::MarkRefused(values_[c], false, {});
    const bool fade = model_.FadeShown(c);
    if (fades_[c]->isChecked() != fade) fades_[c]->setChecked(fade);
  }
  stepCountLabel_->setText(Q(model_.StepCountCaption()));
  // Skipped while the user's choice from the list is being handled.
  if (!stepListGuard_) {
    const int count = model_.StepCount();
    // The list always holds 1..count: only a new count needs a refill.
    if (stepList_->count() != count) {
      stepList_->clear();
      QStringList items;
      items.reserve(count);
      for (int s = 1; s <= count; ++s) items << QString::number(s);
      stepList_->addItems(items);
    }
    // Steps are 1-based, so the index is the step minus 1.
    stepList_->setCurrentIndex(model_.EditedStep() - 1);
  }
  if (separator_->isChecked() != model_.SeparatorShown()) separator_->setChecked(model_.SeparatorShown());
  ShowChannelSelection();
  ShowTime();
  ui::MarkRefused(timeBox_, false, {});
  ShowLiveSide();
}

void MaterialWindow::ShowTime() {
  RefreshGuard guard(refreshing_);
  const int t = model_.StepTimeShown();
  // setValue is called only on a change, so valueChanged doesn't fire for an equal time.
  if (timeScroll_->value() != t) timeScroll_->setValue(t);
  SetTextIfChanged(timeBox_, QString::number(t));
  timeLabel_->setText(Q(TenthsSeconds(t)));
}

void MaterialWindow::ShowModes() {
  RefreshGuard guard(refreshing_);
  const int trigger = model_.TriggerMode(), call = model_.CallMode();
  for (int i = 0; i < kModeOptions; ++i) {
    QRadioButton* t = triggers_[static_cast<std::size_t>(i)];
    QRadioButton* k = calls_[static_cast<std::size_t>(i)];
    t->setChecked(i == trigger);
    k->setChecked(i == call);
    // Only trigger options follow TriggerEnabled; call-mode options are not disabled here. The
    // chosen option in each group gets the alert text colour.
    t->setEnabled(model_.TriggerEnabled(i));
    t->setStyleSheet(i == trigger ? ui::TextColourStyle(ui::kAlertColour) : QString());
    k->setStyleSheet(i == call ? ui::TextColourStyle(ui::kAlertColour) : QString());
  }
  separator_->setVisible(model_.SeparatorBoxShown());
}

// Each call sets every unit button's visibility, caption and colour from the model.
void MaterialWindow::ShowUnits() {
  for (int u = 1; u <= kUnits; ++u) {
    QPushButton* b = units_[u];
    b->setVisible(model_.UnitButtonShown(u));
    b->setText(QString::number(model_.UnitCaption(u)));
    const Rgb colour = model_.UnitColour(u);
    // The colour is packed into 24 bits and stored plus 1, so black (key 0) differs from an entry
    // of 0: pure red 255,0,0 is stored as 16711681. The style sheet is replaced only on a change.
    const int key = (colour.red << 16) | (colour.green << 8) | colour.blue;
    if (unitColour_[u] != key + 1) {
      unitColour_[u] = key + 1;
      b->setStyleSheet(BackgroundStyle(colour));
    }
  }
}

void MaterialWindow::BlinkEmptyMaterial() {
  const std::optional<Rgb> colour = model_.Blink();
  // The style sheet changes only when the blink colour changes, including changes to and from no
  // colour.
  if (colour == shownBlink_) return;
  shownBlink_ = colour;
  stepCountLabel_->setStyleSheet(BackgroundStyle(colour));
}

void MaterialWindow::RemarkFocused(int c) {
  // The guard keeps the edit box's textChanged handler from storing the description back.
  const Text& description = model_.FocusRemark(c);
  RefreshGuard guard(refreshing_);
  SetTextIfChanged(remarkEdit_, Q(description));
}

// ---- keys and mouse

bool MaterialWindow::NavigationKey(QObject* watched, char32_t typed) {
  // Free-text boxes keep their commas and full stops.
  if (watched == name_ || watched == remarkEdit_) return false;
  const int direction = StepKey(typed);
  // Zero means the key is not a step key, so it goes on to the other handlers.
  if (direction == 0) return false;
  if (direction < 0)
    model_.PreviousStep();
  else
    model_.NextStep();
  ShowStep();
  return true;
}

bool MaterialWindow::ValueKey(int c, char32_t typed) {
  // kDrop swallows the key; any other key reaches the box as typed.
  switch (ValueBoxKey(typed)) {
    case BoxKey::kCopy:
      model_.CopyValue(c);
      return true;
    case BoxKey::kPaste:
      ReplaceValue(c, model_.ValueClipboard());
      return true;
    case BoxKey::kDown:
      ReplaceValue(c, model_.NudgedValue(c, -1));
      return true;
    case BoxKey::kUp:
      ReplaceValue(c, model_.NudgedValue(c, 1));
      return true;
    case BoxKey::kDrop:
      return true;
    default:
      return false;
  }
}

bool MaterialWindow::TimeKey(char32_t typed) {
  switch (TimeBoxKey(typed)) {
    // The box text goes to every step; then the entry is finished and a new one begun, as Enter
    // does.
    case BoxKey::kAllSteps:
      model_.TimeToAllSteps(timeBox_->text().toStdString());
      // What the box shows is taken (or refused) now; a new entry begins.
      FinishTimeEntry();
      model_.BeginTimeEntry();
      return true;
    case BoxKey::kCopy:
      model_.CopyTime(timeBox_->text().toStdString());
      return true;
    case BoxKey::kPaste: {
      const int t = model_.TimeClipboard();
      // Pasting replaces the entry with the time clipboard, which TimeEntered shows and marks.
      TimeEntered(t, model_.ReplaceTimeEntry(t));
      return true;
    }
    case BoxKey::kDrop:
      return true;
    default:
      return false;
  }
}

bool MaterialWindow::eventFilter(QObject* watched, QEvent* event) {
  // LiveEvent sees every event first and may consume it.
  if (LiveEvent(watched, event)) return true;
  const QEvent::Type type = event->type();
  // Keys are ignored while a redraw is running. Within a box, the return value of its key handler
  // decides whether the key is consumed.
  if (type == QEvent::KeyPress && !refreshing_) {
    const char32_t typed = ui::TypedCharacter(static_cast<QKeyEvent*>(event));
    if (NavigationKey(watched, typed)) return true;
    // Every key in the time box that passes the step keys ends here; the keys TimeKey doesn't
    // handle reach the box.
    if (watched == timeBox_) return TimeKey(typed);
    if (watched == separator_ && AllStepsKey(typed)) {
      model_.SeparatorToAllSteps(separator_->isChecked());
      return true;
    }
    for (int c = 1; c <= kChannels; ++c) {
      if (watched == values_[c]) return ValueKey(c, typed);
      if (watched == fades_[c] && AllStepsKey(typed)) {
        model_.FadeToAllSteps(c, fades_[c]->isChecked());
        return true;
      }
    }
  } else if (type == QEvent::MouseButtonDblClick) {
    for (int c = 1; c <= kChannels; ++c) {
      if (watched == values_[c]) {
        // A double-click on a value box enters the value clipboard.
        const int value = model_.ValueClipboard();
        ValueEntered(c, value, model_.EnterValue(c, value));
        return true;
      }
      if (watched == remarks_[c]) {
        // A double-click on a remark toggles the remark panel and loads that channel's remark into
        // it.
        ShowRemarkPanel(!remarkPanel_->isVisible());
        RemarkFocused(c);
        return true;
      }
    }
  } else if (type == QEvent::FocusIn) {
    // Focus in begins an entry, so a later refusal can fall back to the value from before it.
    if (watched == timeBox_) model_.BeginTimeEntry();
    for (int c = 1; c <= kChannels; ++c) {
      if (watched == remarks_[c]) RemarkFocused(c);
      if (watched == values_[c]) model_.BeginValueEntry(c);
    }
  } else if (type == QEvent::FocusOut) {
    // The entry ends: a refused text gives way to the value from before it.
    if (watched == timeBox_) FinishTimeEntry();
    for (int c = 1; c <= kChannels; ++c)
      if (watched == values_[c]) FinishValueEntry(c);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace v860
