// Serving a whole venue in one process: every room its own console (link, scheduler,
// project) and its own transport, all ticked by one 5 ms timer on one event loop, so each
// room sees exactly the single-room download or upload on its wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "venue_csv.h"

namespace v860 {
class Clock;
}

namespace v860::ctl {

enum class VenueWork { kDeploy, kBackup };

struct VenuePlan {
  VenueWork work = VenueWork::kDeploy;
  std::filesystem::path dataDir;        // set.ini with the passwords and the baud rate
  std::filesystem::path programFolder;  // each room's console folder (the image stamp, upload copies)
  std::filesystem::path outDir;         // backup: OUTDIR/<room>.V01
  bool compress = false;
  bool restart = false;
  bool verify = false;  // deploy: each room's image read back and compared
  int jobs = 8;
  int retries = 1;
};

// Where a room stands, as the progress lines name it (RoomStateName).
enum class RoomState {
  kWaiting,     // not started yet
  kConnecting,  // link opening, handshake
  kPreparing,   // the operation's first steps
  kErasing,     // download: the controller erases
  kAsking,      // download: asking whether the controller takes compressed blocks
  kSending,     // download: blocks
  kReceiving,   // upload: blocks
  kFinishing,   // the last frames leave
  kVerifying,   // download: the image read back
  kRetry,       // failed, queued for another attempt
  kOk,
  kFailed,
};
const char* RoomStateName(RoomState state);

// What one room came to; the last attempt's figures.
struct RoomResult {
  bool ok = false;
  bool finished = false;
  bool verified = false;  // deploy --verify: read back and matched
  bool echo = false;      // the room's replies looked like an echo of what was sent
  int attempts = 0;
  std::size_t bytes = 0;
  std::int64_t ms = 0;
  std::string message;
  std::vector<std::string> failures;  // why each earlier attempt failed
  RoomState state = RoomState::kWaiting;
  int percent = 0;
};

// One attempt at one room: open the link, shake hands, run the operation, report.
class RoomTask {
 public:
  RoomTask(const VenueRow& row, const VenuePlan& plan, const Clock& clock);
  ~RoomTask();
  RoomTask(const RoomTask&) = delete;
  RoomTask& operator=(const RoomTask&) = delete;

  // Opens the link; a link that cannot be opened finishes the attempt at once.
  void Begin();
  // One firing of the shared timer.
  void Tick();

  bool Finished() const { return finished_; }
  bool Ok() const { return ok_; }
  bool Verified() const;
  bool EchoSuspected() const;
  // False when a new attempt cannot help (the project or the uploaded image was refused).
  bool Retryable() const { return retryable_; }
  const std::string& Message() const { return message_; }
  RoomState State() const;
  int Percent() const;
  std::size_t ByteCount() const;
  std::int64_t ElapsedMs() const;

 private:
  struct Parts;
  void StartOperation();
  void Succeed();
  void Fail(const std::string& message, bool retryable = true);

  const VenueRow& row_;
  const VenuePlan& plan_;
  const Clock& clock_;
  std::unique_ptr<Parts> parts_;
  enum class Stage { kConnecting, kRunning, kSettling, kDone } stage_ = Stage::kConnecting;
  std::int64_t begin_ = 0, settleFrom_ = 0;
  bool finished_ = false, ok_ = false, retryable_ = true;
  std::string message_;
};

// The order rooms are served in: as listed, retries after the others. A broadcast room
// reaches every controller on its network: broadcast rooms are served first, one at a time
// with nothing beside them, and the other rooms start only when none is left.
class VenueQueue {
 public:
  void Push(std::size_t room, bool broadcast) { waiting_.push_back({room, broadcast}); }
  // The next room that may start now, taken from the queue; nullopt when none may.
  std::optional<std::size_t> Take(int running, bool broadcastRunning, int jobs);
  bool Empty() const { return waiting_.empty(); }

 private:
  struct Entry {
    std::size_t room;
    bool broadcast;
  };
  std::deque<Entry> waiting_;
};

// Serves every room of the venue; `onChange` is called after every timer firing that
// changed something and once at the end. Needs a Qt application object.
std::vector<RoomResult> ServeVenue(const std::vector<VenueRow>& rows, const VenuePlan& plan,
                                   const std::function<void(const std::vector<RoomResult>&, bool final)>& onChange);

}  // namespace v860::ctl
