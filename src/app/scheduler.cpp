#include "app/scheduler.h"

#include <algorithm>

namespace v860 {

Scheduler::Scheduler(const Clock& clock) : clock_(clock) { stamps_.fill(clock.NowMs()); }

void Scheduler::Add(Tier tier, std::function<void()> work, DueFn due) {
  const auto i = static_cast<std::size_t>(tier);
  work_[i].push_back(std::move(work));
  due_[i].push_back(std::move(due));
}

std::int64_t Scheduler::NextDueMs() {
  std::int64_t next = kDueNever;
  for (std::size_t i = 0; i < kTiers; ++i) {
    std::int64_t wanted = kDueNever;
    for (const DueFn& due : due_[i]) {
      wanted = std::min(wanted, due ? due() : kDueNow);
      if (wanted == kDueNow) break;
    }
    if (wanted == kDueNever) {
      rested_[i] = true;  // until it next runs
      continue;
    }
    next = std::min(next, std::max(stamps_[i] + kPeriods[i], wanted));
  }
  return next;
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
    // A tier that slept without work starts afresh as well.
    stamps_[i] = elapsed < 2 * kPeriods[i] && !rested_[i] ? stamps_[i] + kPeriods[i] : now;
    rested_[i] = false;
    for (std::size_t k = 0; k < work_[i].size(); ++k) work_[i][k]();
  }
}

void DeferredCommand::Serve() {
  if (!pending_ || running_ || !body_) return;
  running_ = true;
  body_(*this);
}

}  // namespace v860
