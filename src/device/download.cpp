/*
 * Runs the flash download as a phase machine. Start checks the requested state, builds the image
 * and pauses. Tick handles pauses, timeouts and link loss, and OnReply advances on
 * acknowledgements through erase, optional compression, the blocks and the final 98. Each queued
 * command is paired with wait_, which accepts a reply only once that command has left the link.
 * With verify set, the image is read back and compared; Fail or End then returns the phase and the
 * console state to idle and calls onFinished.
 */
#include "device/download.h"

#include <algorithm>

#include "device/compression.h"
#include "device/firmware.h"
#include "device/transfer_text.h"
#include "project/image_writer.h"
#include "project/project_files.h"

namespace v860 {

Download::Download(Console& console) : LinkOperation(console, ReplySlot::kDownload) {
  // The image carries the stamp taken from the console when it is built; a writer error becomes
  // nullopt, which Start reports as a failure.
  buildImage = [this]() -> std::optional<Bytes> {
    WriteResult result = WriteImage(console_.project, StampFor(console_));
    if (!result.ok()) return std::nullopt;
    return std::move(result.image);
  };
}

std::string Download::SizeText() const { return "文件大小=" + KiloText(image_.size()) + "K"; }

bool Download::Start() {
  if (console_.downloadState != DownloadState::kRequested || Running()) return false;
  console_.downloadState = DownloadState::kRunning;
  if (view.buttonShown) view.buttonShown(false);
  Show(view.compressionText, "");
  compressed_ = false;
  next_ = done_ = blocks_ = saved_ = 0;
  failure_.clear();
  verified_ = false;
  WatchLink();
  // The image is built before anything is sent: an image that cannot be built must not
  // cost the controller its flash contents.
  std::optional<Bytes> image = buildImage ? buildImage() : std::nullopt;
  if (!image) {
    Fail("参数无法生成");
    // Start returns true even though the run failed: Fail has already called onFinished, so the
    // caller must not report a second end.
    return true;
  }
  image_ = std::move(*image);
  if (image_.empty()) image_.push_back(0);  // N = 0 is sent as N = 1
  console_.link.ClearLink();
  Show(view.stepText, "正在准备...");
  phase_ = Phase::kPreparing;
  pause_.Start(console_.clock, kPrepareMs);
  return true;
}

void Download::BeginWait(const char* label, std::int64_t ms) {
  waitLabel_ = label;
  wait_.Begin(console_.link, console_.clock, ms);
}

void Download::Tick() {
  if (phase_ == Phase::kIdle) return;
  // The link is checked on every tick of every phase, including the settle pause after 98, so a
  // loss seen there still turns the run into a failure.
  if (LinkLost()) {
    Fail(LostText());
    return;
  }
  switch (phase_) {
    case Phase::kIdle:
      return;
    case Phase::kPreparing:
      if (!PauseOver(pause_, console_.clock)) return;
      console_.link.QueueCommand("90 00");
      Show(view.stepText, "正在擦除...");
      if (view.clearProgress) view.clearProgress();
      phase_ = Phase::kErasing;
      BeginWait("开始擦除flash", kEraseStartMs);
      return;
    case Phase::kFinishing:
      // finishTarget_ is reached once 98 has left. If the 500 ms pause runs out first, the run
      // fails; otherwise the same pause is restarted for the 100 ms settle.
      if (console_.link.framesSent < finishTarget_) {
        if (pause_.Expired(console_.clock)) Fail("结束命令98未能发出");
        return;
      }
      if (!settling_) {
        settling_ = true;
        pause_.Start(console_.clock, kSettleMs);
        return;
      }
      if (!pause_.Expired(console_.clock)) return;
      pause_.Stop();
      if (verify) {
        StartVerify();
        return;
      }
      Finish();
      return;
    case Phase::kVerifyRepeatPause:
      if (!PauseOver(pause_, console_.clock)) return;
      // Counts re-requests in a row: five B7 requests are allowed, and the sixth damaged block in
      // a row fails the run.
      if (++repeats_ > kVerifyRepeats) {
        Fail("校验读取失败：数据块多次校验错误");
        return;
      }
      phase_ = Phase::kVerifyBlock;
      AskVerify("B7 ");
      return;
    case Phase::kVerifyLength:
    case Phase::kVerifyBlock:
      if (wait_.Expired(console_.clock)) Fail("校验读取无应答");
      return;
    default:
      if (wait_.Expired(console_.clock)) TimedOut();
      return;
  }
}

void Download::OnReply(const Reply& reply) {
  // During the read-back every reply goes to VerifyReply, so a late 90 to 94 acknowledgement
  // cannot advance the verify phases.
  if (phase_ == Phase::kVerifyLength || phase_ == Phase::kVerifyBlock) {
    VerifyReply(reply);
    return;
  }
  switch (reply.code) {
    case 0x90:
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x94:
      break;
    default:
      return;
  }
  // Any of the five codes acknowledges whatever wait is pending. Further acknowledgements
  // before the next command has left are surplus and count for nothing.
  if (!wait_.Accepts(console_.link, console_.clock)) return;
  wait_.End();
  waitLabel_ += "OK";
  Acknowledged();
}

void Download::Acknowledged() {
  switch (phase_) {
    case Phase::kErasing:
      console_.link.QueueCommand("91 00");
      phase_ = Phase::kCheckingErase;
      BeginWait("检查擦除是否完成", kEraseDoneMs);
      return;
    case Phase::kCheckingErase:
      if (compress) {
        console_.link.QueueCommand("94 ");
        phase_ = Phase::kAskingCompression;
        BeginWait("压缩确认", kCompressionMs);
        return;
      }
      phase_ = Phase::kSending;
      SendNextBlock();
      return;
    case Phase::kAskingCompression:
      compressed_ = true;
      phase_ = Phase::kSending;
      SendNextBlock();
      return;
    case Phase::kSending:
      // Progress is drawn before the next block is sent, so it counts only acknowledged blocks.
      // The end is decided by next_, not by done_, because done_ can overrun the image size.
      Progress("下载 ", image_.size(), done_);
      if (next_ >= image_.size()) {
        Succeed();
        return;
      }
      SendNextBlock();
      return;
    default:
      return;
  }
}

void Download::TimedOut() {
  wait_.End();
  switch (phase_) {
    case Phase::kAskingCompression:
      // No answer to "94": plain blocks, not an error.
      phase_ = Phase::kSending;
      SendNextBlock();
      return;
    case Phase::kErasing:
      Fail("擦除开始(90)无应答");
      return;
    case Phase::kCheckingErase:
      Fail("擦除完成(91)无应答");
      return;
    default:
      // blocks_ already counts the unanswered block, so the message gives that block's 1-based
      // number.
      Fail("第" + std::to_string(blocks_) + "块无应答");
      return;
  }
}

void Download::SendNextBlock() {
  std::string command;
  if (compressed_) {
    // The block starts where the previous one stopped. Consumed can exceed 250 when the last token
    // is a run, so next_ moves by consumed rather than by a fixed size.
    const CompressedBlock block = CompressBlock(image_, next_);
    if (block.hasRun) {
      saved_ += block.runCounts;
      Show(view.compressionText, SizeText() + "  数据压缩=" + KiloText(saved_) + "K");
    }
    command = "93 " + BytesToHex(block.encoded);
    next_ += block.consumed;
    done_ += block.consumed;
  } else {
    const std::size_t count = std::min(kPlainBlock, image_.size() - next_);
    const auto first = image_.begin() + static_cast<std::ptrdiff_t>(next_);
    command = "92 " + BytesToHex(Bytes(first, first + static_cast<std::ptrdiff_t>(count)));
    next_ += count;
    done_ += kPlainBlock;  // counted as 200 also for the shorter last block
  }
  console_.link.QueueCommand(command);
  ++blocks_;
  BeginWait("下载中", kBlockMs);
}

void Download::Progress(const std::string& text, std::size_t total, std::size_t done) {
  Show(view.stepText, text + std::to_string(ProgressPercent(total, done)) + "%");
  if (view.progressBar) view.progressBar(total, done);
}

void Download::Succeed() {
  // Done only once "98" has left on a link that still stands; the restart clears the
  // link, so it comes after that too.
  console_.link.QueueCommand("98 ");
  // This is the same target a wait computes: 98 has left once framesSent covers every frame queued
  // up to and including it.
  finishTarget_ = console_.link.framesSent + console_.link.Queue().size();
  phase_ = Phase::kFinishing;
  settling_ = false;
  pause_.Start(console_.clock, kFinishMs);
}

void Download::StartVerify() {
  readBack_.clear();
  readLength_ = 0;
  repeats_ = 0;
  Show(view.stepText, "正在校验...");
  phase_ = Phase::kVerifyLength;
  AskVerify("B5 ");
}

void Download::AskVerify(const char* command) { Ask(command, kVerifyReplyMs); }

void Download::VerifyReply(const Reply& reply) {
  if (reply.code != 0xB5 && reply.code != 0xB6 && reply.code != 0xB7) return;
  if (!wait_.Accepts(console_.link, console_.clock)) return;
  if (phase_ == Phase::kVerifyLength) {
    // A B6 or B7 arriving here is ignored without ending the wait, which keeps running until B5
    // comes or the wait expires.
    if (reply.code != 0xB5) return;
    wait_.End();
    // The controller holds what it received: exactly the image sent.
    readLength_ = UploadLength(reply.data);
    // The image always holds at least one byte, so the 0 that UploadLength returns for malformed
    // data always counts as a mismatch.
    if (readLength_ != image_.size()) {
      Fail(kVerifyMismatch);
      return;
    }
    phase_ = Phase::kVerifyBlock;
    AskVerify("B6 ");
    return;
  }
  if (reply.code == 0xB5) return;
  wait_.End();
  if (!UploadBlockValid(reply.data)) {
    // A damaged block is not compared; after the pause, Tick asks again with B7 instead of B6.
    console_.link.ClearLink();
    phase_ = Phase::kVerifyRepeatPause;
    pause_.Start(console_.clock, kVerifyRepeatPauseMs);
    return;
  }
  repeats_ = 0;
  // Compared block by block: the first difference ends it.
  const std::size_t at = readBack_.size();
  // Only the image's share of the last block is compared and kept. With a 600-byte image, the
  // blocks give 255, 255 and then 90 of the 255 bytes received.
  const std::size_t count = std::min(kUploadBlock, image_.size() - at);
  if (!std::equal(image_.begin() + static_cast<std::ptrdiff_t>(at),
                  image_.begin() + static_cast<std::ptrdiff_t>(at + count), reply.data.begin())) {
    Fail(kVerifyMismatch);
    return;
  }
  readBack_.insert(readBack_.end(), reply.data.begin(), reply.data.begin() + static_cast<std::ptrdiff_t>(count));
  Progress("校验 ", image_.size(), readBack_.size());
  if (readBack_.size() >= image_.size()) {
    verified_ = true;
    Finish();
    return;
  }
  AskVerify("B6 ");
}

void Download::Finish() {
  Show(view.stepText, "下载成功！");
  Progress("下载成功！", 100, 100);
  if (view.buttonShown) view.buttonShown(true);
  if (restartAfter) console_.RestartController();
  End(true);
}

void Download::Fail(const std::string& reason) {
  // Fail does its own reset instead of calling End, because it also records the reason and shows
  // the failure text and the message box before onFinished.
  StopWaiting();
  phase_ = Phase::kIdle;
  console_.downloadState = DownloadState::kIdle;
  failure_ = reason;
  // The label's failure form; the bar keeps the share that reached the controller.
  Show(view.stepText, "下载失败！0%");
  if (view.buttonShown) view.buttonShown(true);
  console_.dialogs.Inform(reason.empty() ? std::string("下载失败！") : "下载失败！" + reason);
  if (onFinished) onFinished(false);
}

void Download::End(bool ok) {
  phase_ = Phase::kIdle;
  console_.downloadState = DownloadState::kIdle;
  if (onFinished) onFinished(ok);
}

void InstallDownloadEntry(Console& console, Download& download, std::function<void()> before,
                          std::function<void(bool ok)> after) {
  // The command is captured by reference, so it must stay alive until onFinished has called Finish
  // on it.
  console.startDownload = [&console, &download, before = std::move(before),
                           after = std::move(after)](DeferredCommand& command) {
    console.downloadState = DownloadState::kRequested;
    download.onFinished = [&command, after](bool ok) {
      if (after) after(ok);
      command.Finish();
    };
    if (before) before();
    // Only a refused Start lands here. A failed image build returns true and ends through
    // onFinished, so after and Finish run exactly once either way.
    if (!download.Start()) {
      console.downloadState = DownloadState::kIdle;
      download.onFinished = nullptr;
      if (after) after(false);
      command.Finish();
    }
  };
}

}  // namespace v860
