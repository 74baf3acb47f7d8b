#include "device/upload.h"

#include "app/atomic_file.h"
#include "device/firmware.h"
#include "device/transfer_text.h"
#include "project/image_buffer.h"
#include "project/image_reader.h"

namespace v860 {

Upload::Upload(Console& console) : LinkOperation(console, ReplySlot::kUpload) {
  loadImage = [this](const Bytes& image) {
    const ImageVerdict verdict = LoadImage(console_.project, image);
    if (verdict == ImageVerdict::kAccepted) return true;
    console_.dialogs.Inform(RefusalMessage(verdict));
    return false;
  };
  resetBackupCounter = [this] { console_.autoBackup.counter = 0; };
}

std::filesystem::path Upload::FileName(const std::filesystem::path& folder, const LocalTime& t) {
  auto two = [](int n) { return ZeroPad(std::to_string(n), 2); };
  const std::string name = "上传文件 " + ZeroPad(std::to_string(t.year), 4) + "-" + two(t.month) + "-" + two(t.day) +
                           " " + two(t.hour) + two(t.minute) + ".V01";
  return folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

void Upload::Start() {
  console_.LoadPasswords();
  console_.activeEditor = ActiveEditor::kNone;
  console_.link.ClearLink();
  wait_.End();
  total_ = 0;
  image_.clear();
  shownPercent_ = 0;
  repeats_ = 0;
  restarts_ = 0;
  WatchLink();
  phase_ = Phase::kPreparing;
  pause_.Start(console_.clock, kPrepareMs);
}

void Upload::StopAsking() {
  status_.clear();
  // Nothing asked yet: nothing to wait for.
  if (phase_ == Phase::kPreparing) Stop("", false);
}

void Upload::Restart() {
  ++restarts_;
  Line("设备无应答，重新开始上传");
  console_.link.ClearLink();
  wait_.End();
  total_ = 0;
  image_.clear();
  shownPercent_ = 0;
  phase_ = Phase::kPreparing;
  pause_.Start(console_.clock, kPrepareMs);
}

void Upload::AskDevice(const char* command) {
  // The backup must not run while the controller's image is read.
  if (resetBackupCounter) resetBackupCounter();
  Ask(command, kNoReplyMs);
}

void Upload::Tick() {
  if (phase_ == Phase::kIdle) return;
  if (LinkLost()) {
    Stop("上传失败！" + LostText(), false);
    return;
  }
  switch (phase_) {
    case Phase::kIdle:
      return;
    case Phase::kPreparing:
      if (!PauseOver(pause_, console_.clock)) return;
      Line("准备上传");
      status_ = kStatusRunning;
      phase_ = Phase::kAwaitingLength;
      AskDevice("B5 ");
      return;
    case Phase::kRepeatPause:
      if (!PauseOver(pause_, console_.clock)) return;
      if (view.infoAppend) view.infoAppend("|");
      if (status_ != kStatusRunning) {
        Stop("", false);
        return;
      }
      phase_ = Phase::kReceiving;
      ++repeats_;
      AskDevice("B7 ");
      return;
    default:
      if (!wait_.Expired(console_.clock)) return;
      if (status_ == kStatusRunning && restarts_ < kSilenceRestarts) {
        Restart();
        return;
      }
      // Silence after the user left the window is expected; otherwise say so.
      Stop(status_ == kStatusRunning ? "上传失败！设备无应答" : "", false);
      return;
  }
}

void Upload::OnReply(const Reply& reply) {
  if (reply.code != 0xB5 && reply.code != 0xB6 && reply.code != 0xB7) return;
  // Replies nobody asked for (no upload running, or the request still queued) change nothing.
  if (!wait_.Accepts(console_.link, console_.clock)) return;
  if (reply.code == 0xB5) {
    if (phase_ != Phase::kAwaitingLength) return;
    wait_.End();
    total_ = UploadLength(reply.data);
    if (total_ == 0 || total_ > ImageBuffer::kCapacity) {
      // The project stays as it is: nothing has been reset.
      Stop("上传失败！文件长度错误", false);
      return;
    }
    Line("文件总长度=" + std::to_string(total_) + "Byte  (" + KiloText(total_) + "K)");
    Line("读取数据");
    if (status_ != kStatusRunning) {
      Stop("", false);
      return;
    }
    phase_ = Phase::kReceiving;
    AskDevice("B6 ");
    return;
  }
  if (phase_ != Phase::kReceiving) return;
  wait_.End();
  BlockArrived(reply);
}

void Upload::BlockArrived(const Reply& reply) {
  if (!UploadBlockValid(reply.data)) {
    console_.link.ClearLink();
    phase_ = Phase::kRepeatPause;
    pause_.Start(console_.clock, kRepeatPauseMs);
    return;
  }
  image_.insert(image_.end(), reply.data.begin(), reply.data.begin() + kUploadBlock);
  // A dash per block, and the share received each time it passes another tenth.
  const int percent = ProgressPercent(total_, image_.size());
  const bool nextTenth = percent / 10 > shownPercent_ / 10;
  if (nextTenth) shownPercent_ = percent;
  if (view.infoAppend) view.infoAppend(nextTenth ? "-" + std::to_string(percent) + "%" : "-");
  if (image_.size() >= total_) {
    Complete();
    return;
  }
  if (status_ != kStatusRunning) {
    Stop("", false);
    return;
  }
  AskDevice("B6 ");
}

void Upload::Complete() {
  phase_ = Phase::kIdle;
  status_.clear();
  // Only now, with the whole image in hand, is the project replaced.
  bool accepted = false;
  {
    // The replaced project stays in the undo history.
    auto change = console_.history.Change("从设备上传", Touch::Project());
    accepted = loadImage && loadImage(image_);
    if (accepted) console_.ProjectReplaced();
  }
  // Success is told only for an image that was read; the reader has said why it refused one.
  if (accepted) {
    Line("！！！！！");
    Line("上传成功！");
  } else {
    Line("上传失败！设备中的参数无法读取，工程未改变");
  }
  // The file keeps every byte received, the padding of the last block included, also of a
  // refused image: it is what the controller holds.
  const std::filesystem::path file = FileName(console_.programFolder, console_.clock.LocalNow());
  const bool written =
      WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(image_.data()), image_.size()));
  if (!written) Line("上传文件保存失败！");
  // The project is kept in that file: nothing of it is unsaved work.
  if (accepted && written) console_.history.MarkSaved();
  if (onFinished) onFinished(accepted, written ? file : std::filesystem::path());
}

void Upload::Stop(const std::string& why, bool ok) {
  StopWaiting();
  phase_ = Phase::kIdle;
  status_.clear();
  if (!why.empty()) Line(why);
  if (onFinished) onFinished(ok, {});
}

}  // namespace v860
