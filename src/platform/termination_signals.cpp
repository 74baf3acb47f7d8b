#include "platform/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

namespace v860 {

namespace {

int gPipe[2] = {-1, -1};

void OnTerminationSignal(int signal) {
  // Only what is safe in a signal handler: one write, errno kept.
  const int saved = errno;
  const char number = static_cast<char>(signal);
  if (gPipe[1] >= 0) (void)!::write(gPipe[1], &number, 1);
  errno = saved;
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char number = 0;
    if (::read(gPipe[0], &number, 1) != 1) return;
    // A second signal while the first is served ends the process as it would have.
    Handle(SIGTERM, SIG_DFL);
    Handle(SIGHUP, SIG_DFL);
    notifier_->setEnabled(false);
    if (onSignal_) onSignal_(number);
  });
  Handle(SIGTERM, OnTerminationSignal);
  Handle(SIGHUP, OnTerminationSignal);
}

TerminationSignals::~TerminationSignals() {
  if (!notifier_) return;
  Handle(SIGTERM, SIG_DFL);
  Handle(SIGHUP, SIG_DFL);
  delete notifier_;
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

}  // namespace v860
