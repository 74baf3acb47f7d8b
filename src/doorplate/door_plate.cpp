/*
 * Maps door plate states and colours to option indexes, preview codes and captions, and reads and
 * writes the record file, one colour byte per state. Each state's options form a consecutive block
 * of indexes starting at its kFirstOption entry. The service state has one extra option, the
 * three-colour flash, which is colour 0. DoorPlateEditor keeps a record, previews each chosen
 * option on the controller and saves or loads it through the file dialogs. Loading replays
 * ChooseOption for each state, so each loaded colour is previewed too.
 */
#include "doorplate/door_plate.h"

#include "app/atomic_file.h"
#include "app/text.h"

namespace v860 {

namespace {

constexpr const char* kStateLabels[kDoorPlateStates] = {"开房颜色", "关房颜色", "清洁颜色", "服务颜色", "上电颜色"};
constexpr const char* kColourNames[9] = {"三色闪", "红", "橙", "蓝", "黄", "粉", "青", "白", "灭"};
// Preview codes per colour 1..8; the service state has codes of its own.
constexpr const char* kCodes[9] = {"", "A9", "AB", "AD", "AF", "B1", "B3", "B5", "A8"};
constexpr const char* kServiceCodes[9] = {"80", "AA", "AC", "AE", "B0", "B2", "B4", "B6", "A8"};
// Index of the service state in the record; it is the only state that accepts colour 0.
constexpr int kServiceState = 3;
// First option index of each state; the service state has nine options (33 = 三色闪).
constexpr int kFirstOption[kDoorPlateStates + 1] = {1, 9, 17, 25, 34, 42};

}  // namespace

// An out-of-range state gives null rather than an empty text, so callers must check before use.
const char* DoorPlateStateLabel(int state) {
  return state >= 0 && state < kDoorPlateStates ? kStateLabels[state] : nullptr;
}

const char* DoorPlateColourName(int colour) { return colour >= 0 && colour <= 8 ? kColourNames[colour] : nullptr; }

// Colours 1 to 8 are valid in every state and 0 only in the service state: (0, 0) is refused and
// (3, 0) accepted.
bool DoorPlateColourValid(int state, int colour) {
  if (state < 0 || state >= kDoorPlateStates) return false;
  return (colour >= 1 && colour <= 8) || (colour == 0 && state == kServiceState);
}

std::optional<std::uint8_t> ParseDoorPlateColour(int state, std::string_view text) {
  // Either the colour name or its digit is accepted, so "灭" and "8" both give 8. A match that is
  // invalid for the state, such as 0 outside the service state, gives nullopt at once.
  for (int colour = 0; colour <= 8; ++colour)
    if (text == kColourNames[colour] || text == std::to_string(colour)) {
      if (!DoorPlateColourValid(state, colour)) return std::nullopt;
      return static_cast<std::uint8_t>(colour);
    }
  return std::nullopt;
}

int OptionState(int index) {
  // Each state owns the half-open range from its first option up to the next state's first. Index
  // 0, and any index from the table's last entry on, gives -1.
  for (int state = 0; state < kDoorPlateStates; ++state)
    if (index >= kFirstOption[state] && index < kFirstOption[state + 1]) return state;
  return -1;
}

std::uint8_t OptionColour(int index) {
  const int state = OptionState(index);
  // Colour is the offset within the state's range plus one: index 11 lies in state 1 (9 to 16) and
  // gives 11 - 9 + 1 = 3. The three-colour flash option, like an index outside every state, gives
  // 0 before that arithmetic.
  if (state < 0 || index == kThreeColourFlashOption) return 0;
  return static_cast<std::uint8_t>(index - kFirstOption[state] + 1);
}

std::string OptionCode(int index) {
  const int state = OptionState(index);
  if (state < 0) return {};
  // The service state uses its own table, which has an entry for colour 0; the other states never
  // see colour 0, since only the flash option yields it.
  return state == kServiceState ? kServiceCodes[OptionColour(index)] : kCodes[OptionColour(index)];
}

std::string OptionCaption(int index) {
  return OptionState(index) < 0 ? std::string() : std::string(kColourNames[OptionColour(index)]);
}

int OptionFor(int state, std::uint8_t colour) {
  // An invalid pair gives 0, which OptionState maps to no state, so ChooseOption ignores it.
  if (!DoorPlateColourValid(state, colour)) return 0;
  if (state == kServiceState && colour == 0) return kThreeColourFlashOption;
  // Inverse of OptionColour: state 1 with colour 3 gives 9 + 3 - 1 = 11.
  return kFirstOption[state] + colour - 1;
}

std::optional<DoorPlateRecord> ParseDoorPlateFile(std::string_view bytes, std::string* reason) {
  // The record is the first five bytes; whatever follows (a copy tool's padding, a newer
  // controller's extra bytes) is no reason to refuse it.
  if (bytes.size() < kDoorPlateStates) {
    if (reason) *reason = "门牌灯文件无效：文件不足5个字节。";
    return std::nullopt;
  }
  // The record starts zeroed and is filled byte by byte; the first invalid byte refuses the whole
  // file, naming its state and value.
  DoorPlateRecord record{};
  for (int state = 0; state < kDoorPlateStates; ++state) {
    const auto value = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(state)]);
    if (!DoorPlateColourValid(state, value)) {
      if (reason)
        *reason =
            std::string("门牌灯文件无效：") + kStateLabels[state] + "的值 " + std::to_string(value) + " 不在范围内。";
      return std::nullopt;
    }
    record[static_cast<std::size_t>(state)] = value;
  }
  return record;
}

std::optional<DoorPlateRecord> ReadDoorPlateFile(const std::filesystem::path& file, std::string* reason) {
  // The reader never waits on a pipe or a device and refuses a folder.
  std::string bytes, why;
  // Only the record's bytes are read, so a longer file is never read in full; a shorter one still
  // reaches the parser, which refuses it.
  if (!ReadFilePrefix(file, bytes, kDoorPlateStates, &why)) {
    if (reason) *reason = "读取失败！" + why + "：" + file.string();
    return std::nullopt;
  }
  return ParseDoorPlateFile(bytes, reason);
}

bool WriteDoorPlateFile(const std::filesystem::path& file, const DoorPlateRecord& record, std::string* reason) {
  // The record's bytes are written unchanged, one per state in state order, through the atomic
  // write, which fills reason on failure.
  return WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(record.data()), record.size()),
                             reason);
}

long VersionNumber(const std::string& versionDisplay) {
  const Text text = Utf16(versionDisplay);
  // Only the last six UTF-16 units are parsed: leading spaces are skipped, then digits are read up
  // to the first non-digit. "ver  12345" gives 12345, while "abc 1234" gives 0 because its last
  // six units begin with 'c'.
  const Text last = text.size() > 6 ? text.substr(text.size() - 6) : text;
  std::size_t i = 0;
  while (i < last.size() && last[i] == u' ') ++i;
  long number = 0;
  for (; i < last.size() && last[i] >= u'0' && last[i] <= u'9'; ++i) number = number * 10 + (last[i] - u'0');
  return number;
}

std::string SceneTestKey(const std::string& code, const std::string& versionDisplay) {
  // A version at or above the threshold takes the whole code; an unparsable version counts as 0
  // and takes the older path.
  if (VersionNumber(versionDisplay) >= 210309) return code;
  return code.size() > 6 ? code.substr(6, 2) : std::string();
}

void DoorPlateEditor::ChooseOption(int index) {
  const int state = OptionState(index);
  if (state < 0) return;
  // The record changes before the preview, so the choice is stored even when the preview sends
  // nothing.
  record_[static_cast<std::size_t>(state)] = OptionColour(index);
  Preview(OptionCode(index));
}

void DoorPlateEditor::Preview(const std::string& code) {
  if (console_.link.connected) {
    console_.link.QueueCommand("F0 " + code);
    return;
  }
  // Older link software takes characters 7 and 8 of the code, which a two-digit code does
  // not have: a message without a key would do nothing, so none is sent.
  const std::string key = SceneTestKey(code, console_.link.controllerVersion);
  if (!key.empty()) console_.link.SendSceneTest(key);
}

FileOutcome DoorPlateEditor::SaveToFile() {
  // A state without a colour would give a file the controller cannot show (and that this
  // editor refuses to read back).
  std::string missing;
  // Every state without a valid colour is collected so one message names them all:
  // "请先选择开房颜色、清洁颜色！" when the first and third states are missing.
  for (int state = 0; state < kDoorPlateStates; ++state)
    if (!DoorPlateColourValid(state, record_[static_cast<std::size_t>(state)]))
      missing += (missing.empty() ? "" : "、") + std::string(kStateLabels[state]);
  if (!missing.empty()) {
    console_.dialogs.Inform("请先选择" + missing + "！");
    return FileOutcome::kRefused;
  }
  const std::string path = SaveFileDialog(console_.dialogs, console_.programFolder, kDoorPlateExtension);
  if (path.empty()) return FileOutcome::kCancelled;
  // The identity's file name text is taken from the chosen path before the write is attempted.
  console_.project.identity.fileNameText = FileNameText(path);
  std::string reason;
  if (!WriteDoorPlateFile(std::filesystem::path(std::u8string(path.begin(), path.end())), record_, &reason)) {
    console_.dialogs.Inform("保存失败！" + reason + "：" + path);
    return FileOutcome::kFailed;
  }
  console_.dialogs.Inform(kSavedMessage);
  return FileOutcome::kDone;
}

FileOutcome DoorPlateEditor::LoadFromFile() {
  const std::string path = OpenFileDialog(console_.dialogs, console_.programFolder, kDoorPlateExtension);
  if (path.empty()) return FileOutcome::kCancelled;
  std::string reason;
  const std::optional<DoorPlateRecord> record =
      ReadDoorPlateFile(std::filesystem::path(std::u8string(path.begin(), path.end())), &reason);
  if (!record) {
    console_.dialogs.Inform(reason);
    return FileOutcome::kRefused;
  }
  for (int state = 0; state < kDoorPlateStates; ++state)
    ChooseOption(OptionFor(state, (*record)[static_cast<std::size_t>(state)]));
  return FileOutcome::kDone;
}

}  // namespace v860
