// Waiting on a condition in Qt tests.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

namespace v860::test {

// Runs the event loop as the application does (QTest::qWait sleeps between passes, which
// would slow the 5 ms timer down) until `done` or `ms` have passed.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  check.start(1);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

}  // namespace v860::test
