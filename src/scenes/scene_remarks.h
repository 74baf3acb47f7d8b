// The scene remarks file "场景备注.txt" beside the program: key=value lines naming the scene
// buttons (场景01..场景40) and the wall-panel keys (墙板场景01..墙板场景13). Read and written
// with the settings-file reader, so a file made on Chinese Windows (GBK) reads as well.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "app/text.h"
#include "project/project.h"

namespace v860 {

inline constexpr char kSceneRemarksFileName[] = "场景备注.txt";
// Scene buttons whose captions the remarks file names.
inline constexpr int kNamedScenes = 40;

// Captions of scene buttons 1..50; element 0 unused.
using SceneCaptions = std::array<Text, kScenes + 1>;

std::filesystem::path SceneRemarksFile(const std::filesystem::path& programFolder);
// "场景" + scene number in two digits: 场景01 .. 场景40.
std::string SceneRemarkKey(int scene);
// "墙板场景" + key number in two digits: 墙板场景01 .. 墙板场景13.
std::string WallPanelRemarkKey(int key);

// The captions as the window lays them out: "[1]动感" .. "[4]抒情", "[5]" .. "[30]",
// "31" .. "40", "全关", "全开", "暂停", "静音", "无音乐", then five empty ones.
SceneCaptions DefaultSceneCaptions();
// Hint of scene button 45.
inline constexpr char kNoMusicHint[] = "没有音乐或者音乐很小的时候";

// When the remarks file exists, buttons 1..40 become "[n]" + remark (a missing key gives an
// empty remark). False, captions untouched, when there is no file.
bool ReadSceneRemarks(const std::filesystem::path& file, SceneCaptions& captions);

}  // namespace v860
