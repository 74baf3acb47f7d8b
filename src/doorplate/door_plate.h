// The door-plate light: one colour for each of five room states, previewed on the
// controller and written to a 5-byte file (PAI.bin) that travels on a USB stick.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/console.h"
#include "project/project_files.h"

namespace v860 {

inline constexpr int kDoorPlateStates = 5;
inline constexpr int kDoorPlateOptions = 41;  // option buttons 1..41
inline constexpr int kThreeColourFlashOption = 33;
inline constexpr char kDoorPlateExtension[] = "bin";

// Byte i is the colour of state i: 1..8, and for the service state also 0 (三色闪).
using DoorPlateRecord = std::array<std::uint8_t, kDoorPlateStates>;

// "开房颜色", "关房颜色", "清洁颜色", "服务颜色", "上电颜色".
const char* DoorPlateStateLabel(int state);
// 1 "红" .. 8 "灭"; 0 "三色闪"; nullptr otherwise.
const char* DoorPlateColourName(int colour);
// A colour by name or number ("红", "3"); 三色闪 or 0 only for the service state (3).
std::optional<std::uint8_t> ParseDoorPlateColour(int state, std::string_view text);
bool DoorPlateColourValid(int state, int colour);

// Option buttons: the state (0..4) and colour an option index (1..41) stands for, the
// preview code its tooltip holds, and the option showing a state's colour (0 when none).
int OptionState(int index);
std::uint8_t OptionColour(int index);
std::string OptionCode(int index);
std::string OptionCaption(int index);
int OptionFor(int state, std::uint8_t colour);

// The file's bytes are the record. Reading refuses anything but five bytes each in its
// state's range; the reason is a message for the user.
std::optional<DoorPlateRecord> ParseDoorPlateFile(std::string_view bytes, std::string* reason = nullptr);
// Reads at most a few bytes of a regular file, so a wrong file of any size is refused
// quickly; a pipe, a device or a folder is refused without waiting on it.
std::optional<DoorPlateRecord> ReadDoorPlateFile(const std::filesystem::path& file, std::string* reason = nullptr);
// `reason` gets the cause of a failure in the user's words ("磁盘已满", "权限不足").
bool WriteDoorPlateFile(const std::filesystem::path& file, const DoorPlateRecord& record,
                        std::string* reason = nullptr);

// The key code the scene test message carries for a preview code when no controller is
// connected: the whole code for link software 210309 and later, characters 7 and 8 of it
// before. `versionDisplay` is the controller's version caption (Link::controllerVersion); its
// last six characters, read as a number, are the software version.
std::string SceneTestKey(const std::string& code, const std::string& versionDisplay);
long VersionNumber(const std::string& versionDisplay);

// The door-plate window's model: the record and its operations.
class DoorPlateEditor {
 public:
  explicit DoorPlateEditor(Console& console) : console_(console) {}

  const DoorPlateRecord& Record() const { return record_; }
  // The option button shown selected for a state (0 when none).
  int SelectedOption(int state) const { return OptionFor(state, record_[static_cast<std::size_t>(state)]); }

  // Store the option's colour and preview it.
  void ChooseOption(int index);
  // 生成文件: save dialog, the five bytes written, "保存完成!!!".
  FileOutcome SaveToFile();
  // 读取文件: open dialog; a good file selects its five colours as clicks do.
  FileOutcome LoadFromFile();

 private:
  void Preview(const std::string& code);

  Console& console_;
  DoorPlateRecord record_{};
};

}  // namespace v860
