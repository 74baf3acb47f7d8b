// Form门牌灯: five groups of colour options over DoorPlateEditor, 生成文件 and 读取文件.
#pragma once

#include <QWidget>
#include <array>

#include "doorplate/door_plate.h"

class QPushButton;
class QRadioButton;

namespace v860 {

class MainWindow;

class Form门牌灯 : public QWidget {
 public:
  Form门牌灯(Console& console, MainWindow& mainWindow);

  DoorPlateEditor& model() { return model_; }
  // Shows the window in the main window.
  void Fun_进入界面();
  void Options_Click(int index);
  void Create_File_Click();
  void Read_File_Click();

  // Option buttons 1..41 ("Options(i)"), each tooltip the code it previews.
  std::array<QRadioButton*, kDoorPlateOptions + 1> Options{};
  QPushButton* Create_File = nullptr;
  QPushButton* Read_File = nullptr;

 private:
  void ShowRecord();

  MainWindow& mainWindow_;
  DoorPlateEditor model_;
};

}  // namespace v860
