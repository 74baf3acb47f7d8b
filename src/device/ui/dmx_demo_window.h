// The DMX512 demo window: the demo's step, time and channel values while it runs.
#pragma once

#include <QWidget>
#include <functional>

#include "device/dmx_demo.h"

class QLineEdit;
class QPlainTextEdit;

namespace v860 {

class MainWindow;

class DmxDemoWindow : public QWidget {
 public:
  DmxDemoWindow(DmxDemo& demo, MainWindow& mainWindow);

  // Shows the window and starts the demo from step 1.
  void Open();
  // The demo's texts as they stand (each demo tick).
  void ShowTexts();

  // Set by whoever opened the window: 停止 goes back there.
  std::function<void()> onReturn;

 private:
  void StopClicked();

  DmxDemo& demo_;
  MainWindow& mainWindow_;
  QLineEdit* stepBox_ = nullptr;
  QLineEdit* timeBox_ = nullptr;
  QPlainTextEdit* valuesBox_ = nullptr;
};

}  // namespace v860
