// A song's beats for the program demo: the beat list found in a piece of music, the letters
// of ticks and beats it plays, and the song's clock while it plays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace v860 {

inline constexpr std::int64_t kDemoTickMs = 110;  // the program demo's tick tier
inline constexpr std::size_t kMaxSongBeats = 100000;

// What the analysis of one audio file gives: the tempo and the times of its beats (or of its
// bass hits, the onsets below about 150 Hz), in milliseconds from the start of the song.
struct SongBeats {
  double tempo = 0;                 // beats per minute
  std::vector<std::int64_t> beats;  // ascending
  bool bassHits = false;
  std::int64_t lengthMs = 0;  // how long the song plays
  bool operator==(const SongBeats&) const = default;
};

// A cache entry of one analysed file: its key (the file, its size and time, the mode) on
// the first line, then the tempo, the length and the beats. Read back only under the same key.
std::string SongCacheText(const std::string& key, const SongBeats& beats);
std::optional<SongBeats> ParseSongCache(std::string_view text, const std::string& key);
// The tempo of a beat list: the beats per minute its regular gaps give (a gap of two beats
// counts twice, odd gaps not at all); 0 with fewer than two beats.
double TempoOf(const std::vector<std::int64_t>& beats);

// "128 BPM": the tempo rounded to a whole number.
std::string TempoText(double bpm);
// "1:05" (minutes and seconds) of a position.
std::string SongTimeText(std::int64_t ms);

// One letter of the demo against a song: t a tick, b a beat, at `ms` of the song.
struct SongLetter {
  char letter;
  std::int64_t ms;
  bool operator==(const SongLetter&) const = default;
};

// The demo over the first `untilMs` of a song: a tick at 0, 110, 220, ... and a beat at each
// beat time, in time order; a tick and a beat at the same time play the tick first. Nothing
// at `untilMs` or after.
std::vector<SongLetter> SongLetters(const std::vector<std::int64_t>& beats, std::int64_t untilMs);
// The same as the letters of a script.
std::string SongScript(const std::vector<std::int64_t>& beats, std::int64_t untilMs);

// The song's position. It runs on the console's clock from where it was started; an audible
// player corrects it with the positions it reports (Follow). Paused it holds; at the song's
// length it stops.
class SongClock {
 public:
  // A new song, stopped at its start.
  void Load(SongBeats beats);
  void Unload();
  bool Loaded() const { return loaded_; }
  const SongBeats& Beats() const { return beats_; }

  void Play(std::int64_t nowMs);
  void Pause(std::int64_t nowMs);
  bool Playing() const { return playing_; }
  // Moves to a position; beats before it are not played.
  void Seek(std::int64_t positionMs, std::int64_t nowMs);
  // The player's own position at `nowMs`: the clock follows it from there. A position a
  // little behind the one already passed does not play passed beats again.
  void Follow(std::int64_t positionMs, std::int64_t nowMs);

  std::int64_t Position(std::int64_t nowMs) const;
  bool Ended(std::int64_t nowMs) const { return loaded_ && Position(nowMs) >= beats_.lengthMs; }

  // How many beats the position has reached since the last call (0 while paused). At the
  // song's length the clock stops by itself.
  int TakeBeats(std::int64_t nowMs);
  // The clock time at which the next beat falls, nothing while paused or after the last.
  std::optional<std::int64_t> NextBeatAt(std::int64_t nowMs) const;
  // The clock time at which the song ends, nothing while paused.
  std::optional<std::int64_t> EndAt() const;

 private:
  SongBeats beats_;
  bool loaded_ = false;
  bool playing_ = false;
  std::int64_t anchorPosition_ = 0;  // the position at anchorClock_
  std::int64_t anchorClock_ = 0;
  std::size_t next_ = 0;  // the first beat not played yet
};

}  // namespace v860
