// The test window (设备 → 测试窗口): hex commands typed and sent, the controller's test
// replies shown.
#pragma once

#include <QWidget>

#include "app/user_dialogs.h"
#include "device/device_test.h"

class QLineEdit;
class QPlainTextEdit;

namespace v860 {

class MainWindow;

class DeviceTestWindow : public QWidget {
 public:
  DeviceTestWindow(DeviceTest& test, MainWindow& mainWindow, UserDialogs& dialogs);

  void Open();
  // Another window took the client area: the test window counts as closed.
  void OtherWindowShown();
  bool IsOpen() const { return open_; }
  // The replies received so far.
  void ShowReceived();

 private:
  void SendClicked();
  void ExitClicked();

  DeviceTest& test_;
  MainWindow& mainWindow_;
  UserDialogs& dialogs_;
  bool open_ = false;
  QLineEdit* sendBox_ = nullptr;
  QPlainTextEdit* receivedBox_ = nullptr;
};

}  // namespace v860
