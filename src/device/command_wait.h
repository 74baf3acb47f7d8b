// "Wait at most N ms for the reply to the command just queued", as a state checked on
// ticks and replies. A reply only counts once the command has actually left the console:
// an acknowledgement that arrives while the command is still queued answers something
// else (a surplus or late reply to the previous command).
#pragma once

#include <cstdint>

#include "app/clock.h"
#include "link/link.h"

namespace v860 {

class CommandWait {
 public:
  // Call right after queueing the command.
  void Begin(const Link& link, const Clock& clock, std::int64_t ms) {
    sentTarget_ = link.framesSent + link.Queue().size();
    deadline_.Start(clock, ms);
  }
  void End() { deadline_.Stop(); }
  bool Active() const { return deadline_.Armed(); }
  bool Sent(const Link& link) const { return link.framesSent >= sentTarget_; }
  bool Expired(const Clock& clock) const { return deadline_.Expired(clock); }
  // An acknowledgement arriving now satisfies the wait.
  bool Accepts(const Link& link, const Clock& clock) const { return Active() && !Expired(clock) && Sent(link); }

 private:
  Deadline deadline_;
  std::uint64_t sentTarget_ = 0;
};

// A pause that has run out is stopped and reported once; false while it still runs.
inline bool PauseOver(Deadline& pause, const Clock& clock) {
  if (!pause.Expired(clock)) return false;
  pause.Stop();
  return true;
}

}  // namespace v860
