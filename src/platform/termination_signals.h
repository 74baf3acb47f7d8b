// SIGTERM and SIGHUP (a logout, a kiosk being stopped) turned into a call on the event loop,
// through a pipe the signal handler writes one byte to: the handler itself does nothing else.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>

namespace v860 {

class TerminationSignals : public QObject {
 public:
  // `onSignal` runs on the event loop with the signal's number, once for the first signal;
  // another signal meanwhile ends the process the usual way.
  explicit TerminationSignals(std::function<void(int signal)> onSignal);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  bool Installed() const { return notifier_ != nullptr; }

 private:
  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace v860
