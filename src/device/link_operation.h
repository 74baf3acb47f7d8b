// What the download, the upload and the firmware upgrade share: a reply slot of their own, a
// place on the 10 ms tier that is busy only while they run, the waits for the controller's
// answers, and the watch on the link that ends them when it goes away under them.
#pragma once

#include <cstdint>
#include <string>

#include "app/console.h"
#include "device/command_wait.h"

namespace v860 {

class LinkOperation {
 public:
  virtual ~LinkOperation();
  LinkOperation(const LinkOperation&) = delete;
  LinkOperation& operator=(const LinkOperation&) = delete;

  virtual bool Running() const = 0;
  // The 10 ms tier while running, and every valid frame offered to the slot.
  virtual void Tick() = 0;
  virtual void OnReply(const Reply& reply) = 0;

 protected:
  LinkOperation(Console& console, ReplySlot slot);

  // From now on a loss of the link ends the operation.
  void WatchLink() { lostAtStart_ = console_.link.LostCount(); }
  bool LinkLost() const { return console_.link.LostCount() != lostAtStart_; }
  // Why the link went away, as the user reads it.
  std::string LostText() const;
  // Queues the command and waits at most `ms` for its answer.
  void Ask(const std::string& command, std::int64_t ms);
  // Nothing is waited for any more: the answer and the pause both stopped.
  void StopWaiting() {
    wait_.End();
    pause_.Stop();
  }

  Console& console_;
  CommandWait wait_;
  Deadline pause_;

 private:
  ReplySlot slot_;
  std::uint64_t lostAtStart_ = 0;
};

}  // namespace v860
