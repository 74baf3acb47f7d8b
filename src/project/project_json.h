// The project as JSON text, for projects kept under version control: every field the image
// carries, named as the model names them. Slots are numbered from 1 as in the model.
#pragma once

#include <string>
#include <string_view>

#include "project/project.h"

namespace v860 {

inline constexpr char kProjectJsonFormat[] = "v860-project";

std::string ProjectToJson(const Project& project);

// Fills a fresh `project` from such JSON. Fields left out keep the fresh project's values.
// False, with a message naming the field, on text that is not JSON, an unknown field, a
// value of the wrong kind or out of range; the project is then incomplete.
bool ProjectFromJson(std::string_view text, Project& project, std::string& error);

}  // namespace v860
