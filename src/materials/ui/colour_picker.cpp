#include "materials/ui/colour_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

namespace v860 {

ColourPickerWindow::ColourPickerWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form1_color"));
  setWindowTitle(QStringLiteral("色盘"));
  // Below the strip, a close button: some window managers give a tool window no close box.
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("Command关闭色盘"));
  close->setAutoDefault(false);
  close->adjustSize();
  setFixedSize(kStripWidth + 1, kStripHeight + 1 + close->height() + 8);
  close->move(width() - close->width() - 4, kStripHeight + 1 + 4);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
}

void ColourPickerWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ColourPickerWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int x = 0; x <= kStripWidth; ++x) {
    const Rgb c = StripColour(x);
    p.setPen(QColor(c.red, c.green, c.blue));
    p.drawLine(x, 0, x, kStripHeight);
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(marker_, 5, 5);
}

void ColourPickerWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (at.y() > kStripHeight) return;  // the row of the close button
  held_ = true;
  Pick(at);
}

void ColourPickerWindow::mouseMoveEvent(QMouseEvent* event) {
  if (held_) Pick(event->position().toPoint());
}

void ColourPickerWindow::mouseReleaseEvent(QMouseEvent*) { held_ = false; }

void ColourPickerWindow::Pick(QPoint at) {
  at.setY(std::clamp(at.y(), 0, kStripHeight));
  marker_ = at;
  update();
  // The strip's own colour at the pointer: the same as the screen's, without reading it.
  picked_ = StripColour(at.x());
  if (onPicked) onPicked(picked_);
}

}  // namespace v860
