/*
 * Builds the door-plate page (five instruction labels, one group box of radio options per room
 * state, and the 生成文件 and 读取文件 buttons) as a view over a DoorPlateEditor. Every click on an option
 * and every load goes to the model first, and then ShowRecord redraws all five groups from the
 * record. The buttons therefore always follow the record rather than their own checked state.
 * Saving calls the model directly and does no redraw.
 */
#include "doorplate/ui/door_plate_window.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/main_window.h"
#include "app/ui/window_helpers.h"

namespace v860 {

using ui::Q;

DoorPlateWindow::DoorPlateWindow(Console& console, MainWindow& mainWindow) : mainWindow_(mainWindow), model_(console) {
  setObjectName(QStringLiteral("Form门牌灯"));
  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* page = new QWidget;
  scroll->setWidget(page);
  auto* layout = new QVBoxLayout(page);

  auto* steps = new QHBoxLayout;
  for (const char* line :
       {"1.选择颜色", "2.生成PAI.bin", "3.网线插入NLINK", "4.插入U盘V-860/PAI.bin", "5.网线插回LINK"}) {
    auto* label = new QLabel(QString::fromUtf8(line), page);
    steps->addWidget(label);
  }
  steps->addStretch();
  layout->addLayout(steps);

  // Each group takes only the indexes that OptionState maps to its state. An index mapped outside
  // 0..4 gets no button and leaves a null slot in options_. ShowRecord filters the same way, so it
  // never reaches such a slot.
  for (int state = 0; state < kDoorPlateStates; ++state) {
    auto* group = new QGroupBox(QString::fromUtf8(DoorPlateStateLabel(state)), page);
    group->setObjectName(QStringLiteral("Frame%1").arg(QString::fromUtf8(DoorPlateStateLabel(state))));
    auto* row = new QHBoxLayout(group);
    // One exclusive group per state; none is chosen until a click or a file.
    auto* buttons = new QButtonGroup(group);
    for (int index = 1; index <= kDoorPlateOptions; ++index) {
      if (OptionState(index) != state) continue;
      auto* option = new QRadioButton(Q(OptionCaption(index)), group);
      option->setObjectName(QStringLiteral("Options(%1)").arg(index));
      option->setToolTip(Q(OptionCode(index)));
      // The button id is the option index, the same number options_ and the click handler use.
      buttons->addButton(option, index);
      row->addWidget(option);
      options_[static_cast<std::size_t>(index)] = option;
      // The index is captured by value because the lambda runs long after this loop has ended.
      connect(option, &QRadioButton::clicked, this, [this, index] { OptionClicked(index); });
    }
    row->addStretch();
    layout->addWidget(group);
  }

  auto* actions = new QHBoxLayout;
  auto* save = new QPushButton(QStringLiteral("生成文件"), page);
  save->setObjectName(QStringLiteral("Create_File"));
  auto* load = new QPushButton(QStringLiteral("读取文件"), page);
  load->setObjectName(QStringLiteral("Read_File"));
  auto* note = new QLabel(QStringLiteral("仅支持铂岚协议"), page);
  note->setObjectName(QStringLiteral("Label说明"));
  actions->addWidget(save);
  actions->addWidget(load);
  actions->addWidget(note);
  actions->addStretch();
  layout->addLayout(actions);
  layout->addStretch();
  // Saving is wired straight to the model because it is not followed by a redraw. Loading goes
  // through LoadClicked so that the buttons are redrawn after the file is read.
  connect(save, &QPushButton::clicked, this, [this] { model_.SaveToFile(); });
  connect(load, &QPushButton::clicked, this, [this] { LoadClicked(); });
}

// Redraws before showing, because the record may have changed through model() while the window was
// hidden.
void DoorPlateWindow::Open() {
  ShowRecord();
  mainWindow_.ShowInMainWindow(this);
}

void DoorPlateWindow::OptionClicked(int index) {
  model_.ChooseOption(index);
  ShowRecord();
}

void DoorPlateWindow::LoadClicked() {
  model_.LoadFromFile();
  ShowRecord();
}

// For each state, the one option the record selects is checked and any other checked option is
// cleared. If a state's colour has no option (SelectedOption gives 0), that group shows nothing
// checked.
void DoorPlateWindow::ShowRecord() {
  for (int state = 0; state < kDoorPlateStates; ++state) {
    const int selected = model_.SelectedOption(state);
    for (int index = 1; index <= kDoorPlateOptions; ++index) {
      if (OptionState(index) != state) continue;
      QRadioButton* option = options_[static_cast<std::size_t>(index)];
      if (index == selected) {
        option->setChecked(true);
      } else if (option->isChecked()) {
        // An exclusive group cannot uncheck its checked button directly.
        option->group()->setExclusive(false);
        option->setChecked(false);
        // Exclusivity is restored straight away, so user clicks still switch between the group's
        // options.
        option->group()->setExclusive(true);
      }
    }
  }
}

}  // namespace v860
