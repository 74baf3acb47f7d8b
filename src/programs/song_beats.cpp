/*
 * Stores and parses cached beat analyses, and works out a tempo from beat gaps. It formats tempos
 * and times, and lays a song's beats out against the demo's 110 ms ticks. SongClock is a position
 * anchored at one console-clock time. Play, Pause, Seek and Follow each move that anchor.
 * TakeBeats advances a cursor (next_) over the ascending beat list and stops the clock at the
 * song's length, and NextBeatAt and EndAt turn what remains into clock times for a scheduler.
 */
#include "programs/song_beats.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace v860 {

namespace {
// A player that reports a position this far ahead of ours skipped: its beats are not caught up.
constexpr std::int64_t kFollowSkipMs = 1000;
}  // namespace

std::string SongCacheText(const std::string& key, const SongBeats& beats) {
  std::string text = key + "\n";
  // The tempo is stored as whole thousandths, e.g. 128.5 BPM is written as 128500.
  text += std::to_string(std::llround(beats.tempo * 1000)) + " " + std::to_string(beats.lengthMs) + " " +
          (beats.bassHits ? "1" : "0") + "\n";
  for (const std::int64_t b : beats.beats) text += std::to_string(b) + "\n";
  return text;
}

std::optional<SongBeats> ParseSongCache(std::string_view text, const std::string& key) {
  // The key cannot contain a newline, because the first line must end right after it.
  if (key.find('\n') != std::string::npos || text.substr(0, key.size() + 1) != key + "\n") return std::nullopt;
  std::istringstream in{std::string(text.substr(key.size() + 1))};
  SongBeats beats;
  long long tempo = 0;
  int bass = 0;
  if (!(in >> tempo >> beats.lengthMs >> bass) || tempo < 0 || beats.lengthMs < 0 || (bass != 0 && bass != 1))
    return std::nullopt;
  beats.tempo = static_cast<double>(tempo) / 1000;
  beats.bassHits = bass == 1;
  for (std::int64_t b = 0; in >> b;) {
    // Equal neighbours are accepted and descending ones are refused. More than kMaxSongBeats
    // refuses the whole entry.
    if (beats.beats.size() >= kMaxSongBeats || b < 0 || (!beats.beats.empty() && b < beats.beats.back()))
      return std::nullopt;
    beats.beats.push_back(b);
  }
  // The beat loop also stops at the first token that is not a number, and then the stream is not
  // at its end, so trailing garbage refuses the entry.
  if (!in.eof()) return std::nullopt;
  return beats;
}

double TempoOf(const std::vector<std::int64_t>& beats) {
  if (beats.size() < 2) return 0;
  std::vector<std::int64_t> gaps;
  for (std::size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
  std::vector<std::int64_t> sorted = gaps;
  // For an even count this takes the upper of the two middle gaps.
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double median = static_cast<double>(sorted[sorted.size() / 2]);
  if (median <= 0) return 0;
  // Whole gaps over the beats they span: a missed beat counts as two, and the rounding of each
  // beat to a millisecond (or to the analysis' hop) evens out over the song.
  double span = 0, count = 0;
  for (const std::int64_t g : gaps) {
    // Example: beats 0, 500, 1000, 2000 give gaps 500, 500, 1000 and a median of 500. So k is 1,
    // 1, 2, the span is 2000 and the count is 4, which gives 60000 × 4 / 2000 = 120 BPM.
    const double k = std::round(static_cast<double>(g) / median);
    // A gap of zero (k of 0), a gap longer than four beats, or one more than 15% off a whole
    // multiple of the median adds nothing.
    if (k < 1 || k > 4 || std::abs(static_cast<double>(g) - k * median) > 0.15 * median) continue;
    span += static_cast<double>(g);
    count += k;
  }
  return span > 0 ? 60000.0 * count / span : 0;
}

std::string TempoText(double bpm) {
  return std::to_string(static_cast<long long>(std::llround(std::max(bpm, 0.0)))) + " BPM";
}

std::string SongTimeText(std::int64_t ms) {
  // Negative positions read as 0:00, e.g. 65000 ms gives "1:05".
  const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
  const std::int64_t s = seconds % 60;
  return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

std::vector<SongLetter> SongLetters(const std::vector<std::int64_t>& beats, std::int64_t untilMs) {
  std::vector<SongLetter> letters;
  std::int64_t tick = 0;
  // Beats before 0 are skipped.
  auto beat = std::lower_bound(beats.begin(), beats.end(), std::int64_t{0});
  while (tick < untilMs || (beat != beats.end() && *beat < untilMs)) {
    // Example: beats 100 and 110 up to 250 give t0, b100, t110, b110, t220. On the tie at 110 the
    // tick goes first because tick <= *beat.
    if (beat == beats.end() || *beat >= untilMs || tick <= *beat) {
      letters.push_back({'t', tick});
      tick += kDemoTickMs;
    } else {
      letters.push_back({'b', *beat++});
    }
  }
  return letters;
}

std::string SongScript(const std::vector<std::int64_t>& beats, std::int64_t untilMs) {
  std::string script;
  for (const SongLetter& l : SongLetters(beats, untilMs)) script += l.letter;
  return script;
}

void SongClock::Load(SongBeats beats) {
  beats_ = std::move(beats);
  loaded_ = true;
  playing_ = false;
  anchorPosition_ = anchorClock_ = 0;
  next_ = 0;
}

void SongClock::Unload() {
  Load({});
  loaded_ = false;
}

void SongClock::Play(std::int64_t nowMs) {
  if (!loaded_ || playing_) return;
  // Played to the end: again from the start.
  if (anchorPosition_ >= beats_.lengthMs) Seek(0, nowMs);
  anchorClock_ = nowMs;
  playing_ = true;
}

void SongClock::Pause(std::int64_t nowMs) {
  if (!playing_) return;
  anchorPosition_ = Position(nowMs);
  anchorClock_ = nowMs;
  playing_ = false;
}

void SongClock::Seek(std::int64_t positionMs, std::int64_t nowMs) {
  anchorPosition_ = std::clamp<std::int64_t>(positionMs, 0, beats_.lengthMs);
  anchorClock_ = nowMs;
  // A beat exactly at the new position is still to be played.
  next_ = static_cast<std::size_t>(std::lower_bound(beats_.beats.begin(), beats_.beats.end(), anchorPosition_) -
                                   beats_.beats.begin());
}

void SongClock::Follow(std::int64_t positionMs, std::int64_t nowMs) {
  if (!loaded_) return;
  // A jump of more than a second ahead is a seek, and the beats in between are dropped. Smaller
  // forward moves keep next_, so TakeBeats catches their beats up. Moves backward also keep next_,
  // so passed beats are not replayed.
  if (positionMs > Position(nowMs) + kFollowSkipMs) {
    Seek(positionMs, nowMs);
    return;
  }
  anchorPosition_ = std::clamp<std::int64_t>(positionMs, 0, beats_.lengthMs);
  anchorClock_ = nowMs;
}

std::int64_t SongClock::Position(std::int64_t nowMs) const {
  // A nowMs earlier than the anchor adds no time rather than moving the position backward.
  const std::int64_t p = anchorPosition_ + (playing_ ? std::max<std::int64_t>(nowMs - anchorClock_, 0) : 0);
  return std::min(p, beats_.lengthMs);
}

int SongClock::TakeBeats(std::int64_t nowMs) {
  if (!playing_) return 0;
  const std::int64_t position = Position(nowMs);
  int taken = 0;
  // Beats at or after the length are never counted.
  while (next_ < beats_.beats.size() && beats_.beats[next_] <= position && beats_.beats[next_] < beats_.lengthMs) {
    ++next_;
    ++taken;
  }
  // The anchor is parked at the length, so Position stays there and the next Play starts over.
  if (position >= beats_.lengthMs) {
    anchorPosition_ = beats_.lengthMs;
    anchorClock_ = nowMs;
    playing_ = false;
  }
  return taken;
}

std::optional<std::int64_t> SongClock::NextBeatAt(std::int64_t nowMs) const {
  if (!playing_ || next_ >= beats_.beats.size() || beats_.beats[next_] >= beats_.lengthMs) return std::nullopt;
  // An overdue beat is due now, not in the past.
  return nowMs + std::max<std::int64_t>(beats_.beats[next_] - Position(nowMs), 0);
}

std::optional<std::int64_t> SongClock::EndAt() const {
  if (!playing_) return std::nullopt;
  // The position advances one millisecond per clock millisecond, so the remaining length is added
  // straight to the anchor time.
  return anchorClock_ + (beats_.lengthMs - anchorPosition_);
}

}  // namespace v860
