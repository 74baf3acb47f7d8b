// beats: the beats of a song as the program demo plays them.
#include <iomanip>
#include <ostream>

#include "ctl.h"
#include "platform/song_analysis.h"
#include "preview_frames.h"

namespace v860::ctl {

// On failure the analysis error and the file name go to err, and nullopt is returned.
std::optional<SongBeats> SongOf(Context& ctx, const std::string& file, bool bassHits) {
  // The argument's bytes are taken as UTF-8 for the path.
  const std::filesystem::path path(std::u8string(file.begin(), file.end()));
  const SongAnalysis a = AnalyseSongCached(path, bassHits ? SongMode::kBassHits : SongMode::kBeats, nullptr, nullptr);
  if (!a.beats) {
    ctx.err << a.error << "：" << file << "\n";
    return std::nullopt;
  }
  return a.beats;
}

int Beats(Context& ctx) {
  // Missing song analysis is a usage error (kUsage), while a refused file gives kRefused.
  if (!SongAnalysisAvailable()) {
    ctx.err << "v860ctl: " << kSongUnavailable << "\n";
    return kUsage;
  }
  const auto song = SongOf(ctx, ctx.args[0], ctx.flags.count("--bass") > 0);
  if (!song) return kRefused;
  // Prints the tempo with one decimal, then each beat time on its own line.
  ctx.out << std::fixed << std::setprecision(1) << song->tempo << '\n';
  for (const std::int64_t b : song->beats) ctx.out << b << '\n';
  ctx.out.flush();
  return ctx.out ? kSuccess : kRefused;
}

}  // namespace v860::ctl
