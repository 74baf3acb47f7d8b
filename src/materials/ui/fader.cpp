/*
 * Draws a fader knob on a track and turns mouse drags into values from 0 to 255, keeping the knob
 * position in twips along the travel. Along and PointAt convert between pixels and twips from the
 * 255 end, flipping the horizontal axis so both orientations share the same arithmetic. A left
 * press starts a drag, and each move reports a value through onValue or SetValue. A left release
 * ends the drag, and the knob position is recomputed from the value whenever the size changes.
 */
#include "materials/ui/fader.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace v860 {

Fader::Fader(int number, QWidget* parent, Qt::Orientation orientation)
    : QWidget(parent), number_(number), orientation_(orientation) {
  setObjectName(QStringLiteral("Picture推杆(%1)").arg(number));
  setMinimumSize(minimumSizeHint());
  // With value_ and knobTop_ starting at 0, this redraws only when the knob top for 0 at the
  // current size differs from 0.
  SetValue(0);
}

QSize Fader::sizeHint() const { return orientation_ == Qt::Vertical ? QSize(27, 220) : QSize(100, 20); }
QSize Fader::minimumSizeHint() const { return orientation_ == Qt::Vertical ? QSize(27, 60) : QSize(60, 16); }

void Fader::SetValue(int value) {
  if (value < 0 || value > 255) return;
  const double top = KnobTopForValue(value, HeightTwips());
  if (value == value_ && top == knobTop_) return;  // redraws of a step repaint nothing
  value_ = value;
  knobTop_ = top;
  update();
}

double Fader::Along(const QPointF& at) const {
  // Horizontal positions count from the right edge: at width 100, x 100 gives 0 twips and x 0
  // gives 1500.
  return orientation_ == Qt::Vertical ? at.y() * kTwipsPerPixel : (width() - at.x()) * kTwipsPerPixel;
}

QPointF Fader::PointAt(double along, double across) const {
  const double px = along / kTwipsPerPixel;
  return orientation_ == Qt::Vertical ? QPointF(across, px) : QPointF(width() - px, across);
}

void Fader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The value stays as it was; only its knob position follows the new length.
  knobTop_ = KnobTopForValue(value_, HeightTwips());
}

void Fader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(QPen(Qt::darkGray, 2));
  const double knobLength = kKnobHeight / kTwipsPerPixel;
  QRectF knob;
  if (orientation_ == Qt::Vertical) {
    p.drawLine(width() / 2, 0, width() / 2, height());
    knob = QRectF(0, knobTop_ / kTwipsPerPixel, kKnobWidth / kTwipsPerPixel, knobLength);
  } else {
    // Across a row the knob takes the row's height; along it, the knob's 300 twips.
    p.drawLine(0, height() / 2, width(), height() / 2);
    const double across = std::min<double>(kKnobWidth / kTwipsPerPixel, height());
    // The knob's left edge is found from the right end, the mirror of Along.
    knob = QRectF(width() - knobTop_ / kTwipsPerPixel - knobLength, (height() - across) / 2, knobLength, across);
  }
  p.setPen(Qt::black);
  p.setBrush(QColor(192, 192, 192));
  p.drawRect(knob.adjusted(0.5, 0.5, -0.5, -0.5));
  p.setPen(Qt::red);
  if (orientation_ == Qt::Vertical) {
    p.drawText(QPointF(60 / kTwipsPerPixel, (knobTop_ + 80) / kTwipsPerPixel + fontMetrics().ascent() * 0.6),
               QString::number(number_));
  } else {
    QFont small = font();
    small.setPixelSize(std::max(7, static_cast<int>(knob.height() / 2)));
    p.setFont(small);
    p.drawText(knob, Qt::AlignCenter, QString::number(number_));
  }
}

void Fader::mousePressEvent(QMouseEvent* event) {
  const double y = Along(event->position());
  if (event->button() == Qt::RightButton) {
    if (onPaste) onPaste(number_);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  active_ = true;
  // A press on the knob keeps the pointer's offset inside it for the rest of the drag.
  if (y > knobTop_ && y < knobTop_ + kKnobHeight) {
    startMouseY_ = y;
    startTop_ = knobTop_;
    return;
  }
  // Elsewhere on the fader the knob jumps to centre on the pointer, and the drag goes on
  // from there.
  const double bottom = HeightTwips() - kKnobHeight;
  // The upper clamp bound is never below 0, so a fader shorter than the knob still clamps to 0.
  startTop_ = std::clamp(y - kKnobHeight / 2, 0.0, std::max(bottom, 0.0));
  startMouseY_ = y;
  knobTop_ = startTop_;
  MoveTo(y);
}

void Fader::mouseMoveEvent(QMouseEvent* event) {
  if (active_) MoveTo(Along(event->position()));
}

void Fader::MoveTo(double y) {
  const double top = DraggedKnobTop(startTop_, startMouseY_, y, knobTop_, HeightTwips());
  const int value = ValueForKnobTop(top, HeightTwips());
  // With a handler, the knob moves only if the handler calls SetValue back; without one, the value
  // is set here.
  if (onValue) {
    onValue(number_, value);
  } else {
    SetValue(value);
  }
}

void Fader::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left release that ends a drag reaches onReleased; right presses never start one.
  if (event->button() != Qt::LeftButton || !active_) return;
  active_ = false;
  if (onReleased) onReleased(number_);
}

}  // namespace v860
