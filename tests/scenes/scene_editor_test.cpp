/*
 * Tests the scene editor and its free helpers: the relay command built from a scene and the
 * kept-on relays, bold marking of scenes that hold sound-driven programs, the duration list,
 * program choice with its per-category limits, and scene captions. Room pairs an offline console
 * with a SceneEditor bound to it, and scene(n) gives direct access to the project's scene n. Most
 * tests call Enter before anything else; that shows scene 1 and sets its voice duration. Relay
 * changes are checked through the console's last sent command.
 */
#include "scenes/scene_editor.h"

#include <gtest/gtest.h>

#include "app/key_value.h"
#include "support/offline_console.h"

namespace v860 {
namespace {

struct Room : test::OfflineConsole {
  SceneEditor editor{*console};

  // Returns a reference, so tests can change a scene behind the editor's back.
  Scene& scene(int n) { return project.scenes[static_cast<std::size_t>(n)]; }
};

// Builds the expected command text: the prefix "65" followed by one hex byte for each listed
// value.
std::string RelayHex(std::initializer_list<int> bytes) {
  std::string out = "65";
  for (int b : bytes) out += HexByte(b);
  return out;
}

TEST(RelayCommand, RelaysDimmersDmxFlagAndKeptOnRelays) {
  Scene plain;
  // relayLevels 1 to 12 map to the first twelve bytes, and 13 and 14 map to the two dimmer bytes.
  // The last four bytes stay zero in every case.
  for (int i : {1, 3, 10, 11}) plain.relayLevels[static_cast<std::size_t>(i)] = 1;
  plain.relayLevels[13] = 4;
  plain.relayLevels[14] = 7;
  Scene dmx = plain;
  dmx.dmxControl = 1;
  KeptOnRelays none{};
  KeptOnRelays relay2{};
  // KeptOnRelays is indexed from 0: index 1 is relay 2, and index 10 in eleven is relay 11.
  relay2[1] = true;
  KeptOnRelays all{};
  all.fill(true);
  KeptOnRelays eleven{};
  eleven[10] = true;

  struct Case {
    const char* what;
    Scene scene;
    KeptOnRelays kept;
    std::string bytes;
  };
  // The last case shows that keeping all relays on forces both dimmer bytes to 5, whatever the
  // scene holds.
  const Case cases[] = {
      {"relay states and dimmer levels", plain, none, RelayHex({1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 4, 7, 0, 0, 0, 0})},
      {"DMX512 control clears relays, dimmers stay", dmx, none,
       RelayHex({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 7, 0, 0, 0, 0})},
      {"a kept-on relay is on even under DMX512 control", dmx, relay2,
       RelayHex({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 7, 0, 0, 0, 0})},
      {"kept-on 11 makes byte 13 05 whatever dimmer 1 is", plain, eleven,
       RelayHex({1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 5, 7, 0, 0, 0, 0})},
      {"all twelve kept on", dmx, all, RelayHex({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 5, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) EXPECT_EQ(RelayCommand(c.scene, c.kept), c.bytes) << c.what;
}

TEST(SceneEditor, BoldOnlyForSoundDrivenPrograms) {
  struct Case {
    const char* what;
    void (*fill)(Scene&);
    bool bold;
  };
  // Bold depends on which category a number belongs to, not just on a slot being set. Audio, video
  // and smoke programs never make a scene bold.
  const Case cases[] = {
      {"empty", [](Scene&) {}, false},
      {"audio and video only",
       [](Scene& s) {
         s.djAudioProgram = 138;
         s.vodVideoProgram = 151;
         s.pipVideoProgram = 146;
         s.smokeProgram = 136;
       },
       false},
      {"no-bass in slot 3", [](Scene& s) { s.noBassPrograms[3] = 7; }, true},
      {"bass", [](Scene& s) { s.bassPrograms[1] = 51; }, true},
      {"mic shake", [](Scene& s) { s.micShakeProgram = 105; }, true},
      {"cheering", [](Scene& s) { s.cheeringProgram = 106; }, true},
      {"booing", [](Scene& s) { s.booingProgram = 115; }, true},
      {"fast beat", [](Scene& s) { s.fastBeatPrograms[4] = 135; }, true},
      {"a number outside its category", [](Scene& s) { s.noBassPrograms[1] = 60; }, false},
  };
  for (const Case& c : cases) {
    Scene s;
    c.fill(s);
    EXPECT_EQ(SceneHasPrograms(s), c.bold) << c.what;
  }
}

TEST(SceneEditor, MultiChoiceKeepsAscendingSlotsAndItsLimit) {
  Room room;
  room.editor.Enter();
  // Chosen out of order, the programs are stored ascending from slot 1.
  for (int p : {20, 3, 12, 7, 9}) EXPECT_TRUE(room.editor.ChooseProgram(p));
  EXPECT_EQ(room.scene(1).noBassPrograms, (std::array<int, 11>{0, 3, 7, 9, 12, 20, 0, 0, 0, 0, 0}));
  // Deselecting the third closes the gap.
  EXPECT_TRUE(room.editor.ChooseProgram(9));
  EXPECT_EQ(room.scene(1).noBassPrograms, (std::array<int, 11>{0, 3, 7, 12, 20, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(room.editor.ProgramSelected(9));
  EXPECT_TRUE(room.editor.ProgramSelected(12));

  // The eleventh no-bass and the fifth fast-beat program are refused with their message.
  for (int p = 21; p <= 26; ++p) room.editor.ChooseProgram(p);
  const auto ten = room.scene(1).noBassPrograms;
  EXPECT_FALSE(room.editor.ChooseProgram(40));
  EXPECT_EQ(room.scene(1).noBassPrograms, ten);
  for (int p : {116, 117, 118, 119}) room.editor.ChooseProgram(p);
  EXPECT_FALSE(room.editor.ChooseProgram(130));
  EXPECT_EQ(room.scene(1).fastBeatPrograms, (std::array<int, 5>{0, 116, 117, 118, 119}));
  EXPECT_EQ(room.dialogs.informed, (std::vector<std::string>{"最大选择10个程序！", "最大选择4个程序！"}));
  // Bass programs count apart from no-bass ones.
  EXPECT_TRUE(room.editor.ChooseProgram(60));
  EXPECT_EQ(room.scene(1).bassPrograms[1], 60);
}

TEST(SceneEditor, SingleChoiceReplacesAndClears) {
  Room room;
  room.editor.Enter();
  room.editor.ChooseProgram(150);
  // Choosing the selected program a second time clears the field to 0.
  room.editor.ChooseProgram(151);  // a second VOD video program replaces the first
  EXPECT_EQ(room.scene(1).vodVideoProgram, 151);
  EXPECT_FALSE(room.editor.ProgramSelected(150));
  room.editor.ChooseProgram(151);
  EXPECT_EQ(room.scene(1).vodVideoProgram, 0);
  room.editor.ChooseProgram(103);
  EXPECT_EQ(room.scene(1).micShakeProgram, 103);
  // 152 and 0 match no button, so the call returns false.
  EXPECT_FALSE(room.editor.ChooseProgram(152));  // no button for it
  EXPECT_FALSE(room.editor.ChooseProgram(0));
}

TEST(SceneEditor, RenderingRepairsTheSceneAndSendsItsRelays) {
  Room room;
  Scene& s = room.scene(2);
  // Each of these values is wrong for its field, except 55 in the bass list and the VOD audio
  // program.
  s.noBassPrograms[2] = 77;  // a bass program in a no-bass slot
  s.bassPrograms[1] = 55;
  s.micShakeProgram = 3;
  s.fastBeatPrograms[1] = 200;
  s.vodAudioProgram = 141;
  s.voiceControlDuration = 0;
  s.relayLevels[4] = 1;
  room.console->keptOnRelays[2] = true;
  room.editor.Enter();
  EXPECT_EQ(room.editor.CurrentScene(), 1);
  // Showing scene 2 clears the misplaced programs, raises a zero voice duration to 20 and sends
  // the relays.
  room.editor.SelectScene(2);
  EXPECT_EQ(s.noBassPrograms[2], 0);
  EXPECT_EQ(s.bassPrograms[1], 55);
  EXPECT_EQ(s.micShakeProgram, 0);
  EXPECT_EQ(s.fastBeatPrograms[1], 0);
  EXPECT_EQ(s.vodAudioProgram, 141);
  EXPECT_EQ(s.voiceControlDuration, 20);
  // Byte 3 comes from kept-on index 2 (relay 3) and byte 4 from relayLevels[4].
  EXPECT_EQ(room.LastCommand(), RelayHex({0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The current scene survives leaving and entering again.
  room.editor.Enter();
  EXPECT_EQ(room.editor.CurrentScene(), 2);
}

TEST(SceneEditor, ControlsStoreIntoTheCurrentScene) {
  Room room;
  room.editor.Enter();
  room.editor.SelectScene(5);
  Scene& s = room.scene(5);
  room.editor.SetRelay(2, true);
  EXPECT_EQ(room.LastCommand(), RelayHex({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Dimmer 2 is stored in relayLevels[14].
  room.editor.SetDimmer(2, 9);
  EXPECT_EQ(s.relayLevels[14], 9);
  EXPECT_EQ(room.LastCommand(), RelayHex({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0}));
  // DMX control clears the relay bytes but leaves the dimmer byte.
  room.editor.SetDmxControl(true);
  EXPECT_EQ(room.LastCommand(), RelayHex({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0}));

  // Mic effect holds a single number: ticking 5 replaces 3.
  room.editor.SetMicEffect(3, true);
  room.editor.SetMicEffect(5, true);
  EXPECT_EQ(s.micEffect, 5);
  room.editor.SetMicEffect(3, false);  // clearing a box that is not ticked changes nothing
  EXPECT_EQ(s.micEffect, 5);
  room.editor.SetMicEffect(5, false);
  EXPECT_EQ(s.micEffect, 0);
  room.editor.SetAudioSource(4, true);
  room.editor.SetVideoSource(3, true);
  room.editor.SetVideoSource(4, true);  // no such box
  EXPECT_EQ(s.audioSource, 4);
  EXPECT_EQ(s.videoSource, 3);
  room.editor.SetVoiceDuration(90);
  room.editor.SetHoldBass(true);
  // Step mode 3 is refused and 2 stays.
  room.editor.SetStepMode(2);
  room.editor.SetStepMode(3);
  EXPECT_EQ(s.voiceControlDuration, 90);
  EXPECT_EQ(s.holdBassProgram, 1);
  EXPECT_EQ(s.programStepMode, 2);
  Scene untouched;
  untouched.voiceControlDuration = 20;  // as showing it set
  // Scene 1 differs from a default scene only by the duration written when it was shown.
  EXPECT_EQ(room.scene(1), untouched);
}

TEST(DurationList, PositionsAndDurationsMapBothWays) {
  struct Case {
    int tenths;
    int index;
  };
  // Shown pairs: index 0 is 5, 3 is 20, 5 is 30, 6 is 40 and 11 is 90, in tenths. Durations
  // missing from the list map to −1.
  const Case cases[] = {{5, 0}, {20, 3}, {30, 5}, {40, 6}, {90, 11}, {35, -1}, {0, -1}, {255, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(DurationChoiceIndex(c.tenths), c.index) << c.tenths;
    if (c.index >= 0) {
      EXPECT_EQ(DurationAtChoice(c.index), c.tenths) << c.index;
    }
  }
  EXPECT_EQ(DurationAtChoice(-1), std::nullopt);
  // The list has twelve entries, 0 to 11, so 12 and −1 give no duration.
  EXPECT_EQ(DurationAtChoice(12), std::nullopt);
}

TEST(SceneEditor, DurationAndDimmerListsFollowTheCurrentScene) {
  Room room;
  room.editor.Enter();
  room.editor.SelectScene(4);
  EXPECT_EQ(room.editor.VoiceDurationChoice(), 3);  // 20, set when the scene was shown
  room.editor.ChooseVoiceDuration(6);
  EXPECT_EQ(room.scene(4).voiceControlDuration, 40);
  EXPECT_EQ(room.editor.VoiceDurationChoice(), 6);
  // Indexes outside the list are ignored and the stored duration stays.
  for (int outside : {-1, 12}) room.editor.ChooseVoiceDuration(outside);
  EXPECT_EQ(room.scene(4).voiceControlDuration, 40);
  // The choice is read back from the scene each time, not cached.
  room.scene(4).voiceControlDuration = 35;  // a file may hold a duration the list lacks
  EXPECT_EQ(room.editor.VoiceDurationChoice(), -1);

  room.editor.SetDimmer(1, 7);
  // Dimmer 1 is stored in relayLevels[13].
  EXPECT_EQ(room.scene(4).relayLevels[13], 7);
  EXPECT_EQ(room.editor.DimmerLevel(1), 7);
  EXPECT_EQ(room.editor.DimmerLevel(2), 0);
  EXPECT_EQ(room.editor.DimmerLevel(3), 0);
  room.editor.SelectScene(5);
  EXPECT_EQ(room.editor.DimmerLevel(1), 0);
}

TEST(SceneEditor, RightClickOpensTheProgramEditorWithTheDemoOwningTheOutput) {
  Room room;
  room.editor.Enter();
  // Without the openProgramEditor callback, OpenProgram fails and the active editor stays kNone.
  EXPECT_FALSE(room.editor.OpenProgram(55));  // no program editor installed
  EXPECT_EQ(room.console->activeEditor, ActiveEditor::kNone);
  std::vector<int> opened;
  room.console->openProgramEditor = [&](int p, const std::string&) {
    opened.push_back(p);
    room.console->activeEditor = ActiveEditor::kNone;  // as showing a window does
  };
  EXPECT_TRUE(room.editor.OpenProgram(55));
  EXPECT_EQ(opened, std::vector<int>{55});
  // The editor sets kProgram after the callback returns, so it overrides the kNone the callback
  // wrote.
  EXPECT_EQ(room.console->activeEditor, ActiveEditor::kProgram);
  EXPECT_FALSE(room.editor.OpenProgram(152));

  struct Case {
    int program;
    bool fastBeat;
    std::string text;
  };
  // The number after the dash is the program's position in its category; for example, 55 is the
  // fifth bass program. With fast beat enabled, bass programs are labelled as slow beat.
  const Case cases[] = {{55, false, "低音程序 - 5"},     {55, true, "慢拍程序 - 5"},  {1, false, "无低音程序 - 1"},
                        {116, true, "快拍程序 - 1"},     {151, false, "VOD视频 - 2"}, {137, false, "烟机程序 - 2"},
                        {104, false, "摇麦触发程序 - 4"}};
  for (const Case& c : cases) {
    room.console->project.settings.fastBeatEnabled = c.fastBeat ? 1 : 0;
    EXPECT_EQ(room.editor.ProgramDescription(c.program), c.text) << c.program;
  }
}

TEST(SceneRemarks, NamesTheFirstFortySceneButtons) {
  Room room;
  SceneCaptions defaults = DefaultSceneCaptions();
  // The defaults differ by scene: some have a label, some only their number, and some are empty.
  EXPECT_EQ(defaults[1], u"[1]动感");
  EXPECT_EQ(defaults[5], u"[5]");
  EXPECT_EQ(defaults[31], u"31");
  EXPECT_EQ(defaults[45], u"无音乐");
  EXPECT_EQ(defaults[50], u"");

  room.editor.Load();
  // With no remarks file, Load keeps the default captions.
  EXPECT_EQ(room.editor.Captions(), defaults);  // no file: captions as laid out

  // Keys carry two-digit scene numbers. A key above 40 is ignored, so scene 41 keeps its default
  // caption.
  room.dir.Write("场景备注.txt", "场景03=明亮\r\n场景35=包房\r\n场景41=不用\r\n");
  room.editor.ReadRemarks();
  EXPECT_EQ(room.editor.Captions()[3], u"[3]明亮");
  // Reading a file replaces every caption of scenes 1 to 40, so a scene without a key loses its
  // default label.
  EXPECT_EQ(room.editor.Captions()[1], u"[1]");  // a missing key names nothing
  EXPECT_EQ(room.editor.Captions()[35], u"[35]包房");
  EXPECT_EQ(room.editor.Captions()[41], u"全关");

  // A file written on Chinese Windows.
  room.dir.Write("场景备注.txt", *Utf8ToGbk("场景03=卡拉\r\n"));
  room.editor.ReadRemarks();
  EXPECT_EQ(room.editor.Captions()[3], u"[3]卡拉");
}

}  // namespace
}  // namespace v860
