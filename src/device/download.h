// Download of the project image into the controller's flash: 90 00 (erase), 91 00 (erase
// done?), 94 (compressed blocks accepted?), the image as "92" or "93" blocks, each
// acknowledged, then 98. A state machine advanced by replies and by the 10 ms tier.
// With verify set, the image is then read back as an upload reads it (B5, B6, B7) and
// compared with what was sent: a line that only echoes acknowledges every step, and only
// the read-back tells that nothing was stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/console.h"
#include "device/link_operation.h"

namespace v860 {

// What the download window shows. Every member may be left empty (command line, tests).
struct DownloadView {
  std::function<void(const std::string&)> stepText;         // Label显示
  std::function<void(const std::string&)> compressionText;  // Label数据压缩
  std::function<void()> clearProgress;                      // Picture进度 cleared
  std::function<void(std::size_t total, std::size_t done)> progressBar;
  std::function<void(bool shown)> buttonShown;  // Command下载
};

class Download : public LinkOperation {
 public:
  enum class Phase {
    kIdle,
    kPreparing,
    kErasing,
    kCheckingErase,
    kAskingCompression,
    kSending,
    kFinishing,
    kVerifyLength,
    kVerifyBlock,
    kVerifyRepeatPause
  };

  static constexpr std::int64_t kPrepareMs = 1000;
  static constexpr std::int64_t kEraseStartMs = 4000;
  static constexpr std::int64_t kEraseDoneMs = 7000;
  static constexpr std::int64_t kCompressionMs = 1000;
  static constexpr std::int64_t kBlockMs = 2000;
  // "98" must leave within this long, or the download failed.
  static constexpr std::int64_t kFinishMs = 500;
  // After "98" left the link must still stand this long before success is reported: a loss
  // already on its way (the peer closed before the end arrived) is a failure.
  static constexpr std::int64_t kSettleMs = 100;
  static constexpr std::size_t kPlainBlock = 200;
  // The read-back: each request answered within this long, a damaged block asked for again
  // after a pause, at most this many times in a row.
  static constexpr std::int64_t kVerifyReplyMs = 5000;
  static constexpr std::int64_t kVerifyRepeatPauseMs = 100;
  static constexpr int kVerifyRepeats = 5;
  static constexpr char kVerifyMismatch[] = "校验不符";

  // Takes the download reply slot and a place on the 10 ms tier.
  explicit Download(Console& console);

  // Check开启数据压缩 and Check下载后重启.
  bool compress = false;
  bool restartAfter = false;
  // Check下载后校验: read the image back after "98" and compare.
  bool verify = false;
  DownloadView view;
  // Builds the project image; nullopt when it cannot be built. Defaults to the image writer.
  std::function<std::optional<Bytes>()> buildImage;
  // Called once when a sequence ends, after the texts and the message box.
  std::function<void(bool ok)> onFinished;

  // Runs the sequence when the download state is 1; false otherwise.
  bool Start();
  void Tick() override;
  void OnReply(const Reply& reply) override;

  Phase phase() const { return phase_; }
  bool Running() const override { return phase_ != Phase::kIdle; }
  bool Compressed() const { return compressed_; }
  std::size_t Total() const { return image_.size(); }
  std::size_t Done() const { return done_; }
  std::size_t BlocksSent() const { return blocks_; }
  std::size_t Saved() const { return saved_; }
  // The last download was read back and matched.
  bool Verified() const { return verified_; }
  const std::string& WaitLabel() const { return waitLabel_; }
  // Why the last download failed: the step and the cause; empty after a success.
  const std::string& FailureReason() const { return failure_; }
  std::string SizeText() const;

 private:
  void BeginWait(const char* label, std::int64_t ms);
  void Acknowledged();
  void TimedOut();
  void SendNextBlock();
  void Succeed();
  void Fail(const std::string& reason);
  void Finish();
  void StartVerify();
  void AskVerify(const char* command);
  void VerifyReply(const Reply& reply);
  void Progress(const std::string& text, std::size_t total, std::size_t done);
  void End(bool ok);
  void Show(const std::function<void(const std::string&)>& target, const std::string& text) {
    if (target) target(text);
  }

  Phase phase_ = Phase::kIdle;
  std::string waitLabel_;
  Bytes image_;
  bool compressed_ = false;
  std::size_t next_ = 0;  // image index of the next block
  std::size_t done_ = 0;
  std::size_t blocks_ = 0;
  std::size_t saved_ = 0;
  std::uint64_t finishTarget_ = 0;
  bool settling_ = false;
  Bytes readBack_;
  std::uint32_t readLength_ = 0;
  int repeats_ = 0;
  bool verified_ = false;
  std::string failure_;
};

// The main window's entry, served by the deferred download command once the console found
// the link connected and no download running: download state requested, before() (menus hidden,
// window shown), the sequence; when it ends, after(ok) and the command is finished, which
// also drops a request made meanwhile.
void InstallDownloadEntry(Console& console, Download& download, std::function<void()> before,
                          std::function<void(bool ok)> after);

}  // namespace v860
