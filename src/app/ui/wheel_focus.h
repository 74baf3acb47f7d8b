// The mouse wheel changes a value box (drop-down, spin box, slider, value scroll bar) only
// while the box has the keyboard focus, which it takes when clicked. Over a box without the
// focus the wheel scrolls the page around it instead, so rolling through a long window never
// changes a setting by accident. One rule for the whole application.
#pragma once

class QWidget;

namespace v860 {

// Installs the rule on the running application; calling it again does nothing.
void InstallWheelFocusRule();

// The value box `widget` belongs to (itself, or the drop-down or spin box whose text field it
// is); null for any other widget. A scroll area's own scroll bars are not value boxes.
QWidget* WheelValueBox(QWidget* widget);

}  // namespace v860
