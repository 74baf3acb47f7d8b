/*
 * Builds a floating window that fills the edited material from a library file, through a QuickCall
 * model that shares the material window's editor. Choosing a folder refills the file list;
 * choosing a file or a row's target redraws the rows from the model. Each row pairs a read-only
 * source box with a combo of target channels. Open runs LoadOnce the first time, enters the model,
 * then refills every combo. 写入素材 asks the model to write; only on success is the editor entered
 * again and the window hidden. The refreshing_ flag keeps the window's own filling of the lists
 * from reaching the model.
 */
#include "materials/ui/quick_call_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/window_helpers.h"
#include "fixtures/ui/fixture_window.h"
#include "materials/ui/material_window.h"

namespace v860 {

namespace {

using ui::Button;
using ui::ControlName;
using ui::Q;
using ui::RefreshGuard;

}  // namespace

// QuickCall is built over the console and materials.model(), so it works on the same edited
// material the material window shows.
QuickCallWindow::QuickCallWindow(Console& console, MaterialWindow& materials, QWidget* parent)
    : QWidget(parent, Qt::Tool), materials_(materials), model_(console, materials.model()) {
  setObjectName(QStringLiteral("Form快速调用素材"));
  setWindowTitle(Q("快速调用素材"));
  setMinimumSize(620, 440);

  auto* layout = new QHBoxLayout(this);
  auto* lists = new QVBoxLayout;
  auto* folderFrame = new QGroupBox(Q("素材文件夹"), this);
  folderFrame->setObjectName(Q("Frame素材文件夹"));
  auto* folderLayout = new QVBoxLayout(folderFrame);
  folders_ = new QListWidget(folderFrame);
  folders_->setObjectName(Q("List素材文件夹"));
  folders_->setMinimumWidth(200);
  folderLayout->addWidget(folders_);
  auto* fileFrame = new QGroupBox(Q("素材"), this);
  fileFrame->setObjectName(Q("Frame素材"));
  auto* fileLayout = new QVBoxLayout(fileFrame);
  files_ = new QListWidget(fileFrame);
  files_->setObjectName(Q("List素材"));
  fileLayout->addWidget(files_);
  lists->addWidget(folderFrame, 1);
  lists->addWidget(fileFrame, 2);
  layout->addLayout(lists, 1);

  auto* right = new QVBoxLayout;
  auto* rowFrame = new QGroupBox(Q("通道"), this);
  rowFrame->setObjectName(Q("Frame通道"));
  auto* grid = new QGridLayout(rowFrame);
  grid->setVerticalSpacing(3);
  const QString greyStyle = ui::BackgroundStyle(kQuickRowClearedColour);
  // Rows run from 1 to kQuickRows so that index i matches model_.Row(i); slot 0 of sources_ and
  // targets_ stays null.
  for (int i = 1; i <= kQuickRows; ++i) {
    auto* source = new QLineEdit(rowFrame);
    source->setObjectName(ControlName("Text通道", i));
    source->setReadOnly(true);
    source->setFixedWidth(120);
    source->setStyleSheet(greyStyle);
    auto* target = new QComboBox(rowFrame);
    target->setObjectName(ControlName("Combo通道", i));
    target->setMinimumWidth(170);
    grid->addWidget(source, i - 1, 0);
    grid->addWidget(target, i - 1, 1);
    sources_[static_cast<std::size_t>(i)] = source;
    targets_[static_cast<std::size_t>(i)] = target;
    // activated is emitted only for a user's choice, not for setCurrentIndex, and every row is
    // redrawn from the model after it is stored.
    connect(target, &QComboBox::activated, this, [this, i](int index) {
      if (refreshing_) return;
      model_.SetTarget(i, index);
      ShowRows();
    });
  }
  // The stretch sits on the row after the last one, so spare height gathers below the rows instead
  // of spreading them apart.
  grid->setRowStretch(kQuickRows, 1);
  right->addWidget(rowFrame, 1);
  auto* write = Button(this, Q("Command写入素材"), "写入素材");
  auto* exit = Button(this, Q("Command退出"), "退出");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(write);
  buttons->addWidget(exit);
  right->addLayout(buttons);
  layout->addLayout(right);

  // Clearing a list emits currentRowChanged with -1, which is skipped here; a new folder refills
  // the files before the rows are redrawn.
  connect(folders_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (refreshing_ || row < 0) return;
    model_.ChooseFolder(row);
    ShowFiles();
    ShowRows();
  });
  connect(files_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (refreshing_ || row < 0) return;
    model_.ChooseFile(row);
    ShowRows();
  });
  connect(write, &QPushButton::clicked, this, [this] { WriteMaterial(); });
  connect(exit, &QPushButton::clicked, this, [this] { hide(); });
}

void QuickCallWindow::LoadOnce() {
  loaded_ = true;
  model_.Load();
  // The guard keeps the row changes caused by clear and addItem from choosing a folder in the
  // model.
  RefreshGuard guard(refreshing_);
  folders_->clear();
  for (const auto& folder : model_.Folders()) folders_->addItem(Q(DisplayName(folder)));
  ShowFiles();
}

void QuickCallWindow::Open() {
  if (!loaded_) LoadOnce();
  // Enter runs before the combos are filled, because Targets reflect the edited fixture at this
  // opening.
  model_.Enter();
  {
    RefreshGuard guard(refreshing_);
    QStringList items;
    for (const Text& item : model_.Targets()) items << Q(item);
    // The combos are emptied and refilled on every Open; ShowRows, after the guard is released,
    // then sets each chosen index.
    for (int i = 1; i <= kQuickRows; ++i) {
      QComboBox* target = targets_[static_cast<std::size_t>(i)];
      target->clear();
      target->addItems(items);
    }
  }
  ShowRows();
  // The window is placed only when it is not already shown, so an open window keeps its place. It
  // goes beside the 素材模板 button when found by name, otherwise beside the material window.
  if (!isVisible()) {
    adjustSize();
    const QWidget* button = materials_.findChild<QWidget*>(QStringLiteral("Command素材模板"));
    ui::PlaceBeside(this, button ? button : &materials_);
  }
  show();
  raise();
  activateWindow();
}

void QuickCallWindow::WriteMaterial() {
  // A refused write leaves the window open and the editor untouched.
  if (!model_.Write()) return;
  materials_.Open();
  hide();
}

void QuickCallWindow::ShowFiles() {
  RefreshGuard guard(refreshing_);
  files_->clear();
  for (const auto& file : model_.Files()) files_->addItem(Q(DisplayName(file)));
  // This runs under the guard, so selecting the model's chosen file does not call ChooseFile
  // again.
  files_->setCurrentRow(model_.ChosenFile());
}

void QuickCallWindow::ShowRows() {
  RefreshGuard guard(refreshing_);
  for (int i = 1; i <= kQuickRows; ++i) {
    const QuickRow& row = model_.Row(i);
    QLineEdit* source = sources_[static_cast<std::size_t>(i)];
    QComboBox* target = targets_[static_cast<std::size_t>(i)];
    source->setText(Q(row.remark));
    source->setToolTip(QString::number(row.source));
    source->setVisible(row.shown);
    // A target beyond the combo's items falls back to item 0; with three items, a target of 5
    // shows index 0.
    target->setCurrentIndex(row.target < target->count() ? row.target : 0);
    target->setVisible(row.shown);
  }
}

}  // namespace v860
