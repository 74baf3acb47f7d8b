/*
 * Unit tests for the settings editor, each run on a fresh offline console that needs no window or
 * device link. They cover four areas: learning infrared codes from device replies, and how box
 * focus decides whether a code is taken; the bounds that list and text setters enforce on the
 * global settings; the commands and set-ini keys that some changes produce; and the scene remarks
 * file that supplies the scene and wall-panel captions. Nearly every test calls Enter before
 * touching the editor, because entering normalises the stored settings and may write the remarks
 * file.
 */
#include "settings/settings_editor.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/key_value.h"
#include "link/link_replies.h"
#include "support/offline_console.h"

namespace v860 {
namespace {

// Test fixture. The console is started in the constructor body, which runs after both editors are
// built, so the editors must not need a started console in their own constructors.
struct Room : test::OfflineConsole {
  Room() { console->StartUp(); }

  // Declared before the settings editor and built on the same console, so tests can check what the
  // scene editor shows after a settings change.
  SceneEditor scenes{*console};
  SettingsEditor editor{*console};

  GlobalSettings& settings() { return project.settings; }
  // Reads one key from the remarks file on disk, so tests check what was actually written rather
  // than what the editor holds in memory.
  std::string Remark(const std::string& key) const { return ReadKeyValue(dir / "场景备注.txt", key); }
};

// Wraps learned bytes in a reply with code 0x60, the only code the learning tests expect to be
// accepted.
Reply Learned(std::initializer_list<std::uint8_t> data) { return Reply{0x60, Bytes(data)}; }

TEST(InfraredLearning, BytesBecomeCodeText) {
  struct Case {
    Bytes data;
    bool oldModel;
    std::optional<std::string> text;
  };
  // In these cases the newer model's text reverses the bit order of each byte: 0x01 becomes 80,
  // and 0x12 becomes 48. A fifth byte must equal the sum of the first four modulo 256. For
  // example, 00+FF+01+FE is 0x1FE, which wraps to FE.
  const Case cases[] = {
      {{0x00, 0xFF, 0x01, 0xFE, 0xFE}, false, "00 FF 80 7F "},  // FE is the sum of the four
      {{0x00, 0xFF, 0x01, 0xFE, 0xFD}, false, std::nullopt},    // wrong checksum byte
      {{0x00, 0xFF, 0x01, 0xFE, 0xFE}, true, "00 FF 01 FE "},   // the old model keeps the bit order
      {{0x12, 0x34, 0x56, 0x78}, false, "48 2C 6A 1E "},        // no checksum byte sent
      {{0x80, 0x80, 0x80, 0x80, 0x00}, false, "01 01 01 01 "},  // the sum wraps at 256
      {{0x12, 0x34, 0x56}, false, std::nullopt},                // too short
      {{}, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LearnedInfraredText(c.data, c.oldModel), c.text) << BytesToHex(c.data);
}

// A code is stored only while a box has the focus and the reply is valid. A successful learn marks
// that entry as flashing until the clock passes 300 ms.
TEST(InfraredLearning, OnlyTheFocusedBoxLearnsAndFlashesForAMoment) {
  Room room;
  room.editor.Enter();
  // Nothing is focused yet, so even a valid reply is refused and nothing is stored.
  EXPECT_FALSE(room.editor.LearnInfrared(Learned({0x00, 0xFF, 0x01, 0xFE, 0xFE})));  // no box has the focus
  room.editor.FocusInfrared(5);
  // A reply code other than 0x60 is refused, even with the box focused.
  EXPECT_FALSE(room.editor.LearnInfrared(Reply{0x61, {0x00, 0xFF, 0x01, 0xFE}}));
  // The checksum byte 00 does not match the sum FE, so this reply is refused as well.
  EXPECT_FALSE(room.editor.LearnInfrared(Learned({0x00, 0xFF, 0x01, 0xFE, 0x00})));
  EXPECT_EQ(room.settings().infraredCode[5], "");
  EXPECT_EQ(room.editor.FlashingEntry(), 0);

  EXPECT_TRUE(room.editor.LearnInfrared(Learned({0x00, 0xFF, 0x01, 0xFE, 0xFE})));
  EXPECT_EQ(room.settings().infraredCode[5], "00 FF 80 7F ");
  EXPECT_EQ(room.editor.FlashingEntry(), 5);
  // At exactly 300 ms the flash is still on; PollFlash returns true only at 301 ms, when it clears
  // the entry.
  room.clock.Advance(300);
  EXPECT_FALSE(room.editor.PollFlash());
  room.clock.Advance(1);
  EXPECT_TRUE(room.editor.PollFlash());
  EXPECT_EQ(room.editor.FlashingEntry(), 0);

  // Focus 0 means no box is focused, so the later reply is ignored and entry 5 keeps its code.
  room.editor.FocusInfrared(0);
  EXPECT_FALSE(room.editor.LearnInfrared(Learned({0x01, 0x02, 0x03, 0x04})));
  EXPECT_EQ(room.settings().infraredCode[5], "00 FF 80 7F ");
}

// A code learned while another program has the focus goes to the box the window gives the
// focus back to; moving to another control of the window ends the learning.
TEST(InfraredLearning, FocusStaysWhileAnotherProgramHasIt) {
  struct Case {
    int focused, lost;
    InfraredFocusLoss where;
    int learningBox;  // afterwards
  };
  // In the third case, box 5's focus loss arrives after box 6 has already gained focus; that stale
  // loss must not clear box 6.
  const Case cases[] = {
      {5, 5, InfraredFocusLoss::kWithinWindow, 0},
      {5, 5, InfraredFocusLoss::kWindowLeft, 5},
      {6, 5, InfraredFocusLoss::kWithinWindow, 6},  // the old box's loss arrives after the new box's gain
  };
  for (const Case& c : cases) {
    Room room;
    room.editor.Enter();
    room.editor.FocusInfrared(c.focused);
    room.editor.InfraredFocusLost(c.lost, c.where);
    EXPECT_EQ(room.editor.FocusedInfrared(), c.learningBox) << c.focused << " " << c.lost;
    // Four bytes without a checksum byte are accepted, so the learn succeeds exactly when a box is
    // still learning.
    EXPECT_EQ(room.editor.LearnInfrared(Learned({0x00, 0xFF, 0x01, 0xFE})), c.learningBox != 0);
  }
}

TEST(InfraredLearning, KeyFilter) {
  // The accepted set is hex digits in both cases, space, and the control codes 8, 13, 3 and 22.
  // Any other letter, punctuation mark, wide character or control code is refused.
  for (char32_t c : {U'0', U'9', U'a', U'f', U'A', U'F', U' ', char32_t{8}, char32_t{13}, char32_t{3}, char32_t{22}})
    EXPECT_TRUE(InfraredKeyAllowed(c)) << static_cast<int>(c);
  for (char32_t c : {U'g', U'G', U'x', U'-', U',', U'中', char32_t{1}, char32_t{24}, char32_t{26}})
    EXPECT_FALSE(InfraredKeyAllowed(c)) << static_cast<int>(c);
}

// Entering resets out-of-range choices to 0, and turns zero durations into 20. Zero fast-beat
// levels become 21 for entering and 128 for exiting. Values already inside their ranges are kept
// as they are.
TEST(SettingsEditor, EnteringNormalisesTheRoomSettings) {
  Room room;
  GlobalSettings& s = room.settings();
  s.micShakeTime = 251;
  s.micShakeMode = 2;
  s.powerOnScene = 50;
  s.voiceDuration = 0;
  s.climaxDuration = 0;
  s.sceneIndependentTime = 2;
  s.fastBeatEnabled = 3;
  s.fastBeatEnterLevel = 0;
  s.fastBeatExitLevel = 0;
  s.airCon860T = 2;
  s.valve860T = 3;
  s.exhaust860T = 2;
  s.smokeMachine = 30;
  // Scene 7 has a zero duration and becomes 20; scene 8 has 35, which is kept even though it is
  // not a list entry. Scene 50 was left untouched and still ends at 20.
  room.console->project.scenes[7].voiceControlDuration = 0;
  room.console->project.scenes[8].voiceControlDuration = 35;
  room.editor.Enter();
  EXPECT_EQ(s.micShakeTime, 0);
  EXPECT_EQ(s.micShakeMode, 0);
  EXPECT_EQ(s.powerOnScene, 0);
  EXPECT_EQ(s.voiceDuration, 20);
  EXPECT_EQ(s.climaxDuration, 20);
  EXPECT_EQ(s.sceneIndependentTime, 0);
  EXPECT_EQ(s.fastBeatEnabled, 0);
  EXPECT_EQ(s.fastBeatEnterLevel, 21);
  EXPECT_EQ(s.fastBeatExitLevel, 128);
  EXPECT_EQ(s.airCon860T, 0);
  EXPECT_EQ(s.valve860T, 0);
  EXPECT_EQ(s.exhaust860T, 0);
  EXPECT_EQ(s.smokeMachine, 30);
  EXPECT_EQ(room.console->project.scenes[7].voiceControlDuration, 20);
  EXPECT_EQ(room.console->project.scenes[8].voiceControlDuration, 35);
  EXPECT_EQ(room.console->project.scenes[50].voiceControlDuration, 20);
}

// Each list's last entry is the last position stored; one past it is refused.
TEST(SettingsEditor, ListsOfferExactlyWhatIsStored) {
  Room room;
  room.editor.Enter();
  GlobalSettings& s = room.settings();
  const std::vector<std::string> times = MicShakeTimeChoices();
  EXPECT_EQ(times.front(), "持续检测");
  EXPECT_EQ(times.back(), "250秒");
  const std::vector<Text> powerOn = room.editor.PowerOnChoices();
  EXPECT_EQ(powerOn.front(), room.editor.SceneButtonCaptions()[1]);
  EXPECT_EQ(powerOn[powerOn.size() - 2], u"全关");
  EXPECT_EQ(powerOn.back(), u"全开");
  struct Case {
    // Member pointers let one loop drive each setter against the field it writes.
    void (SettingsEditor::*store)(int);
    int GlobalSettings::*field;
    std::size_t entries;
  };
  const Case cases[] = {
      {&SettingsEditor::SetMicShakeTime, &GlobalSettings::micShakeTime, times.size()},
      {&SettingsEditor::SetPowerOnScene, &GlobalSettings::powerOnScene, powerOn.size()},
      {&SettingsEditor::SetMicShakeMode, &GlobalSettings::micShakeMode, kMicShakeModeChoices.size()},
      {&SettingsEditor::SetExhaustFan1Channel, &GlobalSettings::exhaustFan1Channel, kExhaustFan1ChannelChoices.size()},
      {&SettingsEditor::SetExhaustFan2PowerOn, &GlobalSettings::exhaustFan2PowerOn, kExhaustPowerOnChoices.size()},
      {&SettingsEditor::SetValve860T, &GlobalSettings::valve860T, kValve860TChoices.size()},
      {&SettingsEditor::SetExhaust860T, &GlobalSettings::exhaust860T, kExhaust860TChoices.size()},
  };
  // Storing the last index must succeed, and storing one past it must be refused. The field
  // therefore ends on the last index, which ties each setter's bound to the size of its list.
  for (const Case& c : cases) {
    const int last = static_cast<int>(c.entries) - 1;
    (room.editor.*c.store)(last);
    (room.editor.*c.store)(last + 1);
    EXPECT_EQ(s.*c.field, last) << c.entries;
  }
}

TEST(SettingsEditor, ListsAndTextsStoreOnlyWhatTheyOffer) {
  Room room;
  room.editor.Enter();
  GlobalSettings& s = room.settings();
  // Each setter below is called first with an accepted value, then with a refused one. The checks
  // at the end show that only the first value of each pair was kept.
  room.editor.SetMicShakeTime(250);
  room.editor.SetMicShakeTime(251);
  room.editor.SetPowerOnScene(41);
  room.editor.SetPowerOnScene(42);
  room.editor.SetVoiceDuration(90);
  room.editor.SetVoiceDuration(35);
  room.editor.SetClimaxDuration(5);
  // A climax duration of 5 stored directly matches no list entry, so the choice index reads 0.
  EXPECT_EQ(room.editor.ClimaxDurationChoice(), 0);
  // Choice index 5 stores 30 seconds. Index 12 lies past the list and is ignored, so the choice
  // stays at 5.
  room.editor.ChooseClimaxDuration(5);
  room.editor.ChooseClimaxDuration(12);
  EXPECT_EQ(s.climaxDuration, 30);
  EXPECT_EQ(room.editor.ClimaxDurationChoice(), 5);
  room.editor.ChooseVoiceDuration(11);
  room.editor.ChooseVoiceDuration(-1);
  EXPECT_EQ(room.editor.VoiceDurationChoice(), 11);
  room.editor.SetClimaxDuration(5);
  room.editor.SetValve860T(2);
  room.editor.SetValve860T(3);
  room.editor.SetAirConSelection(100);
  room.editor.SetSmokeMachine(31);
  EXPECT_EQ(s.micShakeTime, 250);
  EXPECT_EQ(s.powerOnScene, 41);
  EXPECT_EQ(s.voiceDuration, 90);
  EXPECT_EQ(s.climaxDuration, 5);
  EXPECT_EQ(s.valve860T, 2);
  EXPECT_EQ(s.airConSelection, 100);
  EXPECT_EQ(s.smokeMachine, 0);

  struct Case {
    const char* text;
    std::optional<int> level;
  };
  // A text level is accepted only as a whole number from 0 to 255, with surrounding spaces
  // allowed. Any other text returns false and leaves the stored level unchanged, which the loop
  // checks against the preset value 7.
  const Case cases[] = {{"21", 21},
                        {"0", 0},
                        {"255", 255},
                        {" 12 ", 12},
                        {"256", std::nullopt},
                        {"", std::nullopt},
                        {"abc", std::nullopt},
                        {"-1", std::nullopt},
                        {"1.5", std::nullopt}};
  for (const Case& c : cases) {
    s.fastBeatEnterLevel = 7;
    EXPECT_EQ(room.editor.SetFastBeatEnterLevel(c.text), c.level.has_value()) << c.text;
    EXPECT_EQ(s.fastBeatEnterLevel, c.level.value_or(7)) << c.text;
  }
  EXPECT_TRUE(room.editor.SetFastBeatEnterLevel("30"));
  EXPECT_FALSE(room.editor.SetFastBeatEnterLevel("3x"));
  EXPECT_FALSE(room.editor.SetFastBeatExitLevel("999"));
  EXPECT_EQ(s.fastBeatEnterLevel, 30);
  EXPECT_EQ(s.fastBeatExitLevel, 128);

  // With channel 1 chosen, fan 1's power-on box is hidden while fan 2's is shown.
  room.editor.SetExhaustFan1Channel(1);
  room.editor.SetExhaustFan2Channel(1);
  EXPECT_FALSE(room.editor.ExhaustFan1PowerOnShown());
  EXPECT_TRUE(room.editor.ExhaustFan2PowerOnShown());
  room.editor.SetSceneIndependentTime(true);
  EXPECT_FALSE(room.editor.GlobalVoiceDurationShown());
  EXPECT_TRUE(room.scenes.PerSceneDurationShown());
}

TEST(SettingsEditor, TellsTheConsoleWhatOtherEditorsShowOfIt) {
  Room room;
  int told = 0;
  // Counts notifications. The first Enter notifies once, and of the setters called afterwards only
  // scene-independent time and fast beat notify.
  room.console->onRoomSettingsChanged.push_back([&] { ++told; });
  room.editor.Enter();  // the first opening may write the remarks file
  EXPECT_EQ(told, 1);
  room.editor.Enter();
  room.editor.SetClimaxDuration(30);
  room.editor.SetSmokeMachine(3);
  EXPECT_EQ(told, 1);
  room.editor.SetSceneIndependentTime(true);
  EXPECT_EQ(told, 2);
  room.editor.SetFastBeatEnabled(true);
  EXPECT_EQ(told, 3);
  EXPECT_TRUE(room.scenes.FastBeatShown());
  EXPECT_TRUE(room.scenes.PerSceneDurationShown());
}

TEST(SettingsEditor, KeptOnRelaysGoToSetIniAndEveryFrame) {
  Room room;
  room.editor.Enter();
  room.editor.SetKeptOnRelay(3, true);
  EXPECT_EQ(room.console->Setting("3继电器常开"), "1");
  const std::string frame = room.LastCommand();
  // The frame is the command "51" followed by 533 bytes as hex, two characters per byte.
  ASSERT_EQ(frame.size(), 2u + 533u * 2u);
  EXPECT_EQ(frame.substr(0, 2), "51");
  Bytes data;
  ASSERT_EQ(HexToBytes(frame.substr(2), data), 533u);
  // With relay 3 kept on, byte 515 is 255 and every other byte is 0.
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i], i + 1 == 515 ? 255 : 0) << "byte " << i + 1;

  // The scene relay command carries it as well.
  room.scenes.Enter();
  // Entering the scene editor sends the scene relay command, and its first ten hex characters
  // already reflect the kept-on relay.
  EXPECT_EQ(room.LastCommand().substr(0, 10), "6500000100");
  room.editor.SetKeptOnRelay(3, false);
  EXPECT_EQ(room.console->Setting("3继电器常开"), "0");
  // The room frame still waiting is replaced by the newer one: the room gets the latest.
  std::vector<std::string> roomFrames;
  // Turning the relay off must leave only one queued "51" frame, equal to the blank frame, because
  // the newer frame replaced the older one while it waited.
  for (const std::string& command : room.console->link.Queue())
    if (command.substr(0, 2) == "51") roomFrames.push_back(command);
  EXPECT_EQ(roomFrames, std::vector<std::string>{BlankFrameCommand(KeptOnRelays{})});
}

TEST(SettingsEditor, SetIniSwitchesBackupAndAirConTest) {
  Room room;
  // An unreadable value for fan 1 is rewritten to "1" on Enter, while fan 2's "0" stays as it is.
  room.console->SetSetting("排风1设置", "abc");
  room.console->SetSetting("排风2设置", "0");
  room.editor.Enter();
  EXPECT_EQ(room.console->Setting("排风1设置"), "1");
  EXPECT_EQ(room.console->Setting("排风2设置"), "0");
  EXPECT_EQ(room.console->Setting("清除手动设置继电器"), "1");
  EXPECT_TRUE(room.editor.ExhaustFan1SettingShown());
  EXPECT_FALSE(room.editor.ExhaustFan2SettingShown());

  EXPECT_EQ(room.editor.BackupIndex(), 0);
  // Backup index 2 writes "2" to set ini and sets the automatic backup period to 60. Index 7 is
  // refused and the index stays at 2.
  room.editor.SetBackupIndex(2);
  EXPECT_EQ(room.console->Setting("参数文件自动备份"), "2");
  EXPECT_EQ(room.console->autoBackup.period, 60);
  EXPECT_EQ(room.editor.BackupIndex(), 2);
  room.editor.SetBackupIndex(7);
  EXPECT_EQ(room.editor.BackupIndex(), 2);

  // The air-conditioning test command carries selection 26 as the hex byte 1A.
  room.editor.SetAirConSelection(26);
  room.editor.AirConTest();
  EXPECT_EQ(room.LastCommand(), "AC1A45");
}

// On first entry the editor writes the file: scenes 1 to 4 and wall-panel keys 1 to 4 get the four
// default names, and wall-panel key 13 is written empty.
TEST(WallPanelMapping, FirstStartWritesTheRemarksFile) {
  Room room;
  room.editor.Enter();
  ASSERT_TRUE(std::filesystem::exists(room.dir / "场景备注.txt"));
  const char* names[] = {"动感", "柔和", "明亮", "抒情"};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(room.Remark(SceneRemarkKey(n)), names[n - 1]);
    EXPECT_EQ(room.Remark(WallPanelRemarkKey(n)), names[n - 1]);
  }
  EXPECT_EQ(room.editor.WallPanelCaption(1), u"[1]动感");
  EXPECT_EQ(room.editor.WallPanelCaption(13), u"[13]");
  EXPECT_EQ(room.editor.SceneButtonCaptions()[4], u"[4]抒情");
  const std::string firstFile = room.dir.Read("场景备注.txt");
  EXPECT_NE(firstFile.find("墙板场景13="), std::string::npos);

  // The next start finds three names or more and leaves the file alone.
  Room again;
  again.dir.Write("场景备注.txt", firstFile);
  again.editor.Enter();
  EXPECT_EQ(again.dir.Read("场景备注.txt"), firstFile);
}

// Scenes the file already names keep their names, and missing ones get defaults. Wall-panel key 01
// is filled in, while key 05 keeps the name it had.
TEST(WallPanelMapping, NamedScenesKeepTheirNamesWhenTheWallPanelKeysAreMissing) {
  Room room;
  room.dir.Write("场景备注.txt", "场景01=迎宾\r\n场景02=生日\r\n墙板场景05=派对\r\n");
  room.editor.Enter();
  EXPECT_EQ(room.Remark("场景01"), "迎宾");
  EXPECT_EQ(room.Remark("场景02"), "生日");
  EXPECT_EQ(room.Remark("场景03"), "明亮");
  EXPECT_EQ(room.Remark("墙板场景01"), "动感");
  EXPECT_EQ(room.Remark("墙板场景05"), "派对");
  EXPECT_EQ(room.editor.WallPanelCaption(5), u"[5]派对");
  EXPECT_EQ(room.editor.SceneButtonCaptions()[1], u"[1]迎宾");
  EXPECT_EQ(room.editor.SceneButtonCaptions()[3], u"[3]明亮");
}

// The captions every window shows of the wall-panel keys, read without writing: the file
// is left as it is, or left missing.
TEST(WallPanelMapping, CaptionsAreReadFromTheRemarksFileAlone) {
  // ReadWallPanelCaptions only reads: it never creates or changes the file. Each case lists the
  // captions it expects for some of the keys.
  struct Case {
    const char* what;
    std::optional<std::string> file;  // none: no remarks file
    std::vector<std::pair<int, std::u16string>> captions;
  };
  // With four keys named there are no defaults, so key 4 is empty. With only three named, the
  // defaults fill keys 1 to 4, replacing key 2's name, while keys 6 and 7 keep theirs.
  const Case cases[] = {
      {"no file", std::nullopt, {{1, u"[1]动感"}, {4, u"[4]抒情"}, {5, u"[5]"}, {13, u"[13]"}}},
      {"four keys named", "墙板场景01=迎宾\r\n墙板场景02=生日\r\n墙板场景03=派对\r\n墙板场景13=打烊\r\n",
       {{1, u"[1]迎宾"}, {3, u"[3]派对"}, {4, u"[4]"}, {13, u"[13]打烊"}}},
      {"three keys named: the defaults fill 1..4", "墙板场景02=生日\r\n墙板场景06=派对\r\n墙板场景07=K歌\r\n",
       {{1, u"[1]动感"}, {2, u"[2]柔和"}, {6, u"[6]派对"}, {7, u"[7]K歌"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Room room;
    if (c.file) room.dir.Write("场景备注.txt", *c.file);
    const WallPanelCaptions captions = ReadWallPanelCaptions(room.dir / "场景备注.txt");
    for (const auto& [key, caption] : c.captions) EXPECT_EQ(captions[static_cast<std::size_t>(key)], caption) << key;
    if (c.file)
      EXPECT_EQ(room.dir.Read("场景备注.txt"), *c.file);
    else
      EXPECT_FALSE(std::filesystem::exists(room.dir / "场景备注.txt"));
    // The settings editor shows the same captions once it has written the file.
    room.editor.Enter();
    // After Enter has possibly written the file, the editor must show the same captions the
    // read-only function returned.
    for (const auto& [key, caption] : c.captions) EXPECT_EQ(room.editor.WallPanelCaption(key), caption) << key;
  }
}

TEST(WallPanelMapping, SelectingAndChoosingTheVodScene) {
  Room room;
  room.editor.Enter();
  // Wall panel 1 starts selected, and each wall-panel scene starts mapped to the VOD scene with
  // the same number.
  EXPECT_EQ(room.editor.SelectedWallPanel(), 1);
  EXPECT_EQ(room.editor.VodIndex(3), 3);  // wall-panel scene i maps to i at start
  EXPECT_EQ(room.editor.VodLabel(3), u"[3]明亮");
  room.editor.SelectWallPanel(3);
  room.editor.SetWallPanelVod(12);
  EXPECT_EQ(room.console->project.wallPanelToVodScene[3], 12);
  EXPECT_EQ(room.editor.VodLabel(3), u"[12]");
  room.editor.SetWallPanelVod(0);
  EXPECT_EQ(room.editor.VodLabel(3), u"空");
  // After setting 0, setting 31 leaves the stored mapping at 0. Selecting wall panel 14 is ignored
  // and keeps 3 selected.
  room.editor.SetWallPanelVod(31);
  EXPECT_EQ(room.console->project.wallPanelToVodScene[3], 0);
  room.editor.SelectWallPanel(14);
  EXPECT_EQ(room.editor.SelectedWallPanel(), 3);
  const auto choices = room.editor.VodChoices();
  // The list has 31 entries: entry 0 for no scene, then VOD scenes 1 to 30.
  ASSERT_EQ(choices.size(), 31u);
  EXPECT_EQ(choices[0], u"无");
  EXPECT_EQ(choices[30], u"[30]");
}

}  // namespace
}  // namespace v860
