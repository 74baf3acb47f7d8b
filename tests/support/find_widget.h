// Finding a window's controls by their names in widget tests.
#pragma once

#include <gtest/gtest.h>

#include <QString>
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

}  // namespace v860::test
