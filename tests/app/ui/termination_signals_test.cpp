#include "platform/termination_signals.h"

#include <gtest/gtest.h>

#include <QTest>
#include <csignal>

namespace v860 {
namespace {

void (*Disposition(int signal))(int) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

// A logout (SIGHUP) or a stop (SIGTERM) reaches the event loop once; from then on the next one
// ends the process the usual way, so a console stuck in its backup can still be stopped.
TEST(TerminationSignals, EachSignalReachesTheEventLoopOnceThenEndsTheProcessAsUsual) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    int got = 0, calls = 0;
    {
      TerminationSignals termination([&](int number) {
        got = number;
        ++calls;
      });
      ASSERT_TRUE(termination.Installed());
      EXPECT_NE(Disposition(signal), SIG_DFL);
      ASSERT_EQ(::raise(signal), 0);
      // The handler only writes to a pipe: nothing has run yet.
      EXPECT_EQ(calls, 0);
      // Bounded only so that a lost signal fails instead of hanging.
      EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 10000));
      EXPECT_EQ(got, signal);
      EXPECT_EQ(Disposition(SIGTERM), SIG_DFL);
      EXPECT_EQ(Disposition(SIGHUP), SIG_DFL);
      QTest::qWait(20);
      EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(Disposition(signal), SIG_DFL);
  }
}

}  // namespace
}  // namespace v860
