// The material window's live side as a model: which box the mouse wheel turns and what one
// notch gives it, the XY pad's channels and the remarks that move it, and what a picked
// colour writes. It reads and stores the edited material through the material editor.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "materials/material_editor.h"

namespace v860 {

// Remarks that make a channel one of the XY pad's two (x, X, y, Y).
bool IsXyRemark(const Text& remark);

class MaterialLiveSide {
 public:
  explicit MaterialLiveSide(MaterialEditor& editor) : editor_(editor) {}

  // The wheel target: value box 1..40, or the time box.
  static constexpr int kTimeBox = 100;
  int WheelTarget() const { return wheelTarget_; }
  void SetWheelTarget(int target);
  // The number one wheel notch gives the target (0..255 for a value box, 1..250 for the
  // time box); nothing when the target's row is not shown or the number would not change.
  std::optional<int> WheelNumber(bool up) const;
  // One notch: the number replaces the target's typed entry, as a key that puts a whole
  // number into the box does. The target that changed, or 0 when nothing did.
  int TurnWheel(bool up);

  // The XY pad's channels: the last of rows 1..20 remarked x / y.
  XyChannels XyPadChannels() const;
  // A change to box c moves the pad only when c is remarked x or y.
  bool MovesXyPad(int channel) const;
  // The pad dragged to (x, y) on the XY channels, as one undo step per drag. The writes
  // made, empty when the pad has no two channels or nothing was stored.
  std::vector<std::pair<int, int>> DragXyPad(int xValue, int yValue);

  // What a picked colour writes into the R-G-B groups of the remarks.
  std::vector<std::pair<int, int>> ColourPickWrites(Rgb colour) const;
  // The picked colour stored into those groups; the writes made, empty when none.
  std::vector<std::pair<int, int>> PickColour(Rgb colour);

 private:
  MaterialEditor& editor_;
  int wheelTarget_ = 1;
};

}  // namespace v860
