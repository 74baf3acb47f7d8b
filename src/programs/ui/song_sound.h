// The song heard through the sound card (Qt Multimedia). With no sound device, built without
// Qt Multimedia, or when the player gives up, there is nothing to hear and the song runs
// silently on the console's clock with the same beats.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace v860 {

class SongSound {
 public:
  SongSound();
  ~SongSound();
  SongSound(const SongSound&) = delete;
  SongSound& operator=(const SongSound&) = delete;

  static bool DeviceAvailable();
  // Prepares the file for playing; false when it cannot be heard here.
  bool Open(const std::filesystem::path& file);
  void Close();
  bool Active() const { return player_ != nullptr; }
  void Play(std::int64_t positionMs);
  void Pause();

  std::function<void(std::int64_t)> onPosition;  // the player's position while it plays
  std::function<void()> onFailed;                // after the player gave up (closed)

 private:
  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> output_;
};

}  // namespace v860
