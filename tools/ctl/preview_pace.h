// preview's frames at the console's pace: to the controller (--link), to an OLA universe
// (--ola N), or both.
#pragma once

#include <functional>

#include "ctl.h"

namespace v860::ctl {

// True when preview plays at the console's pace rather than printing at once.
bool PacedPreview(const Context& ctx);

// As RunOnLink; without --link the console is ticked every 5 ms on its own. With --ola every
// frame the console builds also goes to OLA, and the newest has left before it returns (or
// it says why not and returns kRefused).
int RunPacedPreview(Context& ctx, const std::function<bool(Console&)>& prepare,
                    const std::function<void(Console&)>& start, const std::function<bool(Console&)>& done);

}  // namespace v860::ctl
