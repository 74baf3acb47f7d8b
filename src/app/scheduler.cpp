#include "app/scheduler.h"

namespace v860 {

Scheduler::Scheduler(const Clock& clock) : clock_(clock) { stamps_.fill(clock.NowMs()); }

void Scheduler::Add(Tier tier, std::function<void()> work) {
  work_[static_cast<std::size_t>(tier)].push_back(std::move(work));
}

void Scheduler::Tick() {
  for (std::size_t i = 0; i < kPeriods.size(); ++i) {
    const std::int64_t now = clock_.NowMs();
    // At least a whole period, counted in milliseconds: with a 5 ms tick a stricter "more
    // than" would stretch the 10 ms link poll to 15 ms.
    const std::int64_t elapsed = now - stamps_[i];
    if (elapsed < kPeriods[i]) continue;
    // Stamp first: work that opens a dialog lets the timer tick again meanwhile. The stamp
    // moves by whole periods so that a late tick does not slow the tier down for good; a
    // tier that fell behind by more than a period starts afresh instead of catching up.
    stamps_[i] = elapsed < 2 * kPeriods[i] ? stamps_[i] + kPeriods[i] : now;
    for (std::size_t k = 0; k < work_[i].size(); ++k) work_[i][k]();
  }
}

void DeferredCommand::Serve() {
  if (!pending_ || running_ || !body_) return;
  running_ = true;
  body_(*this);
}

}  // namespace v860
