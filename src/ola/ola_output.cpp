/*
 * Sends the room's DMX frames to an OLA daemon from one worker thread that owns the connection.
 * The public methods only store the wanted universe or the newest frame under the worker's mutex
 * and wake it. The worker copies them, runs the pacer (UniverseOutput) outside the lock, then
 * publishes the pacer's state, pending flag and taken universe and signals `settled`, which Flush
 * waits on. Destroying the output stops and joins the thread.
 */
#include "ola/ola_output.h"

#include <ola/DmxBuffer.h>
#include <ola/client/StreamingClient.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/numbers.h"

namespace v860 {

namespace {

// The client is null while closed, so Send fails until Open succeeds.
class OlaSink final : public UniverseSink {
 public:
  explicit OlaSink(int port) : port_(port) {}
  bool Open() override {
    ola::client::StreamingClient::Options options;
    options.auto_start = false;  // an installer's daemon is theirs to start
    options.server_port = static_cast<std::uint16_t>(port_);
    client_ = std::make_unique<ola::client::StreamingClient>(options);
    // A failed Setup drops the client, so the next Open builds a fresh one.
    if (client_->Setup()) return true;
    client_.reset();
    return false;
  }
  bool Send(int universe, const DmxUniverse& data) override {
    if (!client_) return false;
    const ola::DmxBuffer buffer(data.data(), static_cast<unsigned int>(data.size()));
    return client_->SendDmx(static_cast<unsigned int>(universe), buffer);
  }
  void Close() override {
    if (client_) client_->Stop();
    client_.reset();
  }

 private:
  int port_;
  std::unique_ptr<ola::client::StreamingClient> client_;
};

}  // namespace

struct OlaOutput::Worker {
  // The pacer takes clock and sink, which are declared before it and so already built; the thread
  // starts in the body, once every member exists.
  explicit Worker(int port) : sink(port), pacer(clock, sink) {
    thread = std::thread([this] { Run(); });
  }
  ~Worker() {
    {
      // Set under the lock so that the worker's wait predicate cannot miss it; the join comes
      // before any member is destroyed.
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
    thread.join();
  }

  void Run() {
    // A write to a daemon that went away must fail, not end the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    std::unique_lock lock(mutex);
    while (!stop) {
      // Snapshot under the lock. Clearing `offered` means a frame offered during the step wakes
      // the next round instead of being lost.
      const int wantUniverse = universe;
      const bool haveFrame = offered;
      const DmxUniverse copy = frame;
      offered = false;
      lock.unlock();
      pacer.SetUniverse(wantUniverse);
      if (haveFrame) pacer.Offer(copy);
      // Milliseconds until the pacer next has work, or none when only a new frame or universe can
      // give it work.
      const std::optional<std::int64_t> wait = pacer.Step();
      // Blocked signals stay pending, so a SIGPIPE raised during the step is taken off here.
      DrainPipeSignal(pipe);
      lock.lock();
      state = pacer.State();
      pending = pacer.Pending();
      applied = pacer.Universe();
      settled.notify_all();
      const auto woken = [&] { return stop || offered || universe != pacer.Universe(); };
      if (wait)
        wake.wait_for(lock, std::chrono::milliseconds(std::max<std::int64_t>(*wait, 1)), woken);
      else
        wake.wait(lock, woken);
    }
    lock.unlock();
    // Hands the pacer universe 0, the value SetUniverse uses for off.
    pacer.SetUniverse(0);
  }

  static void DrainPipeSignal(const sigset_t& pipe) {
    const timespec zero{};
    // With a zero timeout, sigtimedwait returns the signal number while one is pending and -1 when
    // none is left.
    while (sigtimedwait(&pipe, nullptr, &zero) > 0) {
    }
  }

  SteadyClock clock;
  OlaSink sink;
  UniverseOutput pacer;
  std::mutex mutex;
  std::condition_variable wake, settled;
  bool stop = false;
  bool offered = false;
  bool pending = false;
  int universe = 0;
  int applied = 0;  // the universe the pacer has taken
  DmxUniverse frame{};
  OutputState state = OutputState::kOff;
  std::thread thread;
};

bool OlaOutput::Available() { return true; }

int OlaOutput::PortFromEnvironment() {
  const char* text = std::getenv("V860_OLA_PORT");
  if (!text || !*text) return kDefaultPort;
  // Any value that does not parse or is out of range falls back, e.g. "70000" gives 9010.
  return ParseWholeNumber(text, 1, 65535).value_or(kDefaultPort);
}

OlaOutput::OlaOutput(int port) : worker_(std::make_unique<Worker>(port)) {}
OlaOutput::~OlaOutput() = default;

void OlaOutput::SetUniverse(int universe) {
  // Outside 1..kMaxUniverse means off, e.g. 0 or -3 gives 0.
  if (universe < 1 || universe > UniverseOutput::kMaxUniverse) universe = 0;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->universe = universe;
  }
  worker_->wake.notify_all();
}

int OlaOutput::Universe() const {
  std::lock_guard lock(worker_->mutex);
  return worker_->universe;
}

void OlaOutput::Offer(const std::uint8_t* channels) {
  {
    std::lock_guard lock(worker_->mutex);
    // Only the newest frame is kept: one the worker has not yet taken is overwritten. The caller
    // must supply frame.size() bytes.
    std::memcpy(worker_->frame.data(), channels, worker_->frame.size());
    worker_->offered = true;
  }
  worker_->wake.notify_all();
}

OutputState OlaOutput::State() const {
  std::lock_guard lock(worker_->mutex);
  return worker_->state;
}

bool OlaOutput::Flush(int ms) {
  std::unique_lock lock(worker_->mutex);
  return worker_->settled.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    if (worker_->offered || worker_->universe != worker_->applied) return false;
    // Settled when nothing is pending, or when the daemon is absent or lost, so Flush does not
    // wait out its time on a frame that cannot leave.
    return !worker_->pending || worker_->state == OutputState::kAbsent || worker_->state == OutputState::kLost;
  });
}

}  // namespace v860
