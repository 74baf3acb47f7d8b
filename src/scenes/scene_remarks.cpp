/*
 * Locates the remarks file in the program folder and builds its two-digit keys. Also builds the
 * default button captions, and reloads captions 1..40 from the file through ReadKeyValue, one key
 * per button.
 */
#include "scenes/scene_remarks.h"

#include "app/key_value.h"

namespace v860 {

std::filesystem::path SceneRemarksFile(const std::filesystem::path& programFolder) {
  return programFolder / kSceneRemarksFileName;
}

std::string SceneRemarkKey(int scene) { return "场景" + ZeroPad(std::to_string(scene), 2); }

std::string WallPanelRemarkKey(int key) { return "墙板场景" + ZeroPad(std::to_string(key), 2); }

SceneCaptions DefaultSceneCaptions() {
  SceneCaptions c{};
  const char16_t* named[] = {u"动感", u"柔和", u"明亮", u"抒情"};
  // Buttons 1..4 get names appended after their brackets. Buttons 46..50 stay empty from the
  // value-initialised array.
  for (int n = 1; n <= 30; ++n) c[static_cast<std::size_t>(n)] = Utf16("[" + std::to_string(n) + "]");
  for (int n = 1; n <= 4; ++n) c[static_cast<std::size_t>(n)] += named[n - 1];
  for (int n = 31; n <= kNamedScenes; ++n) c[static_cast<std::size_t>(n)] = Utf16(std::to_string(n));
  c[41] = u"全关";
  c[42] = u"全开";
  c[43] = u"暂停";
  c[44] = u"静音";
  c[45] = u"无音乐";
  return c;
}

bool ReadSceneRemarks(const std::filesystem::path& file, SceneCaptions& captions) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path return false instead of throwing.
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  // A missing key leaves just "[n]"; buttons 41..50 keep their current captions.
  for (int n = 1; n <= kNamedScenes; ++n)
    captions[static_cast<std::size_t>(n)] =
        Utf16("[" + std::to_string(n) + "]" + ReadKeyValue(file, SceneRemarkKey(n)));
  return true;
}

}  // namespace v860
