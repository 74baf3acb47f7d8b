/*
 * Tests song analysis on WAV and FLAC files that the tests write themselves from synthetic songs
 * with known kick times, in beat mode and bass-hit mode. Found beats are compared with the true
 * kick times, and the progress callback is also checked. The tests check that broken or missing
 * files are refused with a fixed error each and are never cached. They also check that cached
 * results are keyed per file and mode, and that the cache text round-trips only under its own key.
 * The file tests are skipped when the build has no analysis.
 */
#include "platform/song_analysis.h"

#include <gtest/gtest.h>

#include "song/test_audio.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

// Every true beat from the fourth on has a found beat within 30 ms; none is missing.
void ExpectBeats(const SongBeats& found, const test::TestSong& song, double bpm, const std::string& what) {
  EXPECT_NEAR(found.tempo, bpm, 1.0) << what;
  for (std::size_t i = 3; i < song.beatsMs.size(); ++i) {
    const double truth = song.beatsMs[i];
    // True beats within 100 ms of the found length are not checked, and since beatsMs is ascending
    // every later beat is skipped too.
    if (truth > static_cast<double>(found.lengthMs) - 100) break;
    double nearest = 1e9;
    // A linear scan over all found beats gives the distance to the nearest one.
    for (const std::int64_t b : found.beats) nearest = std::min(nearest, std::abs(static_cast<double>(b) - truth));
    EXPECT_LE(nearest, 30.0) << what << ": beat " << i << " at " << truth << " ms";
  }
}

class SongFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // When analysis is not built in, each file test is skipped instead of failing.
    if (!SongAnalysisAvailable()) GTEST_SKIP() << "built without aubio";
  }
  test::TempFolder dir;
};

TEST_F(SongFiles, BeatsOfWavAndFlacAt120And128) {
  for (const double bpm : {120.0, 128.0}) {
    const test::TestSong song = test::MakeBeatSong(bpm, 30);
    const std::string name = std::to_string(static_cast<int>(bpm));
    test::WriteBytes(dir / (name + ".wav"), test::WavBytes(song.samples));
    test::WriteBytes(dir / (name + ".flac"), test::FlacBytes(song.samples));
    for (const std::string ext : {".wav", ".flac"}) {
      std::vector<int> progress;
      const SongAnalysis a = AnalyseSong(
          dir / (name + ext), SongMode::kBeats, [&](int p) { progress.push_back(p); }, nullptr);
      ASSERT_TRUE(a.beats) << name << ext << ": " << a.error;
      // The 30-second song must come back as 30000 ms, give or take 20 ms.
      EXPECT_NEAR(static_cast<double>(a.beats->lengthMs), 30000, 20);
      EXPECT_FALSE(a.beats->bassHits);
      ExpectBeats(*a.beats, song, bpm, name + ext);
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.back(), 100);
      // Progress may repeat a value but must never go back, and it must end at 100.
      EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
  }
}

TEST_F(SongFiles, BassHitsAreTheKicks) {
  const test::TestSong song = test::MakeBeatSong(128, 30);
  test::WriteBytes(dir / "s.wav", test::WavBytes(song.samples));
  const SongAnalysis a = AnalyseSong(dir / "s.wav", SongMode::kBassHits, nullptr, nullptr);
  ASSERT_TRUE(a.beats) << a.error;
  EXPECT_TRUE(a.beats->bassHits);
  ExpectBeats(*a.beats, song, 128, "bass");
  // Only the kicks: the snare, the hats and the chord lie above the bass band.
  EXPECT_LE(a.beats->beats.size(), song.beatsMs.size() + 1);
}

TEST_F(SongFiles, FilesThatAreNoSongAreRefusedClearly) {
  const test::TestSong song = test::MakeBeatSong(120, 10);
  const std::string wav = test::WavBytes(song.samples), flac = test::FlacBytes(song.samples);
  dir.Write("text.wav", "这不是歌曲。\nJust some words in a file\n");
  dir.Write("empty.mp3", "");
  dir.Write("cut.wav", wav.substr(0, wav.size() / 2));
  dir.Write("cut.flac", flac.substr(0, flac.size() / 2));
  struct Case {
    const char* file;
    const char* error;
  };
  // Each kind of bad file maps to its own error constant, and a missing file counts as a case too.
  for (const Case c : {Case{"text.wav", kSongNotAudio}, Case{"empty.mp3", kSongEmpty}, Case{"cut.wav", kSongCut},
                       Case{"cut.flac", kSongCut}, Case{"missing.ogg", kSongMissing}}) {
    // The cached entry point is used so the test can check afterwards that no refusal left a cache
    // folder behind.
    const SongAnalysis a = AnalyseSongCached(dir / c.file, SongMode::kBeats, nullptr, nullptr, dir / "cache");
    EXPECT_FALSE(a.beats) << c.file;
    EXPECT_EQ(a.error, c.error) << c.file;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "cache" / "songs")) << "a refusal is not cached";
}

TEST_F(SongFiles, CachedPerFileSizeAndTime) {
  const test::TestSong song = test::MakeBeatSong(120, 8);
  test::WriteBytes(dir / "s.wav", test::WavBytes(song.samples));
  const SongAnalysis first = AnalyseSongCached(dir / "s.wav", SongMode::kBeats, nullptr, nullptr, dir / "cache");
  ASSERT_TRUE(first.beats) << first.error;
  // The cache answers even a cancelled analysis: nothing is read again.
  const std::atomic<bool> cancelled{true};
  const SongAnalysis again = AnalyseSongCached(dir / "s.wav", SongMode::kBeats, nullptr, &cancelled, dir / "cache");
  ASSERT_TRUE(again.beats) << again.error;
  EXPECT_EQ(*again.beats, *first.beats);
  // Bass hits are an entry of their own; a changed file is analysed anew.
  EXPECT_EQ(AnalyseSongCached(dir / "s.wav", SongMode::kBassHits, nullptr, &cancelled, dir / "cache").error,
            kSongCancelled);
  // The new contents plus two extra bytes change the file's size, so the cache key no longer
  // matches. The set flag then makes the fresh analysis report cancelled.
  test::WriteBytes(dir / "s.wav", test::WavBytes(test::MakeBeatSong(128, 8).samples) + "xx");
  EXPECT_EQ(AnalyseSongCached(dir / "s.wav", SongMode::kBeats, nullptr, &cancelled, dir / "cache").error,
            kSongCancelled);
}

TEST(SongCache, ReadBackOnlyUnderItsKey) {
  // The fields are tempo, beat times, the bass-hit flag and the length in ms, and the text is
  // built under the key "k 1 2".
  const SongBeats beats{128.5, {10, 480, 950}, true, 30000};
  const std::string text = SongCacheText("k 1 2", beats);
  EXPECT_EQ(ParseSongCache(text, "k 1 2"), beats);
  // The same text is refused under a key that differs only in its last field.
  EXPECT_FALSE(ParseSongCache(text, "k 1 3"));
  // The only fault in this text is a beat at 5 after a beat at 10, so descending beats are
  // refused.
  EXPECT_FALSE(ParseSongCache("k 1 2\n128500 30000 1\n10\n5\n", "k 1 2")) << "beats out of order";
  EXPECT_FALSE(ParseSongCache("k 1 2\n128500 30000 1\n10\nx\n", "k 1 2"));
}

}  // namespace
}  // namespace v860
