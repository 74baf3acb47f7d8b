// The link to the controller: send queue, receive buffer and reply dispatch.
#pragma once

#include <deque>
#include <string>

namespace v860 {

class Link {
 public:
  // Command text as hex pairs, spaces allowed.
  void QueueCommand(const std::string& hex) { queue_.push_back(hex); }
  // Drop what is queued and what was received.
  void ClearLink() { queue_.clear(); }
  const std::deque<std::string>& Queue() const { return queue_; }

  bool connected = false;

 private:
  std::deque<std::string> queue_;
};

}  // namespace v860
