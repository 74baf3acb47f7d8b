#include "materials/ui/xy_pad.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace v860 {

namespace {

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

void XyPad::SetOpen(bool open) {
  open_ = open;
  const int side = Pixels(open ? kXyPadOpen : kXyPadClosed);
  setFixedSize(side, side);
  if (!open) Clear();
}

void XyPad::fun_画坐标(int xValue, int yValue, double markerX, double markerY) {
  drawn_ = true;
  xValue_ = xValue;
  yValue_ = yValue;
  markerX_ = markerX;
  markerY_ = markerY;
  update();
}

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
  if (!drawn_ || !open_) return;
  const double w = ExtentX() / kTwipsPerPixel, h = ExtentY() / kTwipsPerPixel;
  p.setPen(Qt::black);
  p.drawText(QPointF(3, fontMetrics().ascent() + 2), QStringLiteral("X=%1  Y=%2").arg(xValue_).arg(yValue_));
  p.setRenderHint(QPainter::Antialiasing);
  p.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
  p.drawLine(QPointF(w / 2, 0), QPointF(w / 2, h));
  p.setPen(QPen(Qt::blue, 5));
  p.drawEllipse(QPointF(w / 2, h / 2), 50 / kTwipsPerPixel, 50 / kTwipsPerPixel);
  p.setPen(QPen(Qt::red, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(markerX_ / kTwipsPerPixel, markerY_ / kTwipsPerPixel), 100 / kTwipsPerPixel,
                100 / kTwipsPerPixel);
}

void XyPad::mousePressEvent(QMouseEvent*) { held_ = true; }

void XyPad::mouseReleaseEvent(QMouseEvent*) { held_ = false; }

void XyPad::mouseMoveEvent(QMouseEvent* event) {
  if (onMoved) onMoved(event->position().x() * kTwipsPerPixel, event->position().y() * kTwipsPerPixel);
}

void XyPad::mouseDoubleClickEvent(QMouseEvent*) {
  // The second press of a double-click holds nothing: the pad changes size under it.
  held_ = false;
  if (onDoubleClicked) onDoubleClicked();
}

}  // namespace v860
