/*
 * A dialog for choosing the OLA universe, plus the setup functions that hook the output into the
 * console. CreateOlaOutput makes the owner only when OLA was built in. ConnectOlaOutput then adds
 * the menu action, applies the stored universe, feeds every room frame to the output and schedules
 * caption updates. Open loads the output's current choice into the window; OkClicked checks it,
 * applies it and stores it.
 */
#include "ola/ui/ola_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>

#include "app/console.h"
#include "app/ui/install.h"
#include "app/ui/main_window.h"
#include "app/ui/startup.h"

namespace v860 {

namespace {

// The literals are UTF-8 Chinese text, so they are converted explicitly.
QString Q(const char* text) { return QString::fromUtf8(text); }

}  // namespace

OlaWindow::OlaWindow(Console& console, OlaOutput& output, QWidget* parent)
    : QDialog(parent), console_(console), output_(output) {
  setObjectName(Q("FormDMX输出"));
  setWindowTitle(Q("DMX输出(OLA)"));
  outputBox_ = new QCheckBox(Q("输出到OLA宇宙"), this);
  outputBox_->setObjectName(Q("Check输出"));
  universeBox_ = new QLineEdit(this);
  universeBox_->setObjectName(Q("TextOLA宇宙"));
  universeBox_->setMaxLength(5);
  universeBox_->setToolTip(Q("OLA的宇宙号，1到65535"));
  statusLabel_ = new QLabel(this);
  statusLabel_->setObjectName(Q("Label状态"));
  statusLabel_->setWordWrap(true);
  auto* ok = new QPushButton(Q("确定"), this);
  ok->setObjectName(Q("Command确定"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q("取消"), this);
  cancel->setObjectName(Q("Command取消"));

  auto* row = new QHBoxLayout;
  row->addWidget(outputBox_);
  row->addWidget(universeBox_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(statusLabel_);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Typing a number means output to it.
  connect(universeBox_, &QLineEdit::textEdited, this, [this] { outputBox_->setChecked(true); });
}

void OlaWindow::Open() {
  const int universe = output_.Universe();
  // When the output is off, the box is unchecked and 1 is proposed as the universe.
  outputBox_->setChecked(universe > 0);
  universeBox_->setText(QString::number(universe > 0 ? universe : 1));
  // Clears the mark a refusal in OkClicked left from an earlier opening.
  universeBox_->setProperty("refused", false);
  statusLabel_->setText(Q("每帧发送DMX512的1到512通道，与是否连接设备无关。olad的端口：") +
                        QString::number(OlaOutput::PortFromEnvironment()));
  show();
  raise();
  activateWindow();
  universeBox_->setFocus();
  universeBox_->selectAll();
}

void OlaWindow::OkClicked() {
  // An unchecked box means 0, off, whatever the field holds.
  int universe = 0;
  if (outputBox_->isChecked()) {
    const auto number = ParseUniverse(universeBox_->text().trimmed().toStdString());
    if (!number) {
      // Returning leaves the window open and the output unchanged until a valid number is given or
      // the window is cancelled.
      universeBox_->setProperty("refused", true);
      console_.dialogs.Inform("OLA宇宙号为1到65535的整数。");
      universeBox_->setFocus();
      universeBox_->selectAll();
      return;
    }
    universe = *number;
  }
  // Applied before storing, so the choice takes effect for this run even when set.ini cannot be
  // written.
  output_.SetUniverse(universe);
  if (!console_.SetSetting(kOlaUniverseKey, std::to_string(universe)))
    console_.dialogs.Inform("设置无法写入set.ini，DMX输出(OLA)的选择只在本次运行有效。");
  accept();
}

OlaOutputOwner::OlaOutputOwner(Console& console, QWidget* mainWindow) {
  setObjectName(Q("olaOutput"));
  // The `output` member initializer runs before this body, so `*output` is valid here. The window
  // is parented to the main window but owned by `window`.
  window = std::make_unique<OlaWindow>(console, *output, mainWindow);
  window->hide();
}

OlaOutputOwner::~OlaOutputOwner() = default;

OlaOutputOwner* FindOlaOutput(const ConsoleApp& app) { return FindOwned<OlaOutputOwner>(app); }

void CreateOlaOutput(ConsoleApp& app) {
  // Without OLA no owner is created; ConnectOlaOutput disables the menu action rather than looking
  // for one.
  if (!OlaOutput::Available()) return;
  app.owned.push_back(std::make_unique<OlaOutputOwner>(*app.console, app.window.get()));
}

void ConnectOlaOutput(ConsoleApp& app) {
  Console& console = *app.console;
  MainWindow& window = *app.window;
  QMenu* menu = window.menuBar()->findChild<QMenu*>(Q("设备"));
  Q_ASSERT(menu);
  QAction* action = menu->addAction(Q(" DMX输出(OLA)… "));
  action->setObjectName(Q("DMX输出(OLA)"));
  if (!OlaOutput::Available()) {
    action->setText(Q(" DMX输出(OLA)：本程序编译时没有OLA，不可用 "));
    action->setEnabled(false);
    return;
  }
  OlaOutputOwner* h = &Require<OlaOutputOwner>(app, "OLA输出");
  // A stored choice is taken as it is; nothing is written until the user chooses.
  const std::string stored = console.Setting(kOlaUniverseKey);
  // A missing or unparsable stored value leaves the output off and is not overwritten.
  if (const auto universe = ParseUniverse(stored)) h->output->SetUniverse(*universe);
  // The observer captures the shared_ptr, so the output lives as long as the observer does.
  console.link.onRoomFrame.push_back([output = h->output](const RoomFrame& frame) { output->Offer(frame.data()); });
  // Busy while the output is on, and once more after it was switched off to clear the status.
  console.scheduler.Add(
      Tier::k10ms,
      [output = h->output, &console] { console.outputStatus = OutputStatusText(output->State(), output->Universe()); },
      [output = h->output, &console] {
        // After switching off, the status differs from the off text for one round; that round
        // writes it, the next finds them equal and returns kDueNever.
        const bool busy =
            output->Universe() != 0 || console.outputStatus != OutputStatusText(output->State(), output->Universe());
        return busy ? kDueNow : kDueNever;
      });
  // With `h` as the context object, the connection ends when the owner is destroyed.
  QObject::connect(action, &QAction::triggered, h, [h] { h->window->Open(); });
}

}  // namespace v860
