// The frames `preview` plays, for commands that draw them instead of printing (render).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ctl.h"
#include "programs/program_demo.h"
#include "programs/song_beats.h"

namespace v860::ctl {

struct ScriptFrame {
  char letter;      // the script letter, or 'b' for a beat that --bass added
  std::int64_t ms;  // when it is sent at the console's pace, from the first letter
  DemoFrame frame;  // what the room holds after the letter
};

// preview's options (--program P [--step S] [--bass] | --material F:M, --script) played
// without a link: one frame per letter, one letter per 110 ms; with --bass the beats of the
// 500 ms tier come between them as on a link; with --song each letter at its song time. A material's n (跳下一步) sends nothing, so its
// frame is the one still standing. kSuccess, or kUsage / kRefused with the reason on err.
int PreviewScriptFrames(Context& ctx, std::vector<ScriptFrame>& frames);  // program_commands.cpp
int MaterialScriptFrames(Context& ctx, std::vector<ScriptFrame>& frames);  // preview_material.cpp

// The beats (or bass hits) of a song file, from the user's cache when it was analysed
// before; nothing, with the reason on err, when the file is refused (song_commands.cpp).
std::optional<SongBeats> SongOf(Context& ctx, const std::string& file, bool bassHits);

}  // namespace v860::ctl
