/*
 * Plays preview at the console's pace. With --link it goes through RunOnLink; otherwise
 * RunUnlinked builds its own Console and ticks its scheduler every 5 ms until `done` holds. With
 * --ola, one shared OlaOutput is fed by a room-frame hook and checked every 110 ms, and both are
 * added only after the caller's `prepare` succeeds. After a successful run, OLA is flushed and its
 * final state decides the result. `told` keeps absent or lost from being reported twice.
 */
#include "preview_pace.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>

#include "app/console.h"
#include "app/user_dialogs.h"
#include "ola/ola_output.h"

namespace v860::ctl {

namespace {

// The console alone, ticked as the main window's 5 ms timer does.
int RunUnlinked(Context& ctx, const std::function<bool(Console&)>& prepare,
                const std::function<void(Console&)>& start, const std::function<bool(Console&)>& done) {
  SteadyClock clock;
  ScriptedDialogs dialogs;
  Console console(clock, dialogs, ctx.dataDir);
  if (!prepare(console)) return kRefused;
  start(console);
  // `next` moves by exactly 5 ms from the first tick, so a slow tick does not push the later ones
  // back. The loop ends only when `done` returns true.
  auto next = std::chrono::steady_clock::now();
  while (true) {
    console.scheduler.Tick();
    if (done(console)) return kSuccess;
    next += std::chrono::milliseconds(5);
    std::this_thread::sleep_until(next);
  }
}

}  // namespace

bool PacedPreview(const Context& ctx) { return ctx.values.count("--link") > 0 || ctx.values.count("--ola") > 0; }

int RunPacedPreview(Context& ctx, const std::function<bool(Console&)>& prepare,
                    const std::function<void(Console&)>& start, const std::function<bool(Console&)>& done) {
  std::shared_ptr<OlaOutput> ola;
  int universe = 0;
  if (const auto it = ctx.values.find("--ola"); it != ctx.values.end()) {
    // A bad universe is a usage error before OLA availability is even checked.
    const auto n = ParseUniverse(it->second);
    if (!n) {
      ctx.err << "v860ctl: --ola takes an OLA universe 1..65535\n";
      return kUsage;
    }
    if (!OlaOutput::Available()) {
      ctx.err << "v860ctl: built without OLA, --ola is not available\n";
      return kUsage;
    }
    universe = *n;
    ola = std::make_shared<OlaOutput>();
    ola->SetUniverse(universe);
  }
  // Starting at kConnecting means the first absent or lost state is printed. The same state seen
  // again is not.
  OutputState told = OutputState::kConnecting;
  const auto tell = [&] {
    const OutputState now = ola->State();
    if (now != told && (now == OutputState::kAbsent || now == OutputState::kLost))
      ctx.err << "v860ctl: " << OutputStatusText(now, universe) << "\n";
    told = now;
  };
  const auto prepareWithOla = [&](Console& console) {
    if (!prepare(console)) return false;
    if (ola) {
      // The hook holds its own copy of the shared_ptr, so the OlaOutput lives as long as the link
      // keeps the hook.
      console.link.onRoomFrame.push_back([ola](const RoomFrame& frame) { ola->Offer(frame.data()); });
      console.scheduler.Add(Tier::k110ms, tell);
    }
    return true;
  };
  const int code = ctx.values.count("--link") ? RunOnLink(ctx, prepareWithOla, start, done)
                                              : RunUnlinked(ctx, prepareWithOla, start, done);
  // A failed run returns its own code without flushing OLA.
  if (!ola || code != kSuccess) return code;
  // The last frame must leave before the program ends.
  ola->Flush(3000);
  tell();
  // If absent or lost was already printed, nothing more is said. Otherwise any state other than
  // sending is reported as absent.
  if (ola->State() != OutputState::kSending) {
    if (told != OutputState::kAbsent && told != OutputState::kLost)
      ctx.err << "v860ctl: " << OutputStatusText(OutputState::kAbsent, universe) << "\n";
    return kRefused;
  }
  return kSuccess;
}

}  // namespace v860::ctl
