// Reads a project image back into the project. The magic and the password are checked on
// the image's bytes first: a refused image leaves the project exactly as it was.
#pragma once

#include <cstdint>
#include <span>

#include "project/project.h"

namespace v860 {

enum class ImageVerdict { kAccepted, kNotAnImage, kWrongPassword };

inline constexpr char kNotAnImageMessage[] = " 文件非法！";
inline constexpr char kWrongPasswordMessage[] = "参数密码不符！请查看[set.ini]文件 [参数密码] 选项";

// The message shown for a refused image; empty for an accepted one.
const char* RefusalMessage(ImageVerdict verdict);

// Magic and password only; the project is not touched. Bytes past 2,097,001 are ignored.
ImageVerdict CheckImage(std::span<const std::uint8_t> image, const ProjectIdentity& identity);

// Check; when accepted, reset the project for load and fill it from the image. Positions
// beyond the image read as 0, as in the zeroed image buffer; a section that cannot be read
// is skipped and its fields keep their values.
ImageVerdict LoadImage(Project& project, std::span<const std::uint8_t> image);

}  // namespace v860
