/*
 * Builds the 533-byte frame of the material step being edited and queues it on the link under the
 * room frame key, both on every 110 ms tick while the material editor is active and after each
 * edit. It also sends the relay on/off command and, while learning, polls the external console
 * with 75 on each tick and turns each matching reply into a recorded step of the selected
 * material. Install registers the tick callback and the reply handler, so it must run before
 * anything is sent or received. The selection, project and active-editor code are shared with the
 * editor through the console; starting a recording sets the active editor to none, which stops the
 * live frames.
 */
#include "materials/live_output.h"

#include "app/text.h"

namespace v860 {

void ApplyKeptOnRelays(LiveFrame& frame, const KeptOnRelays& keptOn) {
  // Index i of the flags is relay i + 1, that is frame element 512 + i; relays whose flag is off
  // keep whatever the unit blocks put there.
  for (std::size_t i = 0; i < keptOn.size(); ++i)
    if (keptOn[i]) frame[512 + i] = 255;
}

LiveFrame BuildLiveFrame(const Project& project, const EditorSelection& selection, const KeptOnRelays& keptOn) {
  LiveFrame frame{};
  // A selection outside the fixture and material ranges yields an all-zero frame apart from the
  // kept-on relays.
  if (selection.fixture >= 1 && selection.fixture <= kFixtures && selection.material >= 1 &&
      selection.material <= kMaterialsPerFixture) {
    const Fixture& fixture = project.fixtures[selection.fixture];
    const Material& material = project.MaterialAt(selection.fixture, selection.material);
    // Unit and channel counts are capped at the array sizes, so a corrupt count cannot index past
    // the material.
    const int units = std::min(fixture.unitCount, kUnits);
    const int channels = std::min(fixture.channelCount, kChannels);
    for (int u = 1; u <= units; ++u) {
      const int a = fixture.unitAddress[u];
      if (a <= 0) continue;
      for (int c = 1; c <= channels; ++c) {
        // A block reaching past 512 runs into the relay bytes; past 533 nothing is sent.
        const int byte = a + c - 1;
        // With address 520 and 20 channels, bytes 520..533 are written (the last 21 of them land
        // on relays) and channel 15, byte 534, stops that unit.
        if (byte > kLiveFrameBytes) break;
        frame[byte - 1] = material.Value(selection.step, u, c);
      }
    }
  }
  // Applied after the units, so a kept-on relay stays at 255 even where a unit block overlaps it.
  ApplyKeptOnRelays(frame, keptOn);
  return frame;
}

namespace {

// A whole recording is one undo step: its frames come far closer together than the pause
// that separates steps.
HistoryChange RecordLearning(Console& console) {
  return console.history.Change("记录素材", Touch::Material(console.selection.fixture, console.selection.material),
                                "记录");
}

}  // namespace

std::string LiveFrameCommand(const LiveFrame& frame) { return "51" + BytesToHex(Bytes(frame.begin(), frame.end())); }

void LiveOutput::Install() {
  // One callback does both jobs; the due test keeps it running while recording, when Pass itself
  // sends nothing because the active editor is then none.
  console_.scheduler.Add(
      Tier::k110ms,
      [this] {
        Pass();
        PollRecording();
      },
      [this] { return console_.activeEditor == ActiveEditor::kMaterial || recording_ ? kDueNow : kDueNever; });
  console_.link.SetReplyHandler(ReplySlot::kRecording, [this](const Reply& r) { TakeRecordingReply(r); });
}

void LiveOutput::Pass() {
  if (console_.activeEditor != ActiveEditor::kMaterial) return;
  console_.link.QueueFrame(
      kRoomFrameKey, LiveFrameCommand(BuildLiveFrame(console_.project, console_.selection, console_.keptOnRelays)));
  // Only these periodic passes are counted; QueueEditedFrame does not add to framesQueued.
  ++framesQueued;
}

void LiveOutput::QueueEditedFrame() {
  if (console_.activeEditor != ActiveEditor::kMaterial) return;
  console_.link.QueueFrame(
      kRoomFrameKey, LiveFrameCommand(BuildLiveFrame(console_.project, console_.selection, console_.keptOnRelays)));
}

void LiveOutput::SendRelayCommand() { console_.link.QueueCommand(relayBox_ ? "71" : "70"); }

void LiveOutput::SetRelayBox(bool checked) {
  relayBox_ = checked;
  SendRelayCommand();
}

void LiveOutput::ResetOnEditorEntry() {
  recording_ = false;
  relayBox_ = false;
  SendRelayCommand();
}

bool LiveOutput::PressLearnButton() {
  // Stopping clears the relay box, sends 70 and makes the material editor active again, so live
  // passes resume with the recorded material.
  if (recording_) {
    recording_ = false;
    relayBox_ = false;
    SendRelayCommand();
    console_.activeEditor = ActiveEditor::kMaterial;
    return true;
  }
  if (!relayBox_) {
    console_.dialogs.Inform(kRelayFirst);
    return false;
  }
  // Starting restarts at step 1 with the tick counter at 0, which TakeRecordingReply reads as "no
  // reply yet"; the active editor becomes none so the console's own frames stop while the external
  // console drives the lights.
  recording_ = true;
  console_.selection.step = 1;
  tickCounter_ = 0;
  console_.activeEditor = ActiveEditor::kNone;
  const EditorSelection& s = console_.selection;
  if (s.fixture >= 1 && s.fixture <= kFixtures && s.material >= 1 && s.material <= kMaterialsPerFixture) {
    const auto change = RecordLearning(console_);
    // The material's steps are discarded under one undo step so the replies rebuild it from step
    // 1.
    console_.project.MaterialAt(s.fixture, s.material).stepCount = 0;
  }
  Redraw();
  return true;
}

void LiveOutput::PollRecording() {
  if (recording_) console_.link.QueueCommand("75");
}

void LiveOutput::TakeRecordingReply(const Reply& reply) {
  EditorSelection& s = console_.selection;
  // Replies of another code, of the wrong length, arriving when not recording, or once the last
  // step is reached are ignored, so a recording stops filling at kMaterialSteps.
  if (reply.code != 0x75 || !recording_ || s.step >= kMaterialSteps ||
      reply.data.size() != static_cast<std::size_t>(kRecordingReplyBytes))
    return;
  if (s.fixture < 1 || s.fixture > kFixtures || s.material < 1 || s.material > kMaterialsPerFixture) return;
  bool first = false;
  // The first reply keeps step 1 and stores time 2; each later reply finds the counter non-zero,
  // advances one step and stores time 1.
  if (tickCounter_ == 0) {
    tickCounter_ = 1;
    first = true;
  }
  ++tickCounter_;
  if (!first || tickCounter_ > 250) {
    ++s.step;
    tickCounter_ = 1;
  }
  const auto change = RecordLearning(console_);
  const Fixture& fixture = console_.project.fixtures[s.fixture];
  Material& material = console_.project.MaterialAt(s.fixture, s.material);
  material.stepCount = s.step;
  material.SetStepTime(s.step, static_cast<std::uint8_t>(tickCounter_));
  const int units = std::min(fixture.unitCount, kUnits);
  const int channels = std::min(fixture.channelCount, kChannels);
  // Unlike the live frame, units at address 0 are not skipped; their channel 1 falls on byte 0 and
  // stores 0.
  for (int u = 1; u <= units; ++u) {
    const int a = fixture.unitAddress[u];
    for (int c = 1; c <= channels; ++c) {
      // Byte 0 and bytes past the reply carry no console channel.
      const int byte = a + c - 1;
      const bool inReply = byte >= 1 && byte < kRecordingReplyBytes;
      // The reply is indexed by DMX channel directly: address 10, channel 3 reads data[12].
      // Channels not ticked in the material, and bytes 518 and up, store 0.
      const std::uint8_t v = material.channelUsed[c] >= 1 && inReply ? reply.data[static_cast<std::size_t>(byte)] : 0;
      material.SetValue(s.step, u, c, v);
    }
  }
  Redraw();
}

}  // namespace v860
