// Material files (sc10): one material with every step, independent of any project. Only
// layout 170330 is written; 170330 (also its 20-channel variant) and 161120 are read. A
// file is read into a copy of the material, which replaces it only when the whole file was
// read: a refused file leaves the material as it was.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "app/text.h"
#include "project/project.h"

namespace v860 {

inline constexpr char kMaterialExtension[] = "sc10";
inline constexpr std::uint8_t kMaterialHeader170330[3] = {0x17, 0x03, 0x30};
inline constexpr std::uint8_t kMaterialHeader161120[3] = {0x16, 0x11, 0x20};
inline constexpr std::uint8_t kMaterialTrailer[3] = {0x17, 0x04, 0x12};
// Step time, separator, then 20 units x 40 channels of value and fade.
inline constexpr std::size_t kMaterialStepBytes = 2 + 2 * kUnits * kChannels;  // 1602
// Files are read whole, up to the size of the image buffer they share in the console.
inline constexpr std::size_t kMaterialFileLimit = 2097001;

inline constexpr char kWrongVersionMessage[] = "文件版本不符！！！";
inline constexpr char kStepCountMessage[] = "总步数错误！";
inline constexpr char kShortMaterialMessage[] = "素材文件不完整（比它声明的内容短），素材没有改变！";

struct MaterialFileWrite {
  Bytes bytes;
  std::string error;  // empty when written; otherwise the message for the user
  bool ok() const { return error.empty(); }
};

// Layout 170330: all 20 units and 40 channels whatever the fixture's shape, then the
// fixture's 40 channel descriptions. Refuses names and descriptions over 255 characters.
MaterialFileWrite WriteMaterialFile(const Material& material, const Fixture& fixture);

// How a file is read: legacy20 reads the 20-channel variant of 170330 (and limits the
// cleared channel flags of 161120 to 1..20); a 161120 file takes its shape from `fixture`.
struct MaterialReadOptions {
  bool legacy20 = false;
};

// The channel descriptions a file carries after its body (index 1..40).
using ChannelRemarks = std::array<Text, kChannels + 1>;

// Reads a file's bytes into `material`. Empty text on success; otherwise the message for
// the user and the material is unchanged. Fields the file does not carry (channels and
// units outside a 161120 file's shape, steps above its count) keep their contents.
// With `remarks`, the trailer's 40 descriptions (20 in legacy mode) are read into it too;
// a file without a whole trailer gives empty ones.
std::string ReadMaterialFile(std::span<const std::uint8_t> bytes, Material& material, const Fixture& fixture,
                             MaterialReadOptions options, ChannelRemarks* remarks = nullptr);

// The same on files; writing replaces the file atomically. Empty text on success.
std::string LoadMaterialFile(const std::filesystem::path& file, Material& material, const Fixture& fixture,
                             MaterialReadOptions options, ChannelRemarks* remarks = nullptr);
std::string SaveMaterialFile(const std::filesystem::path& file, const Material& material, const Fixture& fixture);

}  // namespace v860
