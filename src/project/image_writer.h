// The project image: one byte layout for project files, downloads and uploads. Writing is
// all-or-nothing: either the whole image or an error naming the field that does not fit.
#pragma once

#include <cstdint>
#include <string>

#include "app/clock.h"
#include "app/text.h"
#include "project/image_buffer.h"
#include "project/project.h"

namespace v860 {

inline constexpr std::uint32_t kImageMagic = 0x20160524;
inline constexpr std::uint32_t kAbsentMarker = 0x4FFFFFFF;
inline constexpr std::size_t kImageCapacity = ImageBuffer::kCapacity;  // positions 0..2,097,000
inline constexpr std::size_t kHeaderSize = 88;

// Header positions of the section offsets.
namespace header {
inline constexpr std::size_t kLength = 4;
inline constexpr std::size_t kQuanJu = 8;
inline constexpr std::size_t kChangJingjdq = 20;
inline constexpr std::size_t kDuiYing = 24;
inline constexpr std::size_t kCxRep = 44;
inline constexpr std::size_t kScSuoYin = 48;
inline constexpr std::size_t kScData = 52;
inline constexpr std::size_t kScDengJu = 56;
inline constexpr std::size_t kProgramData = 60;
inline constexpr std::size_t kProgramIndex = 64;
inline constexpr std::size_t kChangJingCX = 68;
inline constexpr std::size_t kParmBlk = 72;
inline constexpr std::size_t kReserved[6] = {12, 16, 28, 32, 36, 40};
}  // namespace header

// Scene blocks of "ChangJingCX01" after the fast-beat slots: marker and program field.
struct SceneBlock {
  std::uint8_t marker[6];
  int Scene::*program;
};
inline constexpr std::uint8_t kFastBeatMarker[6] = {0xFA, 0x17, 0x04, 0x15, 0x11, 0x45};
inline constexpr SceneBlock kSceneBlocks[8] = {
    {{0xFA, 0x18, 0x03, 0x23, 0x14, 0x20}, &Scene::smokeProgram},
    {{0xFA, 0x19, 0x02, 0x66, 0x11, 0x30}, &Scene::djAudioProgram},
    {{0xFA, 0x19, 0x02, 0x67, 0x12, 0x31}, &Scene::vodAudioProgram},
    {{0xFA, 0x19, 0x02, 0x68, 0x13, 0x32}, &Scene::boxAudioProgram},
    {{0xFA, 0x19, 0x02, 0x69, 0x14, 0x33}, &Scene::lineAudioProgram},
    {{0xFA, 0x19, 0x02, 0x70, 0x15, 0x34}, &Scene::pipVideoProgram},
    {{0xFA, 0x19, 0x02, 0x71, 0x16, 0x35}, &Scene::boxVideoProgram},
    {{0xFA, 0x19, 0x02, 0x72, 0x17, 0x36}, &Scene::vodVideoProgram},
};
inline constexpr std::uint8_t kPasswordMarker[3] = {0x17, 0x03, 0x03};
inline constexpr std::uint8_t kSceneOutputMarker[3] = {0x16, 0x11, 0x22};
inline constexpr std::uint8_t kSceneMappingMarker[5] = {0x17, 0x03, 0x29, 0x16, 0x48};

// What the image records besides the project: the console's folder and the time of writing.
struct ImageStamp {
  Text folderPath;
  LocalTime now;
};

enum class WriteError {
  kNone,
  kValueRange,    // a one-byte field outside 0..255, or a count beyond the model's capacity
  kTextLength,    // a text or ASCII field longer than 255 characters
  kAddressCount,  // a material needing more than 400 addresses
  kWordRange,     // a 16-bit field outside 0..32767
  kTooLarge,      // the image would pass position 2,097,000
};

struct WriteResult {
  WriteError error = WriteError::kNone;
  std::string field;  // the field at fault, e.g. "fixtures[3].unitAddress[2]"
  Bytes image;        // empty unless error is kNone (its capacity may still be lent out again)
  bool ok() const { return error == WriteError::kNone; }
};

// Rebuilds the item table and every material's address list in `project`, then lays out
// the image. On any error no image is returned. `storage` lends its memory to the image (a
// previous image, for callers writing many); its contents do not matter.
WriteResult WriteImage(Project& project, const ImageStamp& stamp, Bytes storage = {});

// A short description of a write error for messages.
std::string DescribeWriteError(const WriteResult& result);

}  // namespace v860
