/*
 * UniverseOutput paces DMX frames to a sink. Offer keeps only the latest frame. Step opens the
 * sink with retries, sends at most one frame per kFrameMs and returns the wait before it should
 * run again, or nullopt when nothing waits. State changes reach onState, and OutputStatusText
 * turns them into a status line.
 */
#include "link/daemon_output_pacing.h"

#include "app/numbers.h"

namespace v860 {

std::optional<int> ParseUniverse(const std::string& text) {
  return ParseWholeNumber(text, 1, UniverseOutput::kMaxUniverse);
}

void UniverseOutput::SetUniverse(int universe) {
  // Any universe outside 1..kMaxUniverse means off.
  if (universe < 1 || universe > kMaxUniverse) universe = 0;
  if (universe == universe_) return;
  universe_ = universe;
  if (universe == 0) {
    if (open_) sink_.Close();
    open_ = false;
    pending_ = false;
    nextOpen_.reset();
    SetState(OutputState::kOff);
    return;
  }
  // The room as it is now goes to the new universe at once.
  pending_ = haveFrame_;
  if (!open_) {
    nextOpen_.reset();
    SetState(OutputState::kConnecting);
  }
}

void UniverseOutput::Offer(const DmxUniverse& frame) {
  frame_ = frame;
  haveFrame_ = true;
  if (universe_ != 0) pending_ = true;
}

std::optional<std::int64_t> UniverseOutput::Step() {
  if (universe_ == 0) return std::nullopt;
  const std::int64_t now = clock_.NowMs();
  if (!open_) {
    // The next open attempt waits out the retry time.
    if (nextOpen_ && now < *nextOpen_) return *nextOpen_ - now;
    // The retry time is set before the open, so a failed open waits kRetryMs.
    nextOpen_ = now + kRetryMs;
    if (!sink_.Open()) {
      // A lost link stays kLost through failed reopens instead of becoming kAbsent.
      SetState(state_ == OutputState::kLost ? OutputState::kLost : OutputState::kAbsent);
      return kRetryMs;
    }
    open_ = true;
    pending_ = haveFrame_;
    SetState(OutputState::kSending);
  }
  if (!pending_) return std::nullopt;
  // If a frame went out 10 ms ago, the call returns kFrameMs - 10 and sends nothing.
  if (lastSent_ && now - *lastSent_ < kFrameMs) return *lastSent_ + kFrameMs - now;
  // The send time is stored before Send, so a failed send also starts the frame interval.
  lastSent_ = now;
  if (!sink_.Send(universe_, frame_)) {
    // Kept pending: it goes out once the daemon is back.
    sink_.Close();
    open_ = false;
    nextOpen_ = now + kRetryMs;
    SetState(OutputState::kLost);
    return kRetryMs;
  }
  pending_ = false;
  return std::nullopt;
}

void UniverseOutput::SetState(OutputState state) {
  if (state == state_) return;
  state_ = state;
  if (onState) onState(state);
}

// The universe number opens every non-empty text; off gives the empty text.
std::string OutputStatusText(OutputState state, int universe) {
  const std::string name = "[OLA宇宙" + std::to_string(universe);
  switch (state) {
    case OutputState::kOff:
      return {};
    case OutputState::kConnecting:
    case OutputState::kSending:
      return name + "]";
    case OutputState::kAbsent:
      return name + "：olad未运行，启动后自动输出]";
    case OutputState::kLost:
      return name + "：olad已断开，正在重连]";
  }
  return {};
}

}  // namespace v860
