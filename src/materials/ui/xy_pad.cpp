/*
 * Draws the XY pad: a square whose side switches between the closed and open sizes, given in twips
 * and converted to pixels. Draw stores two values and a marker position and repaints. The paint
 * shows a cross, a blue centre circle, the red marker and the values text. Mouse presses set
 * held_, moves report the pointer in twips relative to the inner margin through onMoved, and a
 * double-click clears held_ and calls onDoubleClicked; the owner decides what each means.
 */
#include "materials/ui/xy_pad.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace v860 {

namespace {

// Twips become whole pixels, rounded to the nearest one by lround.
int Pixels(double twips) { return static_cast<int>(std::lround(twips / XyPad::kTwipsPerPixel)); }

}  // namespace

XyPad::XyPad(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Framexy"));
  setToolTip(QString::fromUtf8("xy轴动作,双击打开，再双击关闭\n(x轴备注写成x，y轴备注写成y)"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  SetOpen(false);
}

// Closing also clears the drawing, so a reopened pad shows no stale marker.
void XyPad::SetOpen(bool open) {
  open_ = open;
  const int side = Pixels(open ? kXyPadOpen : kXyPadClosed);
  setFixedSize(side, side);
  if (!open) Clear();
}

void XyPad::Draw(int xValue, int yValue, double markerX, double markerY) {
  drawn_ = true;
  xValue_ = xValue;
  yValue_ = yValue;
  markerX_ = markerX;
  markerY_ = markerY;
  update();
}

// A repaint is requested only when something had been drawn.
void XyPad::Clear() {
  if (!drawn_) return;
  drawn_ = false;
  update();
}

void XyPad::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(QPen(Qt::gray, 1));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  // The white field and grey border are always painted; the cross, circles and values only when
  // drawn and open.
  if (!drawn_ || !open_) return;
  const double w = ExtentX() / kTwipsPerPixel, h = ExtentY() / kTwipsPerPixel;
  const double margin = kMarginTwips / kTwipsPerPixel;
  p.save();
  // The origin moves by the margin, so marker coordinates use the same frame that mouseMoveEvent
  // reports.
  p.translate(margin, margin);
  p.setPen(Qt::black);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
  p.drawLine(QPointF(w / 2, 0), QPointF(w / 2, h));
  p.setPen(QPen(Qt::blue, 5));
  p.drawEllipse(QPointF(w / 2, h / 2), 50 / kTwipsPerPixel, 50 / kTwipsPerPixel);
  p.setPen(QPen(Qt::red, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(markerX_ / kTwipsPerPixel, markerY_ / kTwipsPerPixel), kMarginTwips / kTwipsPerPixel,
                kMarginTwips / kTwipsPerPixel);
  p.restore();
  // The values in the half the marker is not in, so that it never hides them.
  p.setPen(Qt::black);
  const QRect where = ValuesRect();
  p.drawText(QPointF(where.left(), where.top() + fontMetrics().ascent()), ValuesText());
}

QString XyPad::ValuesText() const { return QStringLiteral("X=%1  Y=%2").arg(xValue_).arg(yValue_); }

QRect XyPad::ValuesRect() const {
  const QFontMetrics metrics = fontMetrics();
  const QSize size(metrics.horizontalAdvance(ValuesText()), metrics.height());
  // The marker's y is turned back into widget pixels by adding the margin. A marker in the upper
  // half puts the text 2 pixels above the bottom edge; otherwise it goes 2 pixels below the top.
  const double markerY = (markerY_ + kMarginTwips) / kTwipsPerPixel;
  const int top = markerY < height() / 2.0 ? height() - size.height() - 2 : 2;
  return {QPoint(3, top), size};
}

void XyPad::mousePressEvent(QMouseEvent*) { held_ = true; }

void XyPad::mouseReleaseEvent(QMouseEvent*) { held_ = false; }

void XyPad::mouseMoveEvent(QMouseEvent* event) {
  // Moves are reported whether or not a button is held; the owner checks Held.
  if (onMoved)
    onMoved(event->position().x() * kTwipsPerPixel - kMarginTwips, event->position().y() * kTwipsPerPixel - kMarginTwips);
}

void XyPad::mouseDoubleClickEvent(QMouseEvent*) {
  // The second press of a double-click holds nothing: the pad changes size under it.
  held_ = false;
  if (onDoubleClicked) onDoubleClicked();
}

}  // namespace v860
