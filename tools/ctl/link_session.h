// Work of a command over a real link (--link), paced by the console's own scheduler.
#pragma once

#include <functional>

#include "app/console.h"
#include "ctl.h"

namespace v860::ctl {

// Opens the --link target and shakes hands, then runs `start` and ticks the console's
// scheduler every 5 ms until `done` holds. kUsage for a missing or unusable --link,
// kRefused when the controller did not answer, else kSuccess.
int RunOverLink(Context& ctx, const std::function<void(Console&)>& start, const std::function<bool(Console&)>& done);

}  // namespace v860::ctl
