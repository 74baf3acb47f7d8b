// What the exit question must know of work an exit would cut off. One per main window (its
// child); the device windows fill it in, the main window asks it when the user closes.
#pragma once

#include <QObject>
#include <functional>
#include <string>

namespace v860 {

class ExitQuestion : public QObject {
 public:
  // The main window's one, made on first use.
  static ExitQuestion& Of(QObject& mainWindow) {
    for (QObject* child : mainWindow.children())
      if (auto* found = dynamic_cast<ExitQuestion*>(child)) return *found;
    return *new ExitQuestion(&mainWindow);
  }

  // What a transfer with the controller under way would lose by an exit now; empty when
  // none runs.
  std::function<std::string()> transferUnderWay;

 private:
  explicit ExitQuestion(QObject* parent) : QObject(parent) {}
};

}  // namespace v860
