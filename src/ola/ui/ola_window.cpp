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

QString Q(const char* text) { return QString::fromUtf8(text); }

}  // namespace

FormDMX输出::FormDMX输出(Console& console, OlaOutput& output, QWidget* parent)
    : QDialog(parent), console_(console), output_(output) {
  setObjectName(Q("FormDMX输出"));
  setWindowTitle(Q("DMX输出(OLA)"));
  Check输出 = new QCheckBox(Q("输出到OLA宇宙"), this);
  Check输出->setObjectName(Q("Check输出"));
  TextOLA宇宙 = new QLineEdit(this);
  TextOLA宇宙->setObjectName(Q("TextOLA宇宙"));
  TextOLA宇宙->setMaxLength(5);
  TextOLA宇宙->setToolTip(Q("OLA的宇宙号，1到65535"));
  Label状态 = new QLabel(this);
  Label状态->setObjectName(Q("Label状态"));
  Label状态->setWordWrap(true);
  Command确定 = new QPushButton(Q("确定"), this);
  Command确定->setObjectName(Q("Command确定"));
  Command确定->setDefault(true);
  Command取消 = new QPushButton(Q("取消"), this);
  Command取消->setObjectName(Q("Command取消"));

  auto* row = new QHBoxLayout;
  row->addWidget(Check输出);
  row->addWidget(TextOLA宇宙);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Command确定);
  buttons->addWidget(Command取消);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(Label状态);
  layout->addLayout(buttons);

  connect(Command确定, &QPushButton::clicked, this, [this] { Command确定_Click(); });
  connect(Command取消, &QPushButton::clicked, this, &QDialog::reject);
  // Typing a number means output to it.
  connect(TextOLA宇宙, &QLineEdit::textEdited, this, [this] { Check输出->setChecked(true); });
}

void FormDMX输出::Open() {
  const int universe = output_.Universe();
  Check输出->setChecked(universe > 0);
  TextOLA宇宙->setText(QString::number(universe > 0 ? universe : 1));
  TextOLA宇宙->setProperty("refused", false);
  Label状态->setText(Q("每帧发送DMX512的1到512通道，与是否连接设备无关。olad的端口：") +
                     QString::number(OlaOutput::PortFromEnvironment()));
  show();
  raise();
  activateWindow();
  TextOLA宇宙->setFocus();
  TextOLA宇宙->selectAll();
}

void FormDMX输出::Command确定_Click() {
  int universe = 0;
  if (Check输出->isChecked()) {
    const auto number = ParseUniverse(TextOLA宇宙->text().trimmed().toStdString());
    if (!number) {
      TextOLA宇宙->setProperty("refused", true);
      console_.dialogs.Inform("OLA宇宙号为1到65535的整数。");
      TextOLA宇宙->setFocus();
      TextOLA宇宙->selectAll();
      return;
    }
    universe = *number;
  }
  output_.SetUniverse(universe);
  if (!console_.SetSetting(kOlaUniverseKey, std::to_string(universe)))
    console_.dialogs.Inform("设置无法写入set.ini，DMX输出(OLA)的选择只在本次运行有效。");
  accept();
}

OlaHost::OlaHost(Console& console, QWidget* mainWindow) {
  setObjectName(Q("olaHost"));
  window = std::make_unique<FormDMX输出>(console, *output, mainWindow);
  window->hide();
}

OlaHost::~OlaHost() = default;

OlaHost* FindOlaHost(const ConsoleApp& app) { return FindOwned<OlaHost>(app); }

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
  auto host = std::make_unique<OlaHost>(console, &window);
  OlaHost* h = host.get();
  // A stored choice is taken as it is; nothing is written until the user chooses.
  const std::string stored = console.Setting(kOlaUniverseKey);
  if (const auto universe = ParseUniverse(stored)) h->output->SetUniverse(*universe);
  console.link.onRoomFrame.push_back([output = h->output](const RoomFrame& frame) { output->Offer(frame.data()); });
  // Busy while the output is on, and once more after it was switched off to clear the status.
  console.scheduler.Add(
      Tier::k10ms,
      [output = h->output, &console] { console.outputStatus = OutputStatusText(output->State(), output->Universe()); },
      [output = h->output, &console] {
        const bool busy =
            output->Universe() != 0 || console.outputStatus != OutputStatusText(output->State(), output->Universe());
        return busy ? kDueNow : kDueNever;
      });
  QObject::connect(action, &QAction::triggered, h, [h] { h->window->Open(); });
  app.owned.push_back(std::move(host));
}

}  // namespace v860
