// The colour picker window (色盘) of the material editor.
#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>

#include "materials/fader_math.h"

namespace v860 {

// The colour strip; a press, and moving while pressed, picks the strip's own colour under
// the pointer.
class ColourPickerWindow : public QWidget {
 public:
  explicit ColourPickerWindow(QWidget* parent = nullptr);

  // The picked colour: the material editor colours Command颜色生成 and writes the R-G-B
  // groups of its remarks (ColourGroups / ColourWrites).
  std::function<void(Rgb)> onPicked;
  Rgb Picked() const { return picked_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Escape closes the picker, as its close button does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Pick(QPoint at);

  bool held_ = false;
  QPoint marker_{-100, -100};
  Rgb picked_;
};

}  // namespace v860
