// The door-plate window (门牌灯): five groups of colour options over DoorPlateEditor,
// 生成文件 and 读取文件.
#pragma once

#include <QWidget>
#include <array>

#include "doorplate/door_plate.h"

class QRadioButton;

namespace v860 {

class MainWindow;

class DoorPlateWindow : public QWidget {
 public:
  DoorPlateWindow(Console& console, MainWindow& mainWindow);

  DoorPlateEditor& model() { return model_; }
  // Shows the window in the main window, drawn from the model.
  void Open();

 private:
  void OptionClicked(int index);
  void LoadClicked();
  // The option buttons as the record selects them.
  void ShowRecord();

  MainWindow& mainWindow_;
  DoorPlateEditor model_;
  // Option buttons 1..41 ("Options(i)"), each tooltip the code it previews.
  std::array<QRadioButton*, kDoorPlateOptions + 1> options_{};
};

}  // namespace v860
