/*
 * Plays a song file through the default audio output in builds with V860_SOUND. In other builds
 * Open returns false and the other calls do nothing. Open closes any earlier player first, and
 * Play and Pause act only while a player is open. While playing, onPosition receives the player's
 * position. If the player reports an error, Close runs on a later turn of the event loop and then
 * onFailed is called.
 */
#include "programs/ui/song_sound.h"

#include <QTimer>
#include <QUrl>

#if V860_SOUND
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#endif

namespace v860 {

SongSound::SongSound() = default;
SongSound::~SongSound() { Close(); }

bool SongSound::DeviceAvailable() {
#if V860_SOUND
  return !QMediaDevices::audioOutputs().isEmpty();
#else
  return false;
#endif
}

bool SongSound::Open(const std::filesystem::path& file) {
  Close();
#if V860_SOUND
  if (!DeviceAvailable()) return false;
  output_ = std::make_unique<QAudioOutput>(QMediaDevices::defaultAudioOutput());
  player_ = std::make_unique<QMediaPlayer>();
  player_->setAudioOutput(output_.get());
  QObject::connect(player_.get(), &QMediaPlayer::positionChanged, player_.get(), [this](qint64 ms) {
    // Positions are reported only in the playing state, so the seek done by Play before play() is
    // not passed on.
    if (onPosition && player_ && player_->playbackState() == QMediaPlayer::PlayingState) onPosition(ms);
  });
  QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(), [this] {
    // Not inside the player's own signal: closing deletes it.
    QTimer::singleShot(0, [this] {
      Close();
      if (onFailed) onFailed();
    });
  });
  const std::u8string path = file.u8string();
  // The path's UTF-8 bytes become a local-file URL for the player.
  player_->setSource(QUrl::fromLocalFile(
      QString::fromUtf8(reinterpret_cast<const char*>(path.data()), static_cast<qsizetype>(path.size()))));
  return true;
#else
  (void)file;
  return false;
#endif
}

void SongSound::Close() {
#if V860_SOUND
  if (player_) player_->stop();
#endif
  player_.reset();
  output_.reset();
}

void SongSound::Play(std::int64_t positionMs) {
#if V860_SOUND
  if (!player_) return;
  player_->setPosition(positionMs);
  player_->play();
#else
  (void)positionMs;
#endif
}

void SongSound::Pause() {
#if V860_SOUND
  if (player_) player_->pause();
#endif
}

}  // namespace v860
