/*
 * Builds a caption for each wall-panel key from the scene remarks file, falling back to four
 * default names when the file is missing or nearly empty. Nothing is written.
 */
#include "settings/wall_panel_captions.h"

#include "app/key_value.h"
#include "scenes/scene_remarks.h"

namespace v860 {

WallPanelCaptionList WallPanelCaptions(const std::filesystem::path& programFolder) {
  const std::filesystem::path file = SceneRemarksFile(programFolder);
  std::error_code ec;
  // The error_code overload does not throw, so an unreadable path counts as no file.
  const bool exists = std::filesystem::is_regular_file(file, ec);
  std::array<std::string, kWallPanelKeys + 1> names{};
  int empty = 0;
  if (exists) {
    for (int n = 1; n <= kWallPanelKeys; ++n) {
      names[static_cast<std::size_t>(n)] = ReadKeyValue(file, WallPanelRemarkKey(n));
      if (names[static_cast<std::size_t>(n)].empty()) ++empty;
    }
  }
  // Keys 1..4 get the names the settings editor writes into such a file when it opens.
  if (!exists || empty >= 10) {
    // Ten or more empty keys means at most three are named. In that case keys 1..4 are
    // overwritten, even ones already named.
    const char* defaults[] = {"动感", "柔和", "明亮", "抒情"};
    for (int n = 1; n <= 4; ++n) names[static_cast<std::size_t>(n)] = defaults[n - 1];
  }
  WallPanelCaptionList captions{};
  for (int n = 1; n <= kWallPanelKeys; ++n)
    captions[static_cast<std::size_t>(n)] = Utf16("[" + std::to_string(n) + "]" + names[static_cast<std::size_t>(n)]);
  return captions;
}

}  // namespace v860
