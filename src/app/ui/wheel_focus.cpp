#include "app/ui/wheel_focus.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace v860 {

namespace {

// A scroll bar that scrolls a scroll area (its own bars live in a container inside it).
bool ScrollsAnArea(const QScrollBar* bar) {
  for (QWidget* up = bar->parentWidget(); up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
      return area->verticalScrollBar() == bar || area->horizontalScrollBar() == bar;
    if (up->isWindow()) break;
  }
  return false;
}

bool IsValueBox(QWidget* w) {
  if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) return true;
  if (auto* bar = qobject_cast<QScrollBar*>(w)) return !ScrollsAnArea(bar);
  return qobject_cast<QAbstractSlider*>(w) != nullptr;
}

bool HasFocusWithin(QWidget* box) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == box || box->isAncestorOf(focus));
}

// The scroll area whose page holds `w` (not one of its scroll bars).
QAbstractScrollArea* PageAround(QWidget* w) {
  for (QWidget* up = w->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(up); area && area->viewport()->isAncestorOf(w)) return area;
  return nullptr;
}

class WheelFocusRule : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Polish) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    if (type == QEvent::Polish) {
      TakeFocusByClick(widget);
      return false;
    }
    QWidget* box = WheelValueBox(widget);
    if (!box || HasFocusWithin(box)) return false;
    // Not for this box: the page scrolls as if the box were not there.
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (QAbstractScrollArea* area = PageAround(box)) {
      QWidget* viewport = area->viewport();
      QWheelEvent page(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(), wheel->pixelDelta(),
                       wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                       wheel->source());
      QApplication::sendEvent(viewport, &page);
    }
    event->accept();
    return true;
  }

 private:
  // Value boxes take the focus by a click (or Tab), never by the wheel itself; a value scroll
  // bar takes it by a click, so that the wheel can then fine-tune it.
  static void TakeFocusByClick(QWidget* widget) {
    if (!IsValueBox(widget)) return;
    const Qt::FocusPolicy policy = widget->focusPolicy();
    if (policy == Qt::WheelFocus)
      widget->setFocusPolicy(Qt::StrongFocus);
    else if (policy == Qt::NoFocus && qobject_cast<QScrollBar*>(widget))
      widget->setFocusPolicy(Qt::ClickFocus);
  }
};

}  // namespace

QWidget* WheelValueBox(QWidget* widget) {
  if (!widget) return nullptr;
  if (IsValueBox(widget)) return widget;
  // The text field of an editable drop-down or of a spin box.
  QWidget* parent = widget->parentWidget();
  if (parent && (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))) return parent;
  return nullptr;
}

void InstallWheelFocusRule() {
  static QPointer<WheelFocusRule> installed;
  if (installed || !qApp) return;
  installed = new WheelFocusRule(qApp);
  qApp->installEventFilter(installed);
}

}  // namespace v860
