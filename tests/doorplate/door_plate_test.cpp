/*
 * Tests the door plate editor. Each option button stores one colour into a five-state record and
 * previews a code: it is queued as F0 plus the code when the controller is connected, and sent as
 * a scene test key chosen by the controller version when it is not. The record is saved and read
 * as a five-byte .bin file. Reading checks the length and the colour range of each state, and a
 * refused file changes nothing. Saving needs every state's colour first, and a cancelled save
 * dialog writes nothing.
 */
#include "doorplate/door_plate.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace v860 {
namespace {

// Each test builds a fresh console in its own temporary folder, with a fake clock and scripted
// dialogs. Scene test keys are collected instead of sent.
struct Bench {
  test::TempFolder dir;
  FakeClock clock;
  ScriptedDialogs dialogs;
  Console console{clock, dialogs, dir.path()};
  DoorPlateEditor editor{console};
  std::vector<std::string> sceneKeys;

  Bench() {
    console.link.sceneTestSender = [this](const std::string& key) { sceneKeys.push_back(key); };
  }
  // Copies the link queue so tests can compare it as a vector.
  std::vector<std::string> Queued() const { return {console.link.Queue().begin(), console.link.Queue().end()}; }
};

TEST(DoorPlate, OptionsStoreTheirColourAndPreviewTheirCode) {
  struct Case {
    int index, state, colour;
    const char* code;
  };
  // In these cases options 1–8 set state 0 to colours 1–8, 9–16 set state 1, 17–24 set state 2,
  // 25–32 set state 3, 33 gives state 3 colour 0, and 34–41 set state 4. For example, 19 gives
  // state 2 colour 3 and code AD. The code depends on the state as well as the colour: colour 1 is
  // A9 in state 0 but AA in state 3.
  const Case cases[] = {
      {1, 0, 1, "A9"},  {8, 0, 8, "A8"},  {9, 1, 1, "A9"},  {16, 1, 8, "A8"}, {19, 2, 3, "AD"},
      {25, 3, 1, "AA"}, {32, 3, 8, "A8"}, {33, 3, 0, "80"}, {34, 4, 1, "A9"}, {41, 4, 8, "A8"},
  };
  for (const Case& c : cases) {
    Bench b;
    // Connected, so the preview goes to the link queue instead of the scene test sender.
    b.console.link.connected = true;
    b.editor.ChooseOption(c.index);
    EXPECT_EQ(b.editor.Record()[static_cast<std::size_t>(c.state)], c.colour) << c.index;
    EXPECT_EQ(b.editor.SelectedOption(c.state), c.index);
    EXPECT_EQ(b.Queued(), std::vector<std::string>{std::string("F0") + c.code}) << c.index;
    EXPECT_EQ(OptionCode(c.index), c.code);
  }
  EXPECT_EQ(OptionCaption(33), "三色闪");
  EXPECT_EQ(OptionCaption(30), "青");
}

TEST(DoorPlate, WithoutAControllerThePreviewIsASceneTestByLinkVersion) {
  Bench b;
  std::string& version = b.console.link.controllerVersion;
  version = "机器版本：V860-210309";
  // Of the four choices only the first two reach the sender: 33 gives 80 and 5 gives B1. The older
  // version and the empty one send no key.
  b.editor.ChooseOption(33);
  version = "机器版本：V860-220101";
  b.editor.ChooseOption(5);
  // Older software takes characters 7 and 8 of the code, which two digits do not have.
  version = "机器版本：V860-201231";
  b.editor.ChooseOption(6);
  version.clear();
  b.editor.ChooseOption(7);
  EXPECT_EQ(b.sceneKeys, (std::vector<std::string>{"80", "B1"}));
  // Not connected, so nothing is queued. The last option is still stored even though it sent no
  // preview.
  EXPECT_TRUE(b.Queued().empty());
  EXPECT_EQ(b.editor.Record()[0], 7);

  // The number is the six digits after the dash. A text without them gives 0.
  EXPECT_EQ(VersionNumber("机器版本：V860-210309"), 210309);
  EXPECT_EQ(VersionNumber("本：V2.0"), 0);
  EXPECT_EQ(SceneTestKey("AA55AA55", ""), "55");
}

TEST(DoorPlate, FileRoundTripSelectsTheSameButtons) {
  Bench b;
  // Options 3, 12, 24, 33 and 41 give the record {3, 4, 8, 0, 8}, one colour per state, which is
  // written byte for byte.
  for (const int index : {3, 12, 24, 33, 41}) b.editor.ChooseOption(index);
  b.dialogs.files = {(b.dir / "PAI").string()};
  EXPECT_EQ(b.editor.SaveToFile(), FileOutcome::kDone);
  EXPECT_EQ(b.dialogs.informed, std::vector<std::string>{"保存完成!!!"});
  // ".bin" is added to the name picked in the dialog.
  EXPECT_EQ(b.dir.Read("PAI.bin"), std::string("\x03\x04\x08\x00\x08", 5));
  EXPECT_EQ(b.console.project.identity.fileNameText, u"-(PAI)");

  Bench other;
  other.console.link.connected = true;
  other.dialogs.files = {(b.dir / "PAI.bin").string()};
  EXPECT_EQ(other.editor.LoadFromFile(), FileOutcome::kDone);
  EXPECT_EQ(other.editor.Record(), b.editor.Record());
  for (int state = 0; state < kDoorPlateStates; ++state)
    EXPECT_EQ(other.editor.SelectedOption(state), b.editor.SelectedOption(state));
  // Each colour read is previewed as a click would.
  EXPECT_EQ(other.Queued(), (std::vector<std::string>{"F0AD", "F0AF", "F0A8", "F080", "F0A8"}));
}

// The record is the file's first five bytes: bytes after them are no reason to refuse it.
TEST(DoorPlate, LongerFilesAreReadByTheirFirstFiveBytes) {
  // Six bytes and 4096 bytes both load. Only the first five bytes set the record.
  for (std::size_t length : {6u, 4096u}) {
    Bench b;
    std::string bytes(length, '\x07');
    bytes.replace(0, 5, std::string("\x01\x02\x03\x00\x05", 5));
    b.dir.Write("long.bin", bytes);
    b.dialogs.files = {(b.dir / "long.bin").string()};
    EXPECT_EQ(b.editor.LoadFromFile(), FileOutcome::kDone) << length;
    EXPECT_TRUE(b.dialogs.informed.empty()) << length;
    EXPECT_EQ(b.editor.Record(), (DoorPlateRecord{1, 2, 3, 0, 5})) << length;
  }
}

// Refused: files under five bytes; colour 0 in state 0 or state 4; 9 in any state. State 3 accepts
// 0 because the three-colour flash stores 0.
TEST(DoorPlate, BadFilesAreRefusedAndChangeNothing) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"four bytes", std::string("\x01\x02\x03\x04", 4)},
      {"open colour 0", std::string("\x00\x02\x03\x04\x05", 5)},
      {"open colour 9", std::string("\x09\x02\x03\x04\x05", 5)},
      {"power-on colour 0", std::string("\x01\x02\x03\x04\x00", 5)},
      {"service 9", std::string("\x01\x02\x03\x09\x05", 5)},
  };
  for (const auto& [what, bytes] : cases) {
    Bench b;
    // Option 2 sets the record to {2,0,0,0,0} first, so a refused load must leave exactly that.
    b.editor.ChooseOption(2);
    b.dir.Write("bad.bin", bytes);
    b.dialogs.files = {(b.dir / "bad.bin").string()};
    EXPECT_EQ(b.editor.LoadFromFile(), FileOutcome::kRefused) << what;
    ASSERT_EQ(b.dialogs.informed.size(), 1u) << what;
    EXPECT_NE(b.dialogs.informed[0].find("门牌灯文件无效"), std::string::npos) << what;
    EXPECT_EQ(b.editor.Record(), (DoorPlateRecord{2, 0, 0, 0, 0})) << what;
  }
  // A missing file and a folder are refused too, each by its cause.
  for (const auto& [name, reason] : {std::pair{"none.bin", "文件或文件夹不存在"}, std::pair{"folder.bin", "不是普通文件"}}) {
    Bench b;
    std::filesystem::create_directory(b.dir / "folder.bin");
    b.dialogs.files = {(b.dir / name).string()};
    EXPECT_EQ(b.editor.LoadFromFile(), FileOutcome::kRefused);
    EXPECT_EQ(b.dialogs.informed, std::vector<std::string>{std::string("读取失败！") + reason + "：" + (b.dir / name).string()});
  }
}

TEST(DoorPlate, SavingAsksForEveryColourFirstAndCancelWritesNothing) {
  Bench b;
  b.editor.ChooseOption(1);
  b.editor.ChooseOption(33);
  // Only states 0 and 3 are chosen, so saving stops before any file dialog opens.
  EXPECT_EQ(b.editor.SaveToFile(), FileOutcome::kRefused);
  EXPECT_EQ(b.dialogs.informed, std::vector<std::string>{"请先选择关房颜色、清洁颜色、上电颜色！"});
  EXPECT_TRUE(b.dialogs.fileRequests.empty());

  for (const int index : {9, 17, 34}) b.editor.ChooseOption(index);
  // A cancelled dialog returns kCancelled. The file name text stays empty and no further message
  // appears.
  b.dialogs.files = {std::nullopt};
  EXPECT_EQ(b.editor.SaveToFile(), FileOutcome::kCancelled);
  EXPECT_EQ(b.dialogs.informed.size(), 1u);
  EXPECT_TRUE(b.console.project.identity.fileNameText.empty());
}

TEST(DoorPlate, ColoursByNameOrNumber) {
  // Named colours are accepted. The name for colour 0 and the digit 0 are accepted for state 3
  // only. Digits above 8, state 5, unknown names and empty text give no value.
  EXPECT_EQ(ParseDoorPlateColour(0, "红"), 1);
  EXPECT_EQ(ParseDoorPlateColour(4, "灭"), 8);
  EXPECT_EQ(ParseDoorPlateColour(2, "6"), 6);
  EXPECT_EQ(ParseDoorPlateColour(3, "三色闪"), 0);
  EXPECT_EQ(ParseDoorPlateColour(3, "0"), 0);
  for (const auto& [state, text] :
       std::vector<std::pair<int, const char*>>{{0, "三色闪"}, {4, "0"}, {1, "9"}, {1, "绿"}, {1, ""}, {5, "红"}})
    EXPECT_FALSE(ParseDoorPlateColour(state, text)) << state << text;
}

}  // namespace
}  // namespace v860
