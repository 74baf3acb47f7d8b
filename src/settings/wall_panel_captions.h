// The captions of the wall-panel scene keys as the global settings show them, for windows
// that only show them (the key test panel of 测试升级).
#pragma once

#include <array>
#include <filesystem>

#include "app/text.h"
#include "settings/settings_editor.h"

namespace v860 {

using WallPanelCaptionList = std::array<Text, kWallPanelKeys + 1>;

// Keys 1..13 (element 0 unused): "[n]" and the key's name in the scene remarks file. Without
// the file, or with fewer than four keys named in it, keys 1..4 take the names the settings
// editor gives such a file ("[1]动感" .. "[4]抒情"). Reads only; nothing is written.
WallPanelCaptionList WallPanelCaptions(const std::filesystem::path& programFolder);

}  // namespace v860
