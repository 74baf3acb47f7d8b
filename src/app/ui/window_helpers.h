// Small pieces every editor window uses: text conversion, the refresh guard, choice lists,
// the scrolling page.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <string>

#include "app/text.h"

namespace v860::ui {

inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
inline QString Q(const Text& text) { return QString::fromStdU16String(text); }

// The name of element `index` of a control array, e.g. "Text数值(3)".
inline QString ControlName(const char* base, int index) { return Q(base) + QStringLiteral("(%1)").arg(index); }
// A caption the user typed (a remarks file): "&" is shown, not taken as a shortcut mark.
inline QString PlainCaption(const Text& text) { return Q(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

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
