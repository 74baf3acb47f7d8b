// A fader beside a value box: vertical beside a channel, horizontal beside a value row.
#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>

#include "materials/fader_math.h"

namespace v860 {

// Geometry in twips as the arithmetic has it, 15 twips to the pixel. A vertical fader runs
// from 255 at the top to 0 at the bottom; a horizontal one (beside a value row) from 0 at the
// left to 255 at the right, with the same arithmetic measured from the right end.
class Fader : public QWidget {
 public:
  static constexpr double kTwipsPerPixel = 15;

  Fader(int number, QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Vertical);

  // Set knob from value: 0..255 only, other values leave the knob.
  void SetValue(int value);
  int Number() const { return number_; }
  double KnobTop() const { return knobTop_; }
  int Value() const { return value_; }
  // The length the knob travels along (the arithmetic's H).
  double HeightTwips() const { return (orientation_ == Qt::Vertical ? height() : width()) * kTwipsPerPixel; }
  // The point of the widget at a knob position (twips from the 255 end): for tests and painting.
  QPointF PointAt(double alongTwips, double acrossPixels) const;
  bool Active() const { return active_; }

  // The value the knob's position stands for, while dragging (Fun推杆change). Without a
  // handler the knob just moves there.
  std::function<void(int number, int value)> onValue;
  // Right button: the value clipboard goes into value box `number`.
  std::function<void(int number)> onPaste;
  // Button up: value box `number` takes the focus and the wheel.
  std::function<void(int number)> onReleased;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void MoveTo(double mouseYTwips);
  // The pointer's position along the fader, in twips from the 255 end.
  double Along(const QPointF& at) const;

  int number_;
  Qt::Orientation orientation_;
  int value_ = 0;
  double knobTop_ = 0;
  bool active_ = false;
  double startMouseY_ = 0, startTop_ = 0;
};

}  // namespace v860
