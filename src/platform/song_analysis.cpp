#include "platform/song_analysis.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "app/atomic_file.h"
#include "platform/folders.h"

#if V860_AUBIO
#include <aubio/aubio.h>
#endif

namespace v860 {

namespace {

constexpr std::int64_t kMaxSongMs = 60LL * 60 * 1000;
constexpr std::uintmax_t kMaxCacheBytes = 4u << 20;
// Bumped when the analysis changes, so that older cached results are not used.
constexpr char kCacheVersion[] = "v860-song 1";

std::string SizeAndTime(const std::filesystem::path& file, std::error_code& ec) {
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return {};
  const auto time = std::filesystem::last_write_time(file, ec);
  if (ec) return {};
  return std::to_string(size) + " " + std::to_string(time.time_since_epoch().count());
}

// Refusals that need no decoder: a missing, empty or special file.
std::optional<std::string> RefusedBeforeReading(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) return kSongMissing;
  if (!std::filesystem::is_regular_file(status)) return kSongNotAudio;
  if (std::filesystem::file_size(file, ec) == 0 || ec) return kSongEmpty;
  return std::nullopt;
}

// A WAV file whose data chunk promises more bytes than the file holds: the decoder would
// play what is there without a word.
bool WavCut(const std::filesystem::path& file) {
  std::string head;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || !ReadFilePrefix(file, head, 1 << 16) || head.size() < 12 || head.compare(0, 4, "RIFF") != 0 ||
      head.compare(8, 4, "WAVE") != 0)
    return false;
  const auto le32 = [&head](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(head[at + static_cast<std::size_t>(i)]);
    return v;
  };
  for (std::size_t at = 12; at + 8 <= head.size();) {
    const std::uint64_t length = le32(at + 4);
    if (head.compare(at, 4, "data") == 0) return at + 8 + length > size;
    at += 8 + length + (length & 1);
  }
  return false;
}

#if V860_AUBIO

// Read at 22.05 kHz: beats and the bass band need no more, and it halves the work.
constexpr uint_t kRate = 22050, kWindow = 512, kHop = 256;
// Beats move onto a bass onset this close to them: the tracker is only as exact as its hop.
constexpr double kSnapMs = 70;
constexpr double kBassCutHz = 150;

struct AubioDeleter {
  void operator()(aubio_source_t* p) const { del_aubio_source(p); }
  void operator()(aubio_tempo_t* p) const { del_aubio_tempo(p); }
  void operator()(aubio_onset_t* p) const { del_aubio_onset(p); }
  void operator()(aubio_filter_t* p) const { del_aubio_filter(p); }
  void operator()(fvec_t* p) const { del_fvec(p); }
};
template <typename T>
using AubioPtr = std::unique_ptr<T, AubioDeleter>;

// aubio writes its complaints to stderr; the caller gets ours instead.
void Quiet(int, const char*, void*) {}

// A second-order low-pass (RBJ cookbook, Q = 0.707) for the bass band.
AubioPtr<aubio_filter_t> LowPass(double cutHz, double rate) {
  const double w = 2 * M_PI * cutHz / rate, alpha = std::sin(w) / (2 * M_SQRT1_2), c = std::cos(w);
  const double a0 = 1 + alpha;
  const double b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, b2 = (1 - c) / 2 / a0;
  const double a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  return AubioPtr<aubio_filter_t>(new_aubio_filter_biquad(b0, b1, b2, a1, a2));
}

// Each beat on the bass onset nearest to it within kSnapMs, if there is one.
std::vector<std::int64_t> Snapped(const std::vector<double>& beats, const std::vector<double>& onsets) {
  std::vector<std::int64_t> out;
  for (const double b : beats) {
    double best = b;
    auto it = std::lower_bound(onsets.begin(), onsets.end(), b - kSnapMs);
    double distance = kSnapMs;
    for (; it != onsets.end() && *it <= b + kSnapMs; ++it)
      if (std::abs(*it - b) <= distance) {
        distance = std::abs(*it - b);
        best = *it;
      }
    const auto ms = static_cast<std::int64_t>(std::llround(best));
    if (ms >= 0 && (out.empty() || ms > out.back())) out.push_back(ms);
  }
  return out;
}

#endif

}  // namespace

bool SongAnalysisAvailable() { return V860_AUBIO != 0; }

SongAnalysis AnalyseSong(const std::filesystem::path& file, SongMode mode, const SongProgress& progress,
                         const std::atomic<bool>* cancel) {
  if (const auto refused = RefusedBeforeReading(file)) return {std::nullopt, *refused};
#if !V860_AUBIO
  (void)mode, (void)progress, (void)cancel;
  return {std::nullopt, kSongUnavailable};
#else
  static const bool quiet = [] {
    for (int level : {AUBIO_LOG_ERR, AUBIO_LOG_WRN, AUBIO_LOG_MSG, AUBIO_LOG_INF, AUBIO_LOG_DBG})
      aubio_log_set_level_function(level, Quiet, nullptr);
    // The decoder aubio reads through (libavformat) logs to stderr as well; it is loaded with
    // aubio, so it is quieted where it is found rather than linked for this alone.
    using SetLevel = void (*)(int);
    if (auto* setLevel = reinterpret_cast<SetLevel>(dlsym(RTLD_DEFAULT, "av_log_set_level"))) setLevel(-8);
    return true;
  }();
  (void)quiet;
  if (WavCut(file)) return {std::nullopt, kSongCut};
  AubioPtr<aubio_source_t> source(new_aubio_source(file.string().c_str(), kRate, kHop));
  if (!source) return {std::nullopt, kSongNotAudio};
  const uint_t rate = aubio_source_get_samplerate(source.get());
  const uint_t expected = aubio_source_get_duration(source.get());  // frames, from the header
  if (rate == 0) return {std::nullopt, kSongNotAudio};
  if (static_cast<double>(expected) / rate * 1000 > kMaxSongMs) return {std::nullopt, kSongTooLong};

  AubioPtr<aubio_tempo_t> tempo(new_aubio_tempo("default", kWindow, kHop, rate));
  AubioPtr<aubio_onset_t> bass(new_aubio_onset("energy", kWindow, kHop, rate));
  AubioPtr<aubio_filter_t> lowPass = LowPass(kBassCutHz, rate);
  AubioPtr<fvec_t> in(new_fvec(kHop)), low(new_fvec(kHop)), out(new_fvec(1));
  if (!tempo || !bass || !lowPass || !in || !low || !out) return {std::nullopt, kSongNotAudio};
  aubio_onset_set_threshold(bass.get(), 0.3f);
  aubio_onset_set_minioi_ms(bass.get(), 100);

  std::vector<double> beats, onsets;
  std::uint64_t frames = 0;
  int told = -1;
  for (uint_t read = kHop; read == kHop;) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return {std::nullopt, kSongCancelled};
    aubio_source_do(source.get(), in.get(), &read);
    frames += read;
    if (static_cast<double>(frames) / rate * 1000 > kMaxSongMs) return {std::nullopt, kSongTooLong};
    aubio_tempo_do(tempo.get(), in.get(), out.get());
    if (out->data[0] != 0) beats.push_back(aubio_tempo_get_last_ms(tempo.get()));
    aubio_filter_do_outplace(lowPass.get(), in.get(), low.get());
    aubio_onset_do(bass.get(), low.get(), out.get());
    if (out->data[0] != 0) onsets.push_back(aubio_onset_get_last_ms(bass.get()));
    if (progress && expected > 0) {
      const int percent = static_cast<int>(std::min<std::uint64_t>(frames * 100 / expected, 100));
      if (percent != told) progress(told = percent);
    }
  }
  // The header promised more than could be decoded.
  if (expected > 0 && frames + rate / 10 < expected) return {std::nullopt, kSongCut};
  if (frames == 0) return {std::nullopt, kSongNotAudio};

  SongBeats result;
  result.lengthMs = static_cast<std::int64_t>(frames * 1000 / rate);
  result.bassHits = mode == SongMode::kBassHits;
  std::sort(onsets.begin(), onsets.end());
  const std::vector<std::int64_t> placed = Snapped(beats, onsets);
  if (result.bassHits) {
    for (const double o : onsets) {
      const auto ms = static_cast<std::int64_t>(std::llround(o));
      if (ms >= 0 && (result.beats.empty() || ms > result.beats.back())) result.beats.push_back(ms);
    }
  } else {
    result.beats = placed;
  }
  if (result.beats.size() > kMaxSongBeats) result.beats.resize(kMaxSongBeats);
  // To a thousandth, as the cache keeps it.
  result.tempo = std::round(TempoOf(placed) * 1000) / 1000;
  if (result.beats.empty()) return {std::nullopt, kSongNoBeats};
  if (progress && told != 100) progress(100);
  return {std::move(result), {}};
#endif
}

std::filesystem::path SongCacheFolder() { return UserCacheFolder(); }

SongAnalysis AnalyseSongCached(const std::filesystem::path& file, SongMode mode, const SongProgress& progress,
                               const std::atomic<bool>* cancel, const std::filesystem::path& cacheFolder) {
  if (const auto refused = RefusedBeforeReading(file)) return {std::nullopt, *refused};
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  const std::string stamp = SizeAndTime(file, ec);
  const std::filesystem::path folder = (cacheFolder.empty() ? SongCacheFolder() : cacheFolder) / "songs";
  if (ec || folder == "songs") return AnalyseSong(file, mode, progress, cancel);
  const std::string key = std::string(kCacheVersion) + " " + (mode == SongMode::kBassHits ? "bass " : "beats ") +
                          stamp + " " + absolute.string();
  // One entry per file and mode, named by a hash of its key's path part.
  std::uint64_t hash = 1469598103934665603ULL;
  for (const char c : absolute.string() + (mode == SongMode::kBassHits ? "|bass" : "|beats"))
    hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ULL;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.txt", static_cast<unsigned long long>(hash));
  const std::filesystem::path entry = folder / name;
  // A key with a line break in the file name cannot be stored; such a file is analysed each time.
  if (key.find('\n') == std::string::npos) {
    std::string text;
    if (ReadWholeFile(entry, text, kMaxCacheBytes))
      if (auto cached = ParseSongCache(text, key)) {
        if (progress) progress(100);
        return {std::move(cached), {}};
      }
  }
  SongAnalysis result = AnalyseSong(file, mode, progress, cancel);
  if (result.beats && key.find('\n') == std::string::npos) {
    std::filesystem::create_directories(folder, ec);
    if (!ec) WriteFileAtomically(entry, SongCacheText(key, *result.beats), nullptr);
  }
  return result;
}

}  // namespace v860
