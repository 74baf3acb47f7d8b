// Finding a window's controls by their names, and clicking them, in widget tests.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QString>
#include <QTest>
#include <QWidget>

namespace v860::test {

inline QString Q(const char* s) { return QString::fromUtf8(s); }

// The control, or a failed expectation naming the one that is missing.
template <typename T>
T* Find(QWidget* window, const QString& name) {
  T* w = window->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name.toStdString();
  return w;
}
template <typename T>
T* Find(QWidget* window, const char* name) {
  return Find<T>(window, Q(name));
}

// Press and release the named button, as a person clicks it.
inline void ClickButton(QWidget* window, const QString& name) {
  auto* button = Find<QAbstractButton>(window, name);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}
inline void ClickButton(QWidget* window, const char* name) { ClickButton(window, Q(name)); }

// The name of element `index` of a control array, e.g. "Check通道(3)".
inline QString Name(const char* base, int index) { return Q(base) + QStringLiteral("(%1)").arg(index); }

// Check boxes and option buttons react to a click on their box, not beside their text.
inline void Tick(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

}  // namespace v860::test
