// The DMX512 demo window and the raw test window, and the live-output parts they share
// with the material editor.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "app/user_dialogs.h"
#include "device/device_test.h"
#include "device/dmx_demo.h"
#include "materials/live_output.h"

namespace v860 {

class MainWindow;
struct ConsoleApp;

class Form演示DMX512 : public QWidget {
 public:
  Form演示DMX512(DmxDemo& demo, MainWindow& mainWindow);

  // Shows the window and starts the demo from step 1.
  void Fun_切换到当前窗体();
  void Command停止_Click();
  void Command直接跳下一步_Click() { demo_.SkipToNextStep(); }
  void ShowTexts();

  // Set by whoever opened the window: re-enter that window (the material editor calls its
  // Fun_切换到当前窗体 and Fun_演示后返回).
  std::function<void()> onReturn;

  QLineEdit* Text第几步;
  QLineEdit* Text时间;
  QPlainTextEdit* Text数值;
  QPushButton* Command停止;
  QPushButton* Command直接跳下一步;

 private:
  DmxDemo& demo_;
  MainWindow& mainWindow_;
};

class Form测试 : public QWidget {
 public:
  Form测试(DeviceTest& test, MainWindow& mainWindow, UserDialogs& dialogs);

  void Fun_切换到当前窗体();
  void Command发送_Click();
  void Command退出_Click();
  // Another window took the client area: the test window counts as closed.
  void LeftWindow();
  bool IsOpen() const { return open_; }

  QLineEdit* Text发送;
  QPushButton* Command发送;
  QPlainTextEdit* Text显示;
  QListWidget* List协议;
  QPushButton* Command退出;

 private:
  DeviceTest& test_;
  MainWindow& mainWindow_;
  UserDialogs& dialogs_;
  bool open_ = false;
};

// Owns the live output, the demo and the test model with their windows for the life of the
// console; the material editor is attached to it at start-up.
class LiveHost : public QObject {
 public:
  LiveHost(Console& console, MainWindow& mainWindow);
  ~LiveHost() override;

  LiveOutput live;
  DmxDemo demo;
  DeviceTest test;
  std::unique_ptr<Form演示DMX512> demoWindow;
  std::unique_ptr<Form测试> testWindow;
};

// Creates the LiveHost; Connect installs its scheduler work and reply handlers, the
// window-switch hook and the 设备 menu's "测试窗口".
void CreateLiveOutput(ConsoleApp& app);
void ConnectLiveOutput(ConsoleApp& app);
LiveHost* FindLiveHost(const ConsoleApp& app);

}  // namespace v860
