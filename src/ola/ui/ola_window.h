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

class FormDMX输出 : public QDialog {
 public:
  FormDMX输出(Console& console, OlaOutput& output, QWidget* parent);

  // Shows the window with the output's current choice.
  void Open();
  void Command确定_Click();

  QCheckBox* Check输出 = nullptr;
  QLineEdit* TextOLA宇宙 = nullptr;
  QLabel* Label状态 = nullptr;
  QPushButton* Command确定 = nullptr;
  QPushButton* Command取消 = nullptr;

 private:
  Console& console_;
  OlaOutput& output_;
};

// The output, its window and its menu entry, installed at start-up.
class OlaHost : public QObject {
  Q_OBJECT

 public:
  OlaHost(Console& console, QWidget* mainWindow);
  ~OlaHost() override;

  // Shared with the link's frame observer, which may outlive this host.
  std::shared_ptr<OlaOutput> output = std::make_shared<OlaOutput>();
  std::unique_ptr<FormDMX输出> window;
};

OlaHost* FindOlaHost(const ConsoleApp& app);

}  // namespace v860
