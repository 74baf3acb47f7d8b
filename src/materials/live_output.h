// Live output while a material is edited: the 533-byte frame of the edited step every
// 110 ms, the console relay, and learning an effect from an external DMX console.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/console.h"
#include "link/link.h"

namespace v860 {

inline constexpr int kLiveFrameBytes = 533;
inline constexpr int kRecordingReplyBytes = 518;
inline constexpr char kCaptionStartRecording[] = "开始记录";
inline constexpr char kCaptionStopRecording[] = "停止记录";
inline constexpr char kRelayFirst[] = "请先打开继电器！";

// Element 0 is byte 1 (DMX512 channel 1); 512..532 are relays 1..21.
using LiveFrame = std::array<std::uint8_t, kLiveFrameBytes>;

// Relays 1..12 kept on are 255; relays 13..21 have no flag and keep their byte.
void ApplyKeptOnRelays(LiveFrame& frame, const KeptOnRelays& keptOn);
// The edited step of the selected material on the selected fixture's units, units in
// order so the higher unit wins where blocks overlap; a unit at address 0 sends nothing.
LiveFrame BuildLiveFrame(const Project& project, const EditorSelection& selection, const KeptOnRelays& keptOn);
// "51" followed by the 533 bytes as hex.
std::string LiveFrameCommand(const LiveFrame& frame);

// The material editor's live side. The window shows `Recording()`, `LearnCaption()` and
// `relayBox`, and forwards the learning button and the relay box here.
class LiveOutput {
 public:
  explicit LiveOutput(Console& console) : console_(console) {}
  LiveOutput(const LiveOutput&) = delete;
  LiveOutput& operator=(const LiveOutput&) = delete;

  // Adds the live pass and the recording poll to the 110 ms tier and takes the recording
  // reply slot.
  void Install();

  // One live pass: sends the frame only while the active editor code is 1.
  void Pass();
  // After an edit: the live frame is queued at once under its key, so the edit leaves with
  // the next poll; one still waiting (a slow line) is replaced in its place. The link's pace
  // and the key keep the line from taking more than the passes would.
  void QueueEditedFrame();
  // The relay command: 71 with the relay box checked, else 70.
  void SendRelayCommand();
  // The relay box was clicked.
  void SetRelayBox(bool checked);
  // Entering the editor: recording off, relay box unchecked, 70 sent.
  void ResetOnEditorEntry();
  // The learning button: starts or stops recording. Starting is refused (the user is told)
  // while the relay box is unchecked; false then.
  bool PressLearnButton();
  // The recording poll: 75 while recording.
  void PollRecording();
  // The recording reply handler.
  void TakeRecordingReply(const Reply& reply);

  bool Recording() const { return recording_; }
  bool RelayBox() const { return relayBox_; }
  int TickCounter() const { return tickCounter_; }
  std::string LearnCaption() const { return recording_ ? kCaptionStopRecording : kCaptionStartRecording; }

  // The window redraws the edited material (after start and after each recorded frame).
  std::function<void()> onRedraw;
  // Live frames sent, for measurements.
  std::uint64_t framesQueued = 0;

 private:
  void Redraw() const {
    if (onRedraw) onRedraw();
  }

  Console& console_;
  bool recording_ = false;
  bool relayBox_ = false;
  int tickCounter_ = 0;
};

}  // namespace v860
