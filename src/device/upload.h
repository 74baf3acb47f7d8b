// Upload of the project image from the controller: B5 (length), then B6 per 255-byte
// block, B7 to ask for a damaged block again. The image is collected apart from the
// project; the project is replaced only when the whole image has arrived.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/console.h"
#include "device/link_operation.h"

namespace v860 {

// What the upgrade window's info box shows of an upload.
struct UploadView {
  std::function<void(const std::string&)> infoLine;    // text and a line break
  std::function<void(const std::string&)> infoAppend;  // "-" per block, "|" per bad block
};

class Upload : public LinkOperation {
 public:
  enum class Phase { kIdle, kPreparing, kAwaitingLength, kReceiving, kRepeatPause };

  static constexpr std::int64_t kPrepareMs = 300;
  static constexpr std::int64_t kRepeatPauseMs = 100;
  // Without any reply for this long the upload gives up and says so.
  static constexpr std::int64_t kNoReplyMs = 5000;
  static constexpr char kStatusRunning[] = "上传中";
  // Silence starts the upload again from B5 this many times before it fails; the image is
  // collected apart from the project, so a fresh start loses nothing.
  static constexpr int kSilenceRestarts = 2;

  // Takes the upload reply slot and a place on the 10 ms tier.
  explicit Upload(Console& console);

  UploadView view;
  // Replaces the project with the image (reset for load, then the reader, in the layout the
  // image is in). False when the reader refused it. Defaults to the project reader.
  std::function<bool(const Bytes& image)> loadImage;
  // Sets the automatic backup counter back to 0 (the backup must not run meanwhile).
  std::function<void()> resetBackupCounter;
  // Called once when an upload ends: ok (the image was read into the project), and the file
  // written (empty when none; a refused image is kept too).
  std::function<void(bool ok, const std::filesystem::path& file)> onFinished;

  // Command上传参数 after the window emptied its info box: passwords, then the upload.
  void Start();
  // Showing another window empties the status text: no further block is asked for.
  void StopAsking();
  void Tick() override;
  void OnReply(const Reply& reply) override;

  Phase phase() const { return phase_; }
  bool Running() const override { return phase_ != Phase::kIdle; }
  const std::string& Status() const { return status_; }
  std::uint32_t TotalLength() const { return total_; }
  std::size_t Received() const { return image_.size(); }
  // Every byte received so far (whole blocks, so possibly more than the length).
  const Bytes& Image() const { return image_; }
  std::size_t Repeats() const { return repeats_; }
  int Restarts() const { return restarts_; }
  // "上传文件 2017-03-09 1405.V01" in the program's folder, for the time given.
  static std::filesystem::path FileName(const std::filesystem::path& folder, const LocalTime& time);

 private:
  void AskDevice(const char* command);
  void BlockArrived(const Reply& reply);
  void Complete();
  void Restart();
  void Stop(const std::string& why, bool ok);
  void Line(const std::string& text) {
    if (view.infoLine) view.infoLine(text);
  }

  Phase phase_ = Phase::kIdle;
  std::string status_;
  std::uint32_t total_ = 0;
  Bytes image_;
  int shownPercent_ = 0;  // the last share shown beside the dashes
  std::size_t repeats_ = 0;
  int restarts_ = 0;
};

}  // namespace v860
