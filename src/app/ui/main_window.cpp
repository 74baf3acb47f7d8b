#include "app/ui/main_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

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

const char* const kHiddenDuringDownload[] = {"设备",       "全局设置",     "场景",       "灯具",
                                             "下载到设备", "读取电脑文件", "保存到电脑", "测试升级"};

}  // namespace

MainWindow::MainWindow(Console& console, QWidget* parent) : QMainWindow(parent), console_(console) {
  setObjectName(QStringLiteral("Form主界面"));
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("clientArea"));
  client_->installEventFilter(this);
  setCentralWidget(client_);
  resize(1024, 720);

  BuildMenus();
  RefreshCaption();

  mainTimer_.setSingleShot(true);
  mainTimer_.setTimerType(Qt::PreciseTimer);
  connect(&mainTimer_, &QTimer::timeout, this, [this] {
    console_.scheduler.Tick();
    ArmMainTimer();
  });
  // Whatever brought work (an edit, a received byte, a queued command, a window switch), it
  // came through the event loop: before the loop sleeps again, the timer is set for it. Loops
  // that never sleep (processEvents in a wait) pass by `awake` instead, except the window
  // switch's own: work it queues waits until the code that switched has finished (a port
  // opened after the switch gets the frames queued on showing the window).
  QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
  connect(events, &QAbstractEventDispatcher::aboutToBlock, this, &MainWindow::ArmMainTimer);
  connect(events, &QAbstractEventDispatcher::awake, this, [this] {
    if (!switching_) ArmMainTimer();
  });
  ArmMainTimer();

  closeTimer_.setSingleShot(true);
  connect(&closeTimer_, &QTimer::timeout, this, &MainWindow::OnCloseTimer);

  console_.onRestart.push_back([this] {
    RefreshCaption();
    closeTimer_.start(600);
  });
}

void MainWindow::ArmMainTimer() {
  RefreshCaption();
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

  SetMenuHandler(QStringLiteral("重启设备"), [this] { CD重启设备_Click(); });
  SetMenuHandler(QStringLiteral("下载到设备"), [this] { console_.pendingDownload.Raise(); });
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

void MainWindow::Fun_菜单enable(bool shown) {
  for (const char* name : kHiddenDuringDownload)
    if (QAction* a = MenuAction(QString::fromUtf8(name))) a->setVisible(shown);
}

void MainWindow::ShowInMainWindow(QWidget* window) {
  if (!window || window == lastShown_) return;
  QWidget* previous = lastShown_;
  lastShown_ = window;
  console_.activeEditorCode = 0;
  switching_ = true;
  QApplication::processEvents();
  window->setParent(client_);
  window->setGeometry(client_->rect());
  window->show();
  window->raise();
  if (previous) previous->hide();
  for (auto& hook : onShowWindow) hook();
  QApplication::processEvents();
  switching_ = false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize && lastShown_) lastShown_->setGeometry(client_->rect());
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::RefreshCaption() {
  // Runs whenever the event loop is about to sleep: touch the window only when the text changed.
  std::string caption = console_.Caption();
  if (caption == shownCaption_) return;
  shownCaption_ = std::move(caption);
  setWindowTitle(QString::fromStdString(shownCaption_));
}

void MainWindow::CD重启设备_Click() {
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
  if (reconnectForExit) reconnectForExit();
  for (auto& hook : onExitQuestion) hook();
  // Unsaved changes are named; the answers mean what they always did.
  if (console_.dialogs.AskYesNo(console_.history.Dirty() ? "要关闭程序吗？\n工程有修改尚未保存。" : "要关闭程序吗？")) {
    console_.RestartController();
    hide();
    closeTimer_.start(644);
  } else if (openGlobalSettings) {
    openGlobalSettings();
  }
}

}  // namespace v860
