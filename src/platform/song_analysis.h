// The beats of an audio file (WAV, FLAC, OGG, MP3), found by libaubio: its tempo tracker for
// the beats, the onsets below about 150 Hz for the bass hits. The rest of the program sees
// only the beat list.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "programs/song_beats.h"

namespace v860 {

enum class SongMode { kBeats, kBassHits };

inline constexpr char kSongUnavailable[] = "这个版本没有歌曲分析（编译时没有 libaubio）";
inline constexpr char kSongMissing[] = "找不到歌曲文件";
inline constexpr char kSongEmpty[] = "歌曲文件是空的";
inline constexpr char kSongNotAudio[] = "不是能读的音频文件（WAV、FLAC、OGG、MP3）";
inline constexpr char kSongCut[] = "歌曲文件不完整：后面的部分缺了或坏了";
inline constexpr char kSongTooLong[] = "歌曲太长（最多60分钟）";
inline constexpr char kSongNoBeats[] = "歌曲里找不到节拍";
inline constexpr char kSongCancelled[] = "已取消";

struct SongAnalysis {
  std::optional<SongBeats> beats;
  std::string error;  // why there are none
};

// Percent done 0..100, called from the analysing thread.
using SongProgress = std::function<void(int)>;

bool SongAnalysisAvailable();

// Reads and analyses the file on the calling thread; `cancel` (may be null) stops it.
SongAnalysis AnalyseSong(const std::filesystem::path& file, SongMode mode, const SongProgress& progress,
                         const std::atomic<bool>* cancel);

// The same, answered from the cache when the file's size and time are those it was analysed
// with; a new result is cached. `cacheFolder` empty: SongCacheFolder().
SongAnalysis AnalyseSongCached(const std::filesystem::path& file, SongMode mode, const SongProgress& progress,
                               const std::atomic<bool>* cancel, const std::filesystem::path& cacheFolder = {});

// $XDG_CACHE_HOME/v860-console, else ~/.cache/v860-console.
std::filesystem::path SongCacheFolder();

}  // namespace v860
