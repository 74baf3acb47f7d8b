// A key press as the key rules of the editors see it: the character it types.
#pragma once

#include <QKeyEvent>
#include <QString>

namespace v860::ui {

// The character a key types: Ctrl+letter as its control code (Ctrl+C 3, Ctrl+V 22),
// Backspace 8, Enter 13, and 0 for keys that type none.
inline char32_t TypedCharacter(const QKeyEvent* key) {
  const int code = key->key();
  if (key->modifiers() & Qt::ControlModifier) {
    if (code >= Qt::Key_A && code <= Qt::Key_Z) return static_cast<char32_t>(code - Qt::Key_A + 1);
    return 0;
  }
  if (code == Qt::Key_Backspace) return 8;
  if (code == Qt::Key_Return || code == Qt::Key_Enter) return 13;
  if (code == Qt::Key_Tab || code == Qt::Key_Backtab || code == Qt::Key_Delete || code == Qt::Key_Escape) return 0;
  const QString text = key->text();
  if (text.isEmpty()) return 0;
  return static_cast<char32_t>(text.toUcs4().value(0));
}

}  // namespace v860::ui
