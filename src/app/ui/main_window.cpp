#include "app/ui/main_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "app/ui/exit_question.h"

namespace v860 {

namespace {

struct Entry {
  const char* name;
  const char* caption;
  const char* parent;  // sub-menu holding the entry, or nullptr for the menu bar
};

// The menu bar in order, captions with their spaces.
const Entry kEntries[] = {
    {"设备", "    设备    ", nullptr},
    {"串口连接", " 串口连接 ", "设备"},
    {"Wifi连接", " Wifi连接 ", "设备"},
    {"TCP/IP连接", " TCP/IP连接 ", "设备"},
    {"重启设备", " 重启设备 ", "设备"},
    {"全局设置", " 全局设置 ", nullptr},
    {"场景", "    场景    ", nullptr},
    {"灯具", "    灯具    ", nullptr},
    {"下载到设备", "  下载到设备  ", nullptr},
    {"读取电脑文件", " 读取电脑文件 ", nullptr},
    {"保存到电脑", " 保存到电脑 ", nullptr},
    {"测试升级", "测试升级 ", nullptr},
    {"门牌灯", "门牌灯", nullptr},
    {"读取古老文件", " 读取古老文件", nullptr},
};

}  // namespace

MainWindow::MainWindow(Console& console, bool manualTicks, QWidget* parent) : QMainWindow(parent), console_(console), manualTicks_(manualTicks) {
  setObjectName(QStringLiteral("Form主界面"));
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("clientArea"));
  client_->installEventFilter(this);
  setCentralWidget(client_);
  BuildStartHint();
  resize(1024, 720);

  BuildMenus();
  RefreshCaption();

  mainTimer_.setSingleShot(true);
  mainTimer_.setTimerType(Qt::PreciseTimer);
  connect(&mainTimer_, &QTimer::timeout, this, [this] {
    RunTick();
    ArmMainTimer();
  });
  // Whatever brought work (an edit, a received byte, a queued command, a window switch), it
  // came through the event loop: before the loop sleeps again, the timer is set for it. Loops
  // that never sleep (processEvents in a wait) pass by `awake` instead.
  if (!manualTicks_) {
    QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
    connect(events, &QAbstractEventDispatcher::aboutToBlock, this, &MainWindow::ArmMainTimer);
    connect(events, &QAbstractEventDispatcher::awake, this, &MainWindow::ArmMainTimer);
    ArmMainTimer();
  }

  closeTimer_.setSingleShot(true);
  connect(&closeTimer_, &QTimer::timeout, this, &MainWindow::OnCloseTimer);

  // Deferred commands run after the timer's slot: their dialogs must not hold the timer.
  console_.runAfterTick = [window = QPointer<MainWindow>(this)](std::function<void()> work) {
    if (window)
      QMetaObject::invokeMethod(window, std::move(work), Qt::QueuedConnection);
    else
      work();
  };

  console_.onRestart.push_back([this] {
    RefreshCaption();
    closeTimer_.start(600);
  });
}

void MainWindow::ArmMainTimer() {
  RefreshCaption();
  if (manualTicks_) return;
  const std::int64_t due = console_.scheduler.NextDueMs();
  if (due == kDueNever) {
    mainTimer_.stop();
    return;
  }
  if (mainTimer_.isActive() && due == armedForMs_) return;
  armedForMs_ = due;
  const std::int64_t wait = std::clamp<std::int64_t>(due - console_.clock.NowMs(), 0, 3'600'000);
  mainTimer_.start(static_cast<int>(wait));
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("menuBar"));
  // Yellow menu bar and sub-menus.
  bar->setStyleSheet(QStringLiteral("QMenuBar, QMenu { background-color: rgb(255, 255, 0); }"));
  std::map<QString, QMenu*> menus;
  for (const Entry& e : kEntries) {
    const QString name = QString::fromUtf8(e.name);
    const QString caption = QString::fromUtf8(e.caption);
    QAction* action = nullptr;
    if (QString::fromUtf8(e.name) == QStringLiteral("设备")) {
      QMenu* menu = bar->addMenu(caption);
      menu->setObjectName(name);
      menus[name] = menu;
      action = menu->menuAction();
    } else if (e.parent) {
      action = menus[QString::fromUtf8(e.parent)]->addAction(caption);
    } else {
      action = bar->addAction(caption);
    }
    action->setObjectName(name);
    // Entries whose work is not installed yet stay visible but disabled.
    if (name != QStringLiteral("设备")) action->setEnabled(false);
    actions_[name] = action;
  }

  SetMenuHandler(QStringLiteral("重启设备"), [this] { OnRestartClicked(); });
  SetMenuHandler(QStringLiteral("下载到设备"), [this] { console_.pendingDownload.Raise(); });
}

void MainWindow::RunTick() {
  console_.scheduler.Tick();
  RefreshCaption();
}

void MainWindow::BuildStartHint() {
  // Until the first window is shown, the empty client area says where to begin.
  QString text = QString::fromUtf8(
      "从这里开始：\n"
      "  1. 设备 → 串口连接 / Wifi连接 / TCP/IP连接：连接控制器\n"
      "  2. 灯具：配置灯具、它们的地址和素材\n"
      "  3. 场景：为每个场景安排程序\n"
      "  或者 读取电脑文件：打开已有的工程");
  if (qEnvironmentVariableIntValue("V860_LOOPBACK_ONLY") == 1)
    text += QString::fromUtf8("\n\n演示：控制器模拟器只在本机回环地址上运行，演示文件夹是\n  ") +
            QString::fromStdString(console_.programFolder.string());
  startHint_ = new QLabel(text, client_);
  startHint_->setObjectName(QStringLiteral("Label开始提示"));
  startHint_->setAlignment(Qt::AlignCenter);
  startHint_->setWordWrap(true);
  startHint_->setStyleSheet(QStringLiteral("color: rgb(90, 90, 90);"));
  startHint_->setGeometry(client_->rect());
}

QAction* MainWindow::MenuAction(const QString& name) const {
  const auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::SetMenuHandler(const QString& name, std::function<void()> handler) {
  QAction* action = MenuAction(name);
  if (!action) return;
  disconnect(action, &QAction::triggered, nullptr, nullptr);
  connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
  action->setEnabled(true);
}

void MainWindow::EnableMenusForDownload(bool shown) {
  // Every entry of the bar: nothing takes the download's window out of view or changes the
  // project under it (the controller would end up with one project while the console shows
  // another, and "下载成功！" would go unseen).
  for (QAction* a : menuBar()->actions()) a->setVisible(shown);
}

void MainWindow::PrepareWhenIdle(QWidget* window, std::function<void()> fill) {
  if (manualTicks_ || !window) return;
  // Well after the main window's own first drawing, and before a person reaches a menu.
  QTimer::singleShot(kPrepareAfterMs, window, [this, window, fill = std::move(fill)] {
    if (window == lastShown_ || window->isVisible()) return;
    if (fill) fill();
    window->setParent(client_);
    window->setGeometry(client_->rect());
    QTimer::singleShot(kPrepareBandGapMs, window, [this, window] { PrepareBand(window, 0); });
  });
}

void MainWindow::PrepareBand(QWidget* window, int band) {
  // One band of the window per turn of the event loop: a person's click waits for one band
  // at most, never for the whole window's first drawing.
  if (band >= kPrepareBands || window == lastShown_ || window->isVisible()) return;
  const int height = (window->height() + kPrepareBands - 1) / kPrepareBands;
  // The first turn draws one pixel: what drawing first needs (the layouts) is done then.
  const QRect part = band == 0 ? QRect(0, 0, 1, 1) : QRect(0, (band - 1) * height, window->width(), height);
  QPixmap drawn(part.size());
  window->render(&drawn, QPoint(), QRegion(part));
  QTimer::singleShot(kPrepareBandGapMs, window, [this, window, band] { PrepareBand(window, band + 1); });
}

void MainWindow::ShowInMainWindow(QWidget* window) {
  if (!window || window == lastShown_) return;
  QWidget* previous = lastShown_;
  lastShown_ = window;
  console_.activeEditor = ActiveEditor::kNone;
  if (startHint_) startHint_->hide();
  window->setParent(client_);
  window->setGeometry(client_->rect());
  window->show();
  window->raise();
  if (previous) previous->hide();
  for (auto& hook : onShowWindow) hook();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) {
    if (lastShown_) lastShown_->setGeometry(client_->rect());
    if (startHint_) startHint_->setGeometry(client_->rect());
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::RefreshCaption() {
  // Runs whenever the event loop is about to sleep: touch the window only when the text changed.
  std::string caption = console_.Caption();
  if (caption == shownCaption_) return;
  shownCaption_ = std::move(caption);
  setWindowTitle(QString::fromStdString(shownCaption_));
}

void MainWindow::OnRestartClicked() {
  console_.RestartController();  // calls onRestart: caption and the 600 ms close timer
}

void MainWindow::OnCloseTimer() {
  const int interval = closeTimer_.interval();
  if (interval == 600) {
    if (closeSerialPort) closeSerialPort();
    closeTimer_.setInterval(0);
  } else if (interval == 644) {
    if (closeSerialPort) closeSerialPort();
    QApplication::processEvents();
    quitting_ = true;
    QApplication::quit();
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (quitting_) {
    event->accept();
    return;
  }
  event->ignore();
  // The exit restarts the controller: in the middle of a transfer that leaves it half
  // written. Said so first, with staying as the default; staying lets the transfer go on.
  const auto& underWay = ExitQuestion::Of(*this).transferUnderWay;
  const std::string transfer = underWay ? underWay() : std::string();
  if (!transfer.empty() && !console_.dialogs.AskYesNoDefaultNo(transfer + "\n要关闭程序吗？")) return;
  if (reconnectForExit) reconnectForExit();
  for (auto& hook : onExitQuestion) hook();
  bool quit = false;
  if (console_.history.Dirty()) {
    // Unsaved work is saved, given up or kept knowingly, as before a load.
    switch (console_.dialogs.AskSaveChanges(kExitUnsavedQuestion)) {
      case SaveAnswer::kSave:
        if (console_.saveProjectFile) console_.saveProjectFile();
        quit = !console_.history.Dirty();  // a cancelled or failed save keeps the console open
        break;
      case SaveAnswer::kDiscard:
        quit = true;
        break;
      case SaveAnswer::kCancel:
        break;
    }
  } else {
    // The answers mean what they always did, and Enter stays.
    quit = !transfer.empty() || console_.dialogs.AskYesNoDefaultNo("要关闭程序吗？");
  }
  if (quit) {
    console_.RestartController();
    hide();
    closeTimer_.start(644);
  } else if (openGlobalSettings) {
    openGlobalSettings();
  }
}

}  // namespace v860
