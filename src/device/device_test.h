// The raw test window's model: sends typed data after code 51 and lists replies 53 and 58.
#pragma once

#include <functional>
#include <string>

#include "app/console.h"

namespace v860 {

class DeviceTest {
 public:
  explicit DeviceTest(Console& console) : console_(console) {}

  // Takes the test reply slot.
  void Install();
  // Opening the window: no editor drives live output, the controller enters test mode (F1).
  void Open();
  // 发送: "51" and the typed hex digits (spaces ignored). False, nothing queued, for text
  // that is not whole hex pairs.
  bool Send(const std::string& typed);
  // 退出 or closing the window: CC twice.
  void Close();
  // A reply in the test slot: the data of 53 and 58 added to `shown`.
  void TakeReply(const Reply& reply);

  // Text显示: one reply's data per line.
  std::string shown;
  std::function<void()> onShownChanged;

 private:
  Console& console_;
};

}  // namespace v860
