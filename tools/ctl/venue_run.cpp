/*
 * Runs one deploy or backup attempt per room as a RoomTask and drives all of them from the single
 * event loop in ServeVenue. Begin opens the room's LinkSession. Each Tick advances the link and
 * moves the task through connecting, running, settling and done. StartOperation builds a Download
 * or Upload on the room's own Console; their callbacks record the step text, the outcome and the
 * image verdict in Parts. After each tick ServeVenue reads the finished tasks, records their
 * results, requeues retryable failures and starts new rooms taken from VenueQueue.
 */
#include "venue_run.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <sstream>

#include "app/clock.h"
#include "app/console.h"
#include "ctl.h"
#include "device/download.h"
#include "device/transfer_text.h"
#include "device/upload.h"
#include "link_session.h"
#include "project/image_reader.h"
#include "project/project_files.h"

namespace v860::ctl {

namespace {

// The last frames have left; a link lost this soon after still fails the room.
constexpr std::int64_t kSettleMs = 50;

// The message boxes of one room: recorded, the last one becomes the room's message.
class RoomDialogs : public UserDialogs {
 public:
  // Questions are always answered no and file dialogs always cancelled, so no room waits for a
  // person; each Inform overwrites the text before it.
  bool AskYesNo(const std::string&) override { return false; }
  void Inform(const std::string& text) override { last = text; }
  std::optional<std::string> OpenFile(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> SaveFile(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::string last;
};

// The name goes through std::u8string, so its bytes are read as UTF-8; room "A1" gives
// folder/A1.V01.
std::filesystem::path RoomFile(const std::filesystem::path& folder, const std::string& room) {
  const std::string name = room + ".V01";
  return folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace

struct RoomTask::Parts {
  RoomDialogs dialogs;
  std::unique_ptr<Console> console;
  std::unique_ptr<LinkSession> connection;
  std::unique_ptr<Download> download;
  std::unique_ptr<Upload> upload;
  // Empty while the operation runs; set by onFinished to true or false, which is what Tick waits
  // for.
  std::optional<bool> outcome;
  std::string step;                     // the operation's last step text before a failure
  std::optional<ImageVerdict> verdict;  // of the uploaded image
};

RoomTask::RoomTask(const VenueRow& row, const VenuePlan& plan, const Clock& clock)
    : row_(row), plan_(plan), clock_(clock), parts_(std::make_unique<Parts>()) {}

RoomTask::~RoomTask() {
  Parts& p = *parts_;
  // Closing must not report into a task that is going away.
  if (p.connection) p.connection->Close();
  p.upload.reset();
  p.download.reset();
}

void RoomTask::Begin() {
  Parts& p = *parts_;
  // Timing starts here, so ElapsedMs includes the connection time.
  begin_ = clock_.NowMs();
  p.console = std::make_unique<Console>(clock_, p.dialogs, plan_.programFolder);
  // The passwords and the baud rate of the venue's set.ini, as a single-room transfer reads them.
  p.connection = std::make_unique<LinkSession>(*p.console, row_.link, plan_.dataDir);
  // Uses the default retryable, so a link that will not open can be tried again.
  if (!p.connection->Open()) Fail("未连接！ " + p.connection->OpenProblem());
}

void RoomTask::StartOperation() {
  Parts& p = *parts_;
  Console& console = *p.console;
  if (plan_.work == VenueWork::kDeploy) {
    // The project file as the single-room download reads it.
    std::ostringstream quiet;
    // Both output streams go to quiet, so the reader's messages are captured instead of printed;
    // with trailing newlines removed they become the failure text.
    Context ctx{plan_.dataDir, {}, {}, quiet, quiet};
    if (!ReadImageFile(ctx, row_.project.string(), console.project)) {
      std::string why = quiet.str();
      while (!why.empty() && why.back() == '\n') why.pop_back();
      // Not retryable: another attempt would read the same project file.
      Fail(why, false);
      return;
    }
    p.download = std::make_unique<Download>(console);
    p.download->compress = plan_.compress;
    p.download->restartAfter = plan_.restart;
    p.download->verify = plan_.verify;
    p.download->view.stepText = [this](const std::string& t) {
      // Texts starting with 下载失败！ are not stored, so step keeps the last real step, which Tick
      // wraps in its own 下载失败！ message.
      if (t.rfind("下载失败！", 0) != 0) parts_->step = t;
    };
    p.download->onFinished = [this](bool ok) { parts_->outcome = ok; };
    console.downloadState = DownloadState::kRequested;
    p.download->Start();
  } else {
    p.upload = std::make_unique<Upload>(console);
    p.upload->view.infoLine = [this](const std::string& t) { parts_->step = t; };
    p.upload->loadImage = [this](const v860::Bytes& image) {
      parts_->verdict = LoadImage(parts_->console->project, image);
      // The verdict is kept so that Succeed can refuse to save an image even when the transfer
      // itself ended well.
      return parts_->verdict == ImageVerdict::kAccepted;
    };
    p.upload->onFinished = [this](bool ok, const std::filesystem::path&) { parts_->outcome = ok; };
    p.upload->Start();
  }
  stage_ = Stage::kRunning;
}

void RoomTask::Tick() {
  if (finished_) return;
  Parts& p = *parts_;
  LinkSession& connection = *p.connection;
  connection.Tick();
  if (finished_) return;
  const std::int64_t now = clock_.NowMs();
  // The fuse's refusal names the address; trying again cannot help.
  if (!connection.Refusal().empty()) {
    Fail("未连接！ " + connection.Refusal(), false);
    return;
  }
  if (!connection.Lost().empty()) {
    // A link lost at any point fails the room, also after the last block ("98" included).
    Fail(stage_ == Stage::kConnecting ? "未连接！ " + connection.Lost() : connection.Lost());
    return;
  }
  Link& link = p.console->link;
  switch (stage_) {
    case Stage::kConnecting:
      if (connection.Ready())
        StartOperation();
      else if (connection.Failed())
        Fail("未连接！");
      return;
    case Stage::kRunning:
      // Running waits here until onFinished has set the outcome.
      if (!p.outcome) return;
      if (!*p.outcome) {
        // The download says where it stopped; the upload's last info line says why.
        std::string why = p.dialogs.last.empty() ? p.step : p.dialogs.last;
        // Example: a download that stopped at step "S" reports "下载失败！ (S)"; with no step it
        // reports "下载失败！" alone. An upload prefers the last dialog text over its step.
        if (p.download) why = "下载失败！" + (p.step.empty() ? std::string() : " (" + p.step + ")");
        // A read-back that failed says how: a difference, or why nothing came back.
        if (p.download && (p.step.rfind("正在校验", 0) == 0 || p.step.rfind("校验 ", 0) == 0) && !p.dialogs.last.empty())
          why = p.dialogs.last;
        if (why.empty()) why = "上传失败！";
        Fail(why);
        return;
      }
      // With a restart the F4 commands must leave before the link closes.
      if (!link.Queue().empty() || link.Holding()) return;
      // Settling lasts kSettleMs. If the queue empties at 1000 ms, the first tick at or after 1050
      // ms succeeds, unless the Lost check above fires first.
      stage_ = Stage::kSettling;
      settleFrom_ = now;
      return;
    case Stage::kSettling:
      if (now - settleFrom_ >= kSettleMs) Succeed();
      return;
    case Stage::kDone:
      return;
  }
}

void RoomTask::Succeed() {
  Parts& p = *parts_;
  // A backup file is written only here, after settling, so a failed or lost attempt leaves any
  // earlier file in place.
  if (p.upload) {
    if (p.verdict != ImageVerdict::kAccepted) {
      // The controller's image is not one this console can read: the old file stays.
      Fail(p.verdict ? RefusalMessage(*p.verdict) : "上传失败！", false);
      return;
    }
    const std::filesystem::path file = RoomFile(plan_.outDir, row_.room);
    std::string reason;
    if (!WriteProjectFile(file, p.upload->Image(), &reason)) {
      // A save failure is not retryable; it comes with the reason and the path.
      Fail("保存失败！" + reason + "：" + file.string(), false);
      return;
    }
  }
  stage_ = Stage::kDone;
  finished_ = ok_ = true;
  // A successful room carries no message.
  message_.clear();
}

void RoomTask::Fail(const std::string& message, bool retryable) {
  stage_ = Stage::kDone;
  finished_ = true;
  ok_ = false;
  retryable_ = retryable;
  message_ = message;
}

RoomState RoomTask::State() const {
  const Parts& p = *parts_;
  // A finished task reports only ok or failed, whatever stage it was in.
  if (finished_) return ok_ ? RoomState::kOk : RoomState::kFailed;
  if (stage_ == Stage::kConnecting) return RoomState::kConnecting;
  if (stage_ == Stage::kSettling) return RoomState::kFinishing;
  if (p.download) {
    switch (p.download->phase()) {
      case Download::Phase::kPreparing:
        return RoomState::kPreparing;
      case Download::Phase::kErasing:
      case Download::Phase::kCheckingErase:
        return RoomState::kErasing;
      case Download::Phase::kAskingCompression:
        return RoomState::kAsking;
      case Download::Phase::kSending:
        return RoomState::kSending;
      case Download::Phase::kVerifyLength:
      case Download::Phase::kVerifyBlock:
      case Download::Phase::kVerifyRepeatPause:
        return RoomState::kVerifying;
      default:
        // Any download phase not listed counts as finishing.
        return RoomState::kFinishing;
    }
  }
  if (p.upload) {
    switch (p.upload->phase()) {
      case Upload::Phase::kPreparing:
      case Upload::Phase::kAwaitingLength:
        return RoomState::kPreparing;
      case Upload::Phase::kIdle:
        return RoomState::kFinishing;
      default:
        return RoomState::kReceiving;
    }
  }
  // Fallback for a task that is running with neither transfer.
  return RoomState::kConnecting;
}

const char* RoomStateName(RoomState state) {
  switch (state) {
    case RoomState::kWaiting:
      return "waiting";
    case RoomState::kConnecting:
      return "connecting";
    case RoomState::kPreparing:
      return "preparing";
    case RoomState::kErasing:
      return "erasing";
    case RoomState::kAsking:
      return "asking";
    case RoomState::kSending:
      return "sending";
    case RoomState::kReceiving:
      return "receiving";
    case RoomState::kFinishing:
      return "finishing";
    case RoomState::kVerifying:
      return "verifying";
    case RoomState::kRetry:
      return "retry";
    case RoomState::kOk:
      return "ok";
    case RoomState::kFailed:
      return "failed";
  }
  // Reached only for a value outside the listed states.
  return "";
}

int RoomTask::Percent() const {
  const Parts& p = *parts_;
  // A success always shows 100, whatever the byte counts say.
  if (finished_ && ok_) return 100;
  if (p.download && p.download->Total() > 0)
    return std::min(100, ProgressPercent(p.download->Total(), std::min(p.download->Done(), p.download->Total())));
  if (p.upload && p.upload->TotalLength() > 0)
    return std::min(100, ProgressPercent(p.upload->TotalLength(), p.upload->Received()));
  return 0;
}

std::size_t RoomTask::ByteCount() const {
  const Parts& p = *parts_;
  // Uses the same cap as Percent, so the byte count never exceeds the image size.
  if (p.download) return std::min(p.download->Done(), p.download->Total());
  if (p.upload) return p.upload->Received();
  return 0;
}

bool RoomTask::Verified() const { return parts_->download && parts_->download->Verified(); }

bool RoomTask::EchoSuspected() const { return parts_->console && parts_->console->link.EchoWarnings() > 0; }

std::int64_t RoomTask::ElapsedMs() const { return clock_.NowMs() - begin_; }

std::optional<std::size_t> VenueQueue::Take(int running, bool broadcastRunning, int jobs) {
  // Nothing starts while a broadcast room runs, when jobs rooms are already running, or when the
  // queue is empty.
  if (broadcastRunning || running >= jobs || waiting_.empty()) return std::nullopt;
  // Broadcast rooms first, one at a time with nothing beside them: rooms served by their own
  // link afterwards end with their own project even where a broadcast reached them.
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [](const Entry& e) { return e.broadcast; });
  // With jobs 8, three rooms running and a broadcast room waiting, the result is nullopt. Once
  // nothing runs, the broadcast room is taken, and broadcastRunning then holds back every other
  // room.
  if (it != waiting_.end() && running > 0) return std::nullopt;
  // With no broadcast room waiting, rooms go in queue order; retries sit at the back because Push
  // appends.
  if (it == waiting_.end()) it = waiting_.begin();
  const std::size_t room = it->room;
  waiting_.erase(it);
  return room;
}

std::vector<RoomResult> ServeVenue(const std::vector<VenueRow>& rows, const VenuePlan& plan,
                                   const std::function<void(const std::vector<RoomResult>&, bool final)>& onChange) {
  SteadyClock clock;
  // Results are indexed like rows; the queue holds row indices.
  std::vector<RoomResult> results(rows.size());
  VenueQueue queue;
  for (std::size_t i = 0; i < rows.size(); ++i) queue.Push(i, rows[i].Broadcast());
  struct Active {
    std::size_t room;
    std::unique_ptr<RoomTask> task;
  };
  std::vector<Active> active;
  // A jobs value below 1 is treated as 1.
  const int jobs = std::max(1, plan.jobs);

  QEventLoop loop;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(5);
  auto refresh = [&](RoomResult& r, const RoomTask& t) {
    r.state = t.State();
    r.percent = t.Percent();
    r.bytes = t.ByteCount();
    r.ms = t.ElapsedMs();
  };
  auto tick = [&] {
    // The index advances only past kept entries, because finished ones are erased in place.
    for (std::size_t i = 0; i < active.size();) {
      RoomTask& task = *active[i].task;
      RoomResult& r = results[active[i].room];
      task.Tick();
      refresh(r, task);
      if (!task.Finished()) {
        ++i;
        continue;
      }
      // The task is done with its own callbacks: it goes away between events.
      r.message = task.Message();
      r.verified = task.Ok() && task.Verified();
      r.echo = r.echo || task.EchoSuspected();
      if (task.Ok()) {
        r.ok = r.finished = true;
      } else if (task.Retryable() && r.attempts <= plan.retries) {
        r.state = RoomState::kRetry;
        r.failures.push_back(r.message);
        queue.Push(active[i].room, rows[active[i].room].Broadcast());
      } else {
        r.finished = true;
      }
      active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Starts as many rooms as Take allows. broadcastRunning is recomputed each time, since the
    // room just started may be a broadcast.
    for (;;) {
      const bool broadcastRunning =
          std::any_of(active.begin(), active.end(), [&](const Active& a) { return rows[a.room].Broadcast(); });
      const auto next = queue.Take(static_cast<int>(active.size()), broadcastRunning, jobs);
      if (!next) break;
      RoomResult& r = results[*next];
      ++r.attempts;
      auto task = std::make_unique<RoomTask>(rows[*next], plan, clock);
      task->Begin();
      refresh(r, *task);
      active.push_back({*next, std::move(task)});
    }
    // Called at every firing, with the whole results vector.
    if (onChange) onChange(results, false);
    // With no rows, the very first tick quits the loop.
    if (active.empty() && queue.Empty()) loop.quit();
  };
  QObject::connect(&timer, &QTimer::timeout, &loop, tick);
  timer.start();
  // Runs the first tick at once instead of after the first 5 ms interval.
  QTimer::singleShot(0, &loop, tick);
  loop.exec();
  timer.stop();
  // One last call with final set to true, after the loop has ended.
  if (onChange) onChange(results, true);
  return results;
}

}  // namespace v860::ctl
