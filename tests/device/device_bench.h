// A console wired to the simulated controller in-process, on a fake clock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/user_dialogs.h"
#include "link/link.h"
#include "sim/device_model.h"
#include "support/temp_folder.h"

namespace v860::test {

// Frames go to the device at once; replies come back in the poll's read half when due.
// `tamper` may change a reply frame on its way (faults the device itself does not make).
class SimWire : public Transport {
 public:
  SimWire(Link& link, sim::Device& device, const Clock& clock) : link_(link), device_(device), clock_(clock) {}
  void Write(const Bytes& frame) override {
    sent.push_back({clock_.NowMs(), BytesToHex(Bytes(frame.begin() + 7, frame.begin() + 8))});
    if (open) device_.Receive(frame, clock_.NowMs());
  }
  void AfterSend() override {
    Bytes due = device_.TakeDue(clock_.NowMs());
    if (due.empty() || !open) return;
    if (tamper) tamper(due);
    link_.TakeReceived(due);
  }
  struct Sent {
    std::int64_t atMs;
    std::string code;
  };
  // The command code of every frame sent, in order.
  std::vector<std::string> Codes() const {
    std::vector<std::string> out;
    for (const Sent& s : sent) out.push_back(s.code);
    return out;
  }
  bool open = true;
  std::function<void(Bytes&)> tamper;
  std::vector<Sent> sent;

 private:
  Link& link_;
  sim::Device& device_;
  const Clock& clock_;
};

// Records what the console sends; the test delivers the replies itself.
class RecordingWire : public Transport {
 public:
  void Write(const Bytes& frame) override { frames.push_back(frame); }
  // Payload (code + data) of every frame, as hex.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const Bytes& f : frames) out.push_back(BytesToHex(Bytes(f.begin() + 7, f.end() - 2)));
    return out;
  }
  std::vector<Bytes> frames;
};

struct ConsoleBench {
  explicit ConsoleBench(sim::Options options = {}) : device(options) {
    console.StartUp();
    console.link.SetTransport(&wire);
  }

  // The main timer: 5 ms steps.
  void RunFor(std::int64_t ms) {
    for (std::int64_t t = 0; t < ms; t += 5) Step();
  }
  // Runs until `done` holds; false after `limitMs` of fake time.
  bool RunUntil(const std::function<bool()>& done, std::int64_t limitMs) {
    for (std::int64_t t = 0; t <= limitMs; t += 5) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  void Step() {
    clock.Advance(5);
    console.scheduler.Tick();
  }
  void Connect() {
    console.connection.MarkConnected(LinkKind::kWifi);
  }

  TempFolder folder;
  FakeClock clock;
  ScriptedDialogs dialogs;
  Console console{clock, dialogs, folder.path()};
  sim::Device device;
  SimWire wire{console.link, device, clock};
};

}  // namespace v860::test
