/*
 * Model of the raw test window, working through the console link: Open enters test mode, Send and
 * Close queue commands, and replies in the test slot are appended to shown.
 */
#include "device/device_test.h"

namespace v860 {

void DeviceTest::Install() {
  console_.link.SetReplyHandler(ReplySlot::kTest, [this](const Reply& r) { TakeReply(r); });
}

void DeviceTest::Open() {
  console_.activeEditor = ActiveEditor::kNone;
  console_.link.QueueCommand("F1");
}

bool DeviceTest::Send(const std::string& typed) { return console_.link.QueueCommand("51" + typed); }

void DeviceTest::Close() {
  console_.link.QueueCommand("CC");
  console_.link.QueueCommand("CC");
}

void DeviceTest::TakeReply(const Reply& reply) {
  if (reply.code != 0x53 && reply.code != 0x58) return;
  shown += reply.DataHex() + "\n";
  if (onShownChanged) onShownChanged();
}

}  // namespace v860
