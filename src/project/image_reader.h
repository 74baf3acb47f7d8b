// Reads a project image back into the project. The magic, the length and the password are
// checked on the image's bytes first, and the image is read into a new project that replaces
// the old one only at the end: a refused image, one cut short included, leaves the project
// exactly as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "project/project.h"

namespace v860 {

enum class ImageVerdict { kAccepted, kNotAnImage, kWrongPassword, kCutShort };

inline constexpr char kNotAnImageMessage[] = " 文件非法！";
inline constexpr char kWrongPasswordMessage[] = "参数密码不符！请查看[set.ini]文件 [参数密码] 选项";
inline constexpr char kCutShortMessage[] = " 文件非法！文件不完整，可能被截断。";

// The fixture records of older consoles carry 20 channel descriptions instead of 40.
enum class ImageLayout { kCurrent, kOld };

// The message shown for a refused image; empty for an accepted one.
const char* RefusalMessage(ImageVerdict verdict);

// Magic, declared length and password only; the project is not touched. Bytes past
// 2,097,001 are ignored.
ImageVerdict CheckImage(std::span<const std::uint8_t> image, const ProjectIdentity& identity);

// The layout the image's fixture records are in, as far as the image shows it.
std::optional<ImageLayout> LayoutOf(std::span<const std::uint8_t> image);

// Check; when accepted, fill the project as KeptForLoad leaves it from the image, in the
// layout the image shows, else in `asked`. An image that ends before its header says, or
// whose sections need bytes past its end, is refused (kCutShort). Within the image a
// section that cannot be read (an oversized count or offset) is skipped and its fields keep
// their values.
ImageVerdict LoadImage(Project& project, std::span<const std::uint8_t> image,
                       ImageLayout asked = ImageLayout::kCurrent);

}  // namespace v860
