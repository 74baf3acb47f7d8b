/*
 * Turns the material window's mouse-wheel notches, XY-pad drags and colour picks into value writes
 * made through the MaterialEditor, taking the arithmetic from the fader_math helpers. The wheel
 * target is the only state held here; the shown values and the edited fixture's channel remarks
 * are read from the editor on every call, so the XY and colour channels follow remark edits at
 * once.
 */
#include "materials/live_side.h"

namespace v860 {

bool IsXyRemark(const Text& remark) { return remark == u"x" || remark == u"X" || remark == u"y" || remark == u"Y"; }

void MaterialLiveSide::SetWheelTarget(int target) {
  // Any other target is ignored and the previous one kept.
  if ((target >= 1 && target <= kChannels) || target == kTimeBox) wheelTarget_ = target;
}

std::optional<int> MaterialLiveSide::WheelNumber(bool up) const {
  int now = 0, next = 0;
  if (wheelTarget_ == kTimeBox) {
    now = editor_.StepTimeShown();
    next = WheelTimeBox(now, up);
  } else {
    // A channel row the fixture does not show gives no number, so the wheel never writes a hidden
    // channel.
    if (!editor_.ChannelRowShown(wheelTarget_)) return std::nullopt;
    now = editor_.ValueShown(wheelTarget_);
    next = WheelValueBox(now, up);
  }
  // At an end nothing changes: value 255 turned up or time 1 turned down gives no number.
  if (next == now) return std::nullopt;
  return next;
}

int MaterialLiveSide::TurnWheel(bool up) {
  const std::optional<int> number = WheelNumber(up);
  if (!number) return 0;
  if (wheelTarget_ == kTimeBox)
    editor_.ReplaceTimeEntry(*number);
  else
    editor_.ReplaceValueEntry(wheelTarget_, *number);
  return wheelTarget_;
}

XyChannels MaterialLiveSide::XyPadChannels() const { return FindXyChannels(editor_.RemarkTexts()); }

bool MaterialLiveSide::MovesXyPad(int channel) const {
  // The remark array is indexed by the channel number itself, 1..40.
  return channel >= 1 && channel <= kChannels &&
         IsXyRemark(editor_.fixture().channelDescription[static_cast<std::size_t>(channel)]);
}

std::vector<std::pair<int, int>> MaterialLiveSide::DragXyPad(int xValue, int yValue) {
  const XyChannels xy = XyPadChannels();
  if (!xy.Both()) return {};
  // Both channels go through one SetValues call, so a drag is a single undo step under the key
  // "XY"; nothing is returned when neither row is shown.
  std::vector<std::pair<int, int>> writes{{xy.x, xValue}, {xy.y, yValue}};
  if (!editor_.SetValues(writes, "XY")) return {};
  return writes;
}

std::vector<std::pair<int, int>> MaterialLiveSide::ColourPickWrites(Rgb colour) const {
  return ColourWrites(ColourGroups(editor_.RemarkTexts()), colour);
}

std::vector<std::pair<int, int>> MaterialLiveSide::PickColour(Rgb colour) {
  std::vector<std::pair<int, int>> writes = ColourPickWrites(colour);
  if (!editor_.SetValues(writes, "颜色")) return {};
  return writes;
}

}  // namespace v860
