// 设备 → DMX输出(OLA)…: the room's DMX512 universe also goes to an OLA daemon, whether or not
// a controller is connected. The window chooses the universe (1..65535) or off; the choice
// is stored in set.ini ("OLA宇宙", 0 = off) only when the user confirms it. The caption
// shows the output's state.
#pragma once

#include <QDialog>
#include <memory>

#include "ola/ola_output.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace v860 {

class Console;
struct ConsoleApp;

inline constexpr char kOlaUniverseKey[] = "OLA宇宙";

class OlaWindow : public QDialog {
 public:
  OlaWindow(Console& console, OlaOutput& output, QWidget* parent);

  // Shows the window with the output's current choice.
  void Open();

 private:
  // 确定: the typed universe (or off) taken and stored; a refused number keeps the window open.
  void OkClicked();

  Console& console_;
  OlaOutput& output_;
  QCheckBox* outputBox_ = nullptr;
  QLineEdit* universeBox_ = nullptr;
  QLabel* statusLabel_ = nullptr;
};

// The output and its window, kept for the life of the console.
class OlaOutputOwner : public QObject {
  Q_OBJECT

 public:
  OlaOutputOwner(Console& console, QWidget* mainWindow);
  ~OlaOutputOwner() override;

  // Shared with the link's frame observer, which may outlive this owner.
  std::shared_ptr<OlaOutput> output = std::make_shared<OlaOutput>();
  std::unique_ptr<OlaWindow> window;
};

OlaOutputOwner* FindOlaOutput(const ConsoleApp& app);

}  // namespace v860
