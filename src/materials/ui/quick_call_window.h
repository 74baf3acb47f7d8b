// Form快速调用素材: a floating window over the material editor that pours a library file
// into the edited material. A view over QuickCall; it keeps nothing of its own.
#pragma once

#include <QWidget>
#include <array>

#include "materials/quick_call.h"

class QComboBox;
class QLineEdit;
class QListWidget;

namespace v860 {

class MaterialWindow;

class QuickCallWindow : public QWidget {
  Q_OBJECT

 public:
  QuickCallWindow(Console& console, MaterialWindow& materials, QWidget* parent);

  QuickCall& model() { return model_; }

  // Shown (not modal) with the edited fixture's channels as targets.
  void Open();

 private:
  // 写入素材: the edited material written, the editor entered again, this window hidden.
  void WriteMaterial();
  void LoadOnce();
  void ShowFiles();
  void ShowRows();

  MaterialWindow& materials_;
  QuickCall model_;
  bool loaded_ = false;
  // Set while the window fills its lists and rows: handlers store nothing.
  bool refreshing_ = false;

  QListWidget* folders_ = nullptr;
  QListWidget* files_ = nullptr;
  std::array<QLineEdit*, kQuickRows + 1> sources_{};
  std::array<QComboBox*, kQuickRows + 1> targets_{};
};

}  // namespace v860
