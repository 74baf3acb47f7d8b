// beats, preview --song and render --song against songs the test writes itself.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <sstream>

#include "ctl_rig.h"
#include "platform/song_analysis.h"
#include "song/test_audio.h"

namespace v860 {
namespace {

using Result = test::CtlResult;

// Fixture 1 at address 1, one channel; program 5 runs material 2 globally: 10, 20, 30 of a
// tick each, held on its marked step 2 until a beat.
std::unique_ptr<Project> BeatProject() {
  // Step s sets channel 1 of unit 1 to 80 * s, so the steps send 80, 160 and 240; channels 2 and 3
  // are declared but left unused.
  auto p = std::make_unique<Project>();
  p->identity.parameterPassword = "67AB";
  Fixture& fx = p->fixtures[1];
  fx.name = u"帕灯";
  fx.channelCount = 3;
  fx.unitCount = 1;
  fx.unitAddress[1] = 1;
  Material& m = p->MaterialAt(1, 2);
  m.stepCount = 3;
  m.callMode = 3;
  m.channelUsed[1] = 1;
  for (int s = 1; s <= 3; ++s) {
    m.SetStepTime(s, 1);
    m.SetValue(s, 1, 1, static_cast<std::uint8_t>(80 * s));
  }
  // Marks step 2, the step the program is held on until a beat arrives.
  m.SetStepSeparator(2, 1);
  p->programs[5].stepCount = 1;
  p->programs[5].globalMaterialSlot[1][1] = 2;
  return p;
}

// Being both the gtest fixture and the rig lets each test call Run, P and dir directly; every test
// starts with its own song and project written into the rig's folder.
struct SongCtl : ::testing::Test, test::CtlRig {
  using test::CtlRig::Run;
  void SetUp() override {
    // SongAnalysisAvailable is false in builds without aubio, and then every test of this fixture
    // is skipped rather than failed.
    if (!SongAnalysisAvailable()) GTEST_SKIP() << "built without aubio";
    // Analyses are cached in the test's own folder.
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    // 128 is the tempo the beats test expects back, within 1.
    test::WriteBytes(dir / "song.wav", test::WavBytes(test::MakeBeatSong(128, 12).samples));
    auto p = BeatProject();
    WriteProject("room.V01", *p);
  }
  void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

  // The beat list `beats` prints: the tempo, then the beats.
  std::vector<std::int64_t> BeatList(bool bass, double& tempo) {
    std::vector<std::string> args{"beats", P("song.wav")};
    if (bass) args.push_back("--bass");
    // A failed run is recorded by EXPECT_EQ but parsing still goes ahead, and then the caller gets
    // an empty list.
    const Result r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    in >> tempo;
    std::vector<std::int64_t> beats;
    // Reads integers until extraction fails, so trailing text ends the list.
    for (std::int64_t b; in >> b;) beats.push_back(b);
    return beats;
  }
};

// A tick at 0, 110, 220, ... and a beat at each beat time, the tick first at the same time.
std::string ScriptOf(const std::vector<std::int64_t>& beats, std::int64_t until) {
  std::string script;
  std::size_t b = 0;
  // Worked example: beats {100, 220} until 330 give "tbttb": tick 0 is 't', 100 comes before tick
  // 110, 220 is not before tick 220 so that tick goes first, and the trailing loop adds the beat
  // at 220.
  for (std::int64_t tick = 0; tick < until; tick += 110) {
    for (; b < beats.size() && beats[b] < tick; ++b) script += 'b';
    script += 't';
  }
  // Beats after the last tick but before `until` still count, so none are lost at the end of the
  // window.
  for (; b < beats.size() && beats[b] < until; ++b) script += 'b';
  return script;
}

TEST_F(SongCtl, BeatsPrintTheTempoThenOneBeatALine) {
  double tempo = 0;
  const std::vector<std::int64_t> beats = BeatList(false, tempo);
  EXPECT_NEAR(tempo, 128, 1);
  // At 128 beats a minute, 12 seconds of song give well over 22 beats.
  ASSERT_GE(beats.size(), 22u);
  EXPECT_TRUE(std::is_sorted(beats.begin(), beats.end()));
  // 60000 / 128 is about 469 ms between beats, allowed 15 ms either way.
  EXPECT_NEAR(beats.back() - beats[beats.size() - 2], 60000.0 / 128, 15);
  double bassTempo = 0;
  EXPECT_FALSE(BeatList(true, bassTempo).empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "cache" / "v860-console" / "songs"));
}

TEST_F(SongCtl, PreviewSongEqualsTheScriptOfItsBeats) {
  for (const bool bass : {false, true}) {
    double tempo = 0;
    const std::vector<std::int64_t> beats = BeatList(bass, tempo);
    std::vector<std::string> song{"preview", P("room.V01"), "--program", "5",
                                  "--song",  P("song.wav"), "--seconds", "10"};
    if (bass) song.push_back("--bass");
    const Result played = Run(song);
    ASSERT_EQ(played.code, 0) << played.err;
    // 10000 ms matches --seconds 10, so both runs cover the same stretch of song.
    const std::string script = ScriptOf(beats, 10000);
    // Needs more than 15 beats so that an output identical to a beatless run cannot pass.
    ASSERT_GT(std::count(script.begin(), script.end(), 'b'), 15);
    const Result scripted = Run({"preview", P("room.V01"), "--program", "5", "--script", script});
    ASSERT_EQ(scripted.code, 0) << scripted.err;
    EXPECT_EQ(played.out, scripted.out) << (bass ? "bass hits" : "beats");
  }
}

TEST_F(SongCtl, RenderMarksTheBeatsOnTheTimeAxis) {
  const Result r = Run({"render", P("room.V01"), "--program", "5", "--song", P("song.wav"), "--seconds", "3", "--out",
                        P("song.png"), "--cell", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  double tempo = 0;
  const std::string script = ScriptOf(BeatList(false, tempo), 3000);
  ASSERT_EQ(
      Run({"render", P("room.V01"), "--program", "5", "--script", script, "--out", P("script.png"), "--cell", "2"})
          .code,
      0);
  const QImage song(QString::fromStdString(P("song.png"))), plain(QString::fromStdString(P("script.png")));
  // The beat marks must not change the picture's size; only the pixels under beat columns may
  // differ.
  ASSERT_EQ(song.size(), plain.size());
  const auto marks = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == qRgb(220, 0, 0);
    return n;
  };
  // The plain render's axis has no pixel of exactly qRgb(220, 0, 0); that colour belongs only to
  // beat marks.
  EXPECT_EQ(marks(plain), 0);
  // A mark of 6 pixels under each beat's column.
  EXPECT_EQ(marks(song), 6 * std::count(script.begin(), script.end(), 'b'));
}

TEST_F(SongCtl, RefusedSongsAndOptions) {
  dir.Write("words.mp3", "not a song at all\n");
  dir.Write("empty.wav", "");
  const std::string wav = dir.Read("song.wav");
  // A file made of the first third of a valid wav, for the cut-song refusal.
  dir.Write("cut.wav", wav.substr(0, wav.size() / 3));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {{"beats", P("words.mp3")}, 1, kSongNotAudio},
      {{"beats", P("empty.wav")}, 1, kSongEmpty},
      {{"beats", P("cut.wav")}, 1, kSongCut},
      {{"preview", P("room.V01"), "--program", "5", "--song", P("cut.wav")}, 1, kSongCut},
      {{"preview", P("room.V01"), "--program", "5", "--song", P("song.wav"), "--script", "tb"}, 2, "--song"},
      {{"preview", P("room.V01"), "--material", "1:2", "--song", P("song.wav")}, 2, "--song"},
      {{"preview", P("room.V01"), "--program", "5", "--seconds", "3"}, 2, "--seconds goes with --song"},
      {{"preview", P("room.V01"), "--program", "5", "--song", P("song.wav"), "--seconds", "0"}, 2, "--seconds"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Exit code 1 marks a file that cannot be analysed and 2 an option misuse; in either case
    // nothing reaches stdout.
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
}  // namespace v860
