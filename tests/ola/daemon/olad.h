// A private OLA daemon for tests: its own configuration folder with only the Dummy plugin,
// no HTTP server, a free RPC port, run as an unprivileged user when the test runs as root.
// Read back universes with Fetch. Tests skip (with olad's reason) when it cannot start.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace v860::test {

using Universe512 = std::array<std::uint8_t, 512>;

class Olad {
 public:
  Olad();
  ~Olad();
  Olad(const Olad&) = delete;
  Olad& operator=(const Olad&) = delete;

  // Starts olad and waits until it answers; false with the reason in Why().
  bool Start();
  // Ends it (SIGTERM, then SIGKILL) and waits for it.
  void Stop();
  int Port() const { return port_; }
  const std::string& Why() const { return why_; }
  // Patches the Dummy device's output port to `universe`, so that olad keeps its data.
  bool PatchDummyOutput(int universe);
  // The universe's 512 channels as olad holds them; nothing when it did not answer.
  std::optional<Universe512> Fetch(int universe);
  // Fetches until `expected` is there or `ms` have passed; the last fetch in `last`.
  bool WaitFor(int universe, const Universe512& expected, int ms, Universe512* last = nullptr);

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string why_;
};

}  // namespace v860::test
