#include "programs/song_beats.h"

#include <gtest/gtest.h>

#include <cmath>

#include "programs/program_editor.h"
#include "support/offline_console.h"

namespace v860 {
namespace {

TEST(SongLetters, TicksEvery110AndBeatsAtTheirTimesInOrder) {
  struct Case {
    std::vector<std::int64_t> beats;
    std::int64_t until;
    std::string script;
  };
  const Case cases[] = {
      // A beat on a tick's time comes after the tick.
      {{0, 110, 150, 500}, 600, "tbtbbtttbt"},
      {{}, 330, "ttt"},
      {{}, 331, "tttt"},
      // Nothing at the end or after it; negative times are not played.
      {{-5, 329, 330, 400}, 330, "tttb"},
  };
  for (const Case& c : cases) EXPECT_EQ(SongScript(c.beats, c.until), c.script) << c.until;
  const std::vector<SongLetter> letters = SongLetters({150}, 250);
  EXPECT_EQ(letters, (std::vector<SongLetter>{{'t', 0}, {'t', 110}, {'b', 150}, {'t', 220}}));
}

TEST(TempoOf, WholeGapsOverTheBeatsTheySpan) {
  // 128 BPM rounded to whole milliseconds and to the analysis' 11.6 ms steps.
  std::vector<std::int64_t> rounded, stepped;
  for (int i = 0; i < 400; ++i) {
    rounded.push_back(std::llround(250 + i * 468.75));
    stepped.push_back(std::llround(std::round((250 + i * 468.75) / 11.61) * 11.61));
  }
  EXPECT_NEAR(TempoOf(rounded), 128, 0.01);
  EXPECT_NEAR(TempoOf(stepped), 128, 0.05);
  // A missed beat and a stray one between two beats do not move it.
  std::vector<std::int64_t> uneven = rounded;
  uneven.erase(uneven.begin() + 100);
  uneven.insert(uneven.begin() + 200, uneven[199] + 100);
  EXPECT_NEAR(TempoOf(uneven), 128, 0.05);
  EXPECT_EQ(TempoOf({500}), 0);
}

TEST(SongTexts, TempoAndPosition) {
  EXPECT_EQ(TempoText(127.6), "128 BPM");
  EXPECT_EQ(TempoText(120.0), "120 BPM");
  EXPECT_EQ(SongTimeText(65'999), "1:05");
  EXPECT_EQ(SongTimeText(600'000), "10:00");
}

// The program editor on the fake clock with a song loaded; every demo beat is noted with the
// time it fell (the back-jump label is redrawn after each one).
struct SongDemo : ::testing::Test, test::OfflineConsole {
  ProgramEditor editor{*console};
  std::vector<std::int64_t> beatTimes;
  int songViews = 0;

  void SetUp() override {
    Fixture& fx = project.fixtures[1];
    fx.channelCount = 1;
    fx.unitCount = 1;
    fx.unitAddress[1] = 1;
    Material& m = project.MaterialAt(1, 1);
    m.stepCount = 2;
    m.channelUsed[1] = 1;
    m.callMode = 3;  // held at the mark until a beat
    for (int s = 1; s <= 2; ++s) {
      m.SetValue(s, 1, 1, static_cast<std::uint8_t>(s * 100));
      m.SetStepTime(s, 1);
    }
    m.SetStepSeparator(1, 1);
    m.SetStepSeparator(2, 1);
    project.programs[7].stepCount = 1;
    project.programs[7].SetStepMaterialSlot(1, 1, 1, 1);
    editor.Open(7, u"程序7");
    console->activeEditor = ActiveEditor::kProgram;
    editor.view.backJump = [this] { beatTimes.push_back(clock.NowMs() - start); };
    editor.view.song = [this] { ++songViews; };
    console->scheduler.Tick();
  }
  void Run(std::int64_t ms) {
    for (std::int64_t end = clock.NowMs() + ms; clock.NowMs() < end;) {
      clock.Advance(5);
      console->scheduler.Tick();
    }
  }
  void Play() {
    start = clock.NowMs();
    editor.PlaySong();
  }
  std::int64_t start = 0;
};

TEST_F(SongDemo, BeatsFollowTheListAndMoveHeldMaterials) {
  const std::vector<std::int64_t> beats{300, 800, 1234, 1240, 2000};
  editor.LoadSong({128, beats, false, 2500}, u"歌");
  Play();
  Run(3000);
  ASSERT_EQ(beatTimes.size(), beats.size());
  for (std::size_t i = 0; i < beats.size(); ++i) {
    EXPECT_GE(beatTimes[i], beats[i]) << i;
    EXPECT_LE(beatTimes[i], beats[i] + 10) << i;
  }
  EXPECT_FALSE(editor.song().Playing());
  EXPECT_EQ(editor.SongPosition(), 2500);
  EXPECT_EQ(songViews, 1);
  // Each beat moved the marked material on, as the bass simulation's beat does: five beats
  // from step 1 end on step 2.
  EXPECT_EQ(editor.demo().StepCounter(1, 11), 2);
}

TEST_F(SongDemo, PauseHoldsTheBeatsAndTheEndStopsThem) {
  editor.LoadSong({120, {500, 1000, 1500, 2000, 2500}, false, 2200}, u"歌");
  Play();
  Run(700);
  editor.PauseSong();
  Run(3000);
  EXPECT_EQ(beatTimes.size(), 1u);
  EXPECT_EQ(editor.SongPosition(), 700);
  editor.PlaySong();
  Run(3000);
  // 1000 of the song falls 300 ms after playing on; 2500 lies past the song's end.
  ASSERT_EQ(beatTimes.size(), 4u);
  EXPECT_NEAR(beatTimes[1], 3700 + 300, 10);
  EXPECT_NEAR(beatTimes[3], 3700 + 1300, 10);
  EXPECT_FALSE(editor.song().Playing());
  // Played to its end, it plays again from the start.
  beatTimes.clear();
  Play();
  Run(600);
  EXPECT_EQ(beatTimes.size(), 1u);
}

TEST_F(SongDemo, SongAndBassSimulationExcludeEachOther) {
  editor.SetBassSimulation(true);
  editor.LoadSong({120, {100, 200, 300, 400, 5000}, false, 6000}, u"歌");
  Play();
  EXPECT_FALSE(editor.BassSimulation());
  EXPECT_EQ(console->Setting(kBassSimulationKey), "0");
  Run(450);
  EXPECT_EQ(beatTimes.size(), 4u);
  // Back to the bass simulation: the song holds, a beat every 500 ms again.
  beatTimes.clear();
  editor.SetBassSimulation(true);
  EXPECT_FALSE(editor.song().Playing());
  Run(2000);
  ASSERT_GE(beatTimes.size(), 4u);
  for (std::size_t i = 1; i < beatTimes.size(); ++i) EXPECT_EQ(beatTimes[i] - beatTimes[i - 1], 500);
}

TEST_F(SongDemo, LeavingTheEditorPausesTheSong) {
  editor.LoadSong({120, {100, 1000}, false, 2000}, u"歌");
  Play();
  Run(200);
  console->activeEditor = ActiveEditor::kNone;
  Run(2000);
  EXPECT_FALSE(editor.song().Playing());
  EXPECT_EQ(beatTimes.size(), 1u);
  EXPECT_LT(editor.SongPosition(), 300);
}

TEST(SongClock, AudiblePlayerPositionIsFollowedWithoutReplayingBeats) {
  SongClock song;
  song.Load({120, {100, 200, 300, 3000}, false, 5000});
  song.Play(0);
  EXPECT_EQ(song.TakeBeats(250), 2);
  // The player reports it is a little behind: the passed beats are not played again.
  song.Follow(180, 260);
  EXPECT_EQ(song.TakeBeats(300), 0);
  EXPECT_EQ(song.TakeBeats(380), 1);
  EXPECT_EQ(*song.NextBeatAt(380), 380 + 3000 - 300);
  // A jump far ahead skips the beats between.
  song.Follow(4000, 400);
  EXPECT_EQ(song.TakeBeats(400), 0);
}

}  // namespace
}  // namespace v860
