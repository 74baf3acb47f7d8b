// Wires a Link straight to the simulated controller: frames go in at once, replies come
// back in the link poll's read half when they are due on the (fake) clock.
#pragma once

#include "app/clock.h"
#include "link/link.h"
#include "sim/device_model.h"

namespace v860::sim {

class InProcessTransport : public Transport {
 public:
  InProcessTransport(Link& link, Device& device, const Clock& clock) : link_(link), device_(device), clock_(clock) {}

  void Write(const Bytes& frame) override {
    if (open && !device_.Closed()) device_.Receive(frame, clock_.NowMs());
  }
  void AfterSend() override { Pump(); }
  // Delivers whatever the device has due now.
  void Pump() {
    if (!open) return;
    const Bytes due = device_.TakeDue(clock_.NowMs());
    if (!due.empty()) link_.TakeReceived(due);
  }

  // False: the line is cut, frames are lost both ways.
  bool open = true;

 private:
  Link& link_;
  Device& device_;
  const Clock& clock_;
};

}  // namespace v860::sim
