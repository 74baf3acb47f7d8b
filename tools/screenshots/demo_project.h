// A karaoke room as an installer sets it up: a few fixture types with their materials,
// programs that call them and scenes that call the programs. For screenshots and trials.
#pragma once

#include <filesystem>
#include <memory>

#include "project/project.h"

namespace v860::demo {

std::unique_ptr<Project> DemoRoom();

// Fixture files of the demo's fixtures in the library folder `灯库` of `programFolder`.
void WriteDemoLibrary(const std::filesystem::path& programFolder);

}  // namespace v860::demo
