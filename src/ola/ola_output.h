// The room's DMX512 universe sent to an OLA daemon (olad) through OLA's C++ client.
//
//   OlaOutput out;              // port from V860_OLA_PORT, else OLA's 9010; olad is never started
//   out.SetUniverse(3);         // 0 = off
//   out.Offer(frame.data());    // 512 channel values; cheap, never waits for olad
//   OutputState s = out.State();  // poll from any thread, e.g. for the caption
//
// A worker thread owns the connection and paces it (link/daemon_output_pacing.h): the newest
// frame at most once per 10 ms, reconnects at most once a second. Without OLA at build time
// Available() is false and the output stays off.
#pragma once

#include <cstdint>
#include <memory>

#include "link/daemon_output_pacing.h"

namespace v860 {

class OlaOutput {
 public:
  static constexpr int kDefaultPort = 9010;
  // False when the program was built without OLA.
  static bool Available();
  // olad's RPC port: V860_OLA_PORT when set to 1..65535, else kDefaultPort.
  static int PortFromEnvironment();

  explicit OlaOutput(int port = PortFromEnvironment());
  ~OlaOutput();
  OlaOutput(const OlaOutput&) = delete;
  OlaOutput& operator=(const OlaOutput&) = delete;

  void SetUniverse(int universe);
  int Universe() const;
  // Channel values 1..512.
  void Offer(const std::uint8_t* channels);
  OutputState State() const;
  // Waits at most `ms` until the newest offered frame has left (or cannot leave now).
  // For short-lived programs before they exit; true when nothing is left to send.
  bool Flush(int ms);

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace v860
