// The main window: menus, caption, the timer that drives the scheduler (set for the moment
// its next work is due, idle otherwise), and the client area where one editor or device
// window is shown at a time.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

#include "app/console.h"

class QAction;
class QLabel;
class QMenu;

namespace v860 {

// Asked at exit with 保存 / 不保存 / 取消 when the project has unsaved changes.
inline constexpr char kExitUnsavedQuestion[] = "工程有修改尚未保存。关闭前要保存到电脑吗？";

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // With `manualTicks` the 5 ms timer never runs: the owner calls RunTick (widget tests).
  explicit MainWindow(Console& console, bool manualTicks = false, QWidget* parent = nullptr);

  // One pass of the 5 ms timer: a scheduler tick, then the caption.
  void RunTick();

  // Place a window in the client area; showing the last shown window again does nothing.
  // Runs no events: what the switch queued waits for the event loop or the next tick.
  void ShowInMainWindow(QWidget* window);
  // Lays out and draws `window` once, hidden, when the event loop is first idle after
  // start-up, so that its first opening does not hold the window thread for the style's and
  // the fonts' first use; `fill` first puts in what the opening will show. Not with manual
  // ticks: widget tests see windows as they were made.
  void PrepareWhenIdle(QWidget* window, std::function<void()> fill = {});
  static constexpr int kPrepareAfterMs = 200;
  static constexpr int kPrepareBands = 9;
  static constexpr int kPrepareBandGapMs = 5;
  // Show or hide every menu-bar entry: a download hides them all.
  void EnableMenusForDownload(bool shown);
  void OnRestartClicked();

  // A menu entry by its name (设备, 串口连接, ..., 读取古老文件).
  QAction* MenuAction(const QString& name) const;
  // Connect a menu entry to its work and enable it.
  void SetMenuHandler(const QString& name, std::function<void()> handler);
  QWidget* LastShown() const { return lastShown_; }
  QWidget* ClientArea() const { return client_; }
  Console& console() { return console_; }

  // Hooks of later windows.
  std::vector<std::function<void()>> onShowWindow;  // material editor relays, quick-call window
  std::function<void()> reconnectForExit;           // re-establish the active link
  std::function<void()> closeSerialPort;
  std::function<void()> openGlobalSettings;
  // Run before the console asks whether to quit: work that must not go on meanwhile stops.
  std::vector<std::function<void()>> onExitQuestion;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildStartHint();
  void OnCloseTimer();
  void RefreshCaption();
  // Sets the main timer for the scheduler's next due work, or stops it when none is busy.
  void ArmMainTimer();
  // Draws one band of a hidden window, then schedules the next (PrepareWhenIdle).
  void PrepareBand(QWidget* window, int band);

  Console& console_;
  QTimer mainTimer_;
  std::int64_t armedForMs_ = 0;
  bool manualTicks_ = false;
  QTimer closeTimer_;
  QWidget* client_ = nullptr;
  QLabel* startHint_ = nullptr;
  QPointer<QWidget> lastShown_;
  std::map<QString, QAction*> actions_;
  bool quitting_ = false;
  std::string shownCaption_;
};

}  // namespace v860
