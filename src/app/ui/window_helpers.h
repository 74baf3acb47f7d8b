// Small pieces every editor window uses: text conversion, named controls, colours, the
// refresh guard, choice lists, the scrolling page.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string>

#include "app/rgb.h"
#include "app/text.h"

namespace v860::ui {

inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
inline QString Q(const Text& text) { return QString::fromStdU16String(text); }

// The name of element `index` of a control array, e.g. "Text数值(3)".
inline QString ControlName(const char* base, int index) { return Q(base) + QStringLiteral("(%1)").arg(index); }
// A caption the user typed (a remarks file): "&" is shown, not taken as a shortcut mark.
inline QString PlainCaption(const Text& text) { return Q(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

// `widget` under its control name, for building a window in one expression.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(Q(name));
  return widget;
}

// A push button under its control name. Enter in a box of the window never presses it.
inline QPushButton* Button(QWidget* parent, const QString& name, const char* caption) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}
inline QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  return Button(parent, Q(name), caption);
}

inline QCheckBox* Check(QWidget* parent, const QString& name, const QString& caption) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  return c;
}

// The colours the windows share.
inline constexpr Rgb kSelectedColour{128, 255, 128};  // the chosen button of a row
inline constexpr Rgb kAlertColour{255, 0, 0};         // text that warns or marks

// A control painted in `colour`; nothing (the usual face) for no colour.
inline QString BackgroundStyle(std::optional<Rgb> colour) {
  if (!colour) return {};
  return QStringLiteral("background-color: rgb(%1, %2, %3);").arg(colour->red).arg(colour->green).arg(colour->blue);
}
inline QString TextColourStyle(Rgb colour) {
  return QStringLiteral("color: rgb(%1, %2, %3);").arg(colour.red).arg(colour.green).arg(colour.blue);
}

// Set while a window refills its controls, so their change handlers store nothing.
class RefreshGuard {
 public:
  explicit RefreshGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~RefreshGuard() { flag_ = old_; }
  RefreshGuard(const RefreshGuard&) = delete;
  RefreshGuard& operator=(const RefreshGuard&) = delete;

 private:
  bool& flag_;
  bool old_;
};

// A box whose typed entry was refused: red, with `why` as its tooltip, and the property
// `refused` for tests and style sheets. The mark goes when the box shows a taken value again.
inline void MarkRefused(QWidget* box, bool refused, const QString& why) {
  if (box->property("refused").toBool() == refused) return;
  box->setProperty("refused", refused);
  box->setStyleSheet(refused ? QStringLiteral("%1 { background-color: rgb(255, 200, 200); }")
                                   .arg(QString::fromLatin1(box->metaObject()->className()))
                             : QString());
  box->setToolTip(refused ? why : QString());
}

// A tool window opened from `anchor` goes beside it: right of the anchor when it fits on
// the screen, else left of it, never over the control that opened it.
inline void PlaceBeside(QWidget* tool, const QWidget* anchor) {
  const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  const QScreen* screen = anchor->screen();
  const QRect area = screen ? screen->availableGeometry() : QRect(a.topLeft(), tool->frameSize());
  const QSize size = tool->frameSize();
  int x = a.right() + 8;
  if (x + size.width() > area.right()) x = a.left() - 8 - size.width();
  x = std::clamp(x, area.left(), std::max(area.left(), area.right() - size.width()));
  const int y = std::clamp(a.top(), area.top(), std::max(area.top(), area.bottom() - size.height()));
  tool->move(x, y);
}

// Number boxes take digits only: true for a key to drop (every key that types a character
// other than a digit, backspace included). Keys that move the focus or end the entry, and
// keys without a printable character (arrows, Delete, Home), pass.
inline bool DropsNonDigitKey(const QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      return false;
    case Qt::Key_Backspace:
      return true;
    default:
      break;
  }
  const QString t = key->text();
  if (t.isEmpty() || !t[0].isPrint()) return false;
  return !(t.size() == 1 && t[0] >= QLatin1Char('0') && t[0] <= QLatin1Char('9'));
}

// A list whose stored value may be missing from it shows that value without choosing an item.
inline void ShowChoice(QComboBox* box, int index, const QString& value) {
  if (index >= 0 && index < box->count()) {
    box->setCurrentIndex(index);
  } else {
    box->setCurrentIndex(-1);
    box->setPlaceholderText(value);
  }
}

// Puts `page` into a frameless scroll area that fills `window`, so a window larger than a
// laptop screen still works. Returns the scroll area.
inline QScrollArea* ScrollPage(QWidget* window, QWidget* page) {
  auto* outer = new QVBoxLayout(window);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(window);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  scroll->setWidget(page);
  return scroll;
}

}  // namespace v860::ui
