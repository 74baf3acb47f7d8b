#include "device/link_operation.h"

#include "device/transfer_text.h"

namespace v860 {

LinkOperation::LinkOperation(Console& console, ReplySlot slot) : console_(console), slot_(slot) {
  // Replies and ticks come only once the operation is made, so they reach its overrides.
  console_.link.SetReplyHandler(slot_, [this](const Reply& reply) { OnReply(reply); });
  console_.scheduler.Add(
      Tier::k10ms, [this] { Tick(); }, [this] { return Running() ? kDueNow : kDueNever; });
}

LinkOperation::~LinkOperation() { console_.link.SetReplyHandler(slot_, nullptr); }

std::string LinkOperation::LostText() const { return LinkLostText(console_.link.LostReason()); }

void LinkOperation::Ask(const std::string& command, std::int64_t ms) {
  console_.link.QueueCommand(command);
  wait_.Begin(console_.link, console_.clock, ms);
}

}  // namespace v860
