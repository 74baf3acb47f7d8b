// Messages between programs of the same user on this desktop, over Unix-domain stream
// sockets in one private folder: $XDG_RUNTIME_DIR/v860, else /tmp/v860-<uid>, mode 0700.
// A sender connects to the receiver's socket, writes the message in UTF-8 and one "\n",
// and closes. Connections of another user's process are refused; a message over 4 MiB is
// dropped unread. Floods cost bounded work: connections are taken in bounded bursts with a
// rest between them, a message already waiting is read at once, sends are few and retry a
// momentarily full receiver only within their time-out, and running out of file descriptors
// drops a message but never closes the receiver.
#pragma once

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace v860 {

// The messaging folder, created with mode 0700 when missing; nullopt (and the reason)
// when it exists but is not a directory of this user with mode 0700, or cannot be made.
std::optional<std::filesystem::path> PrepareMessageFolder(std::string* error = nullptr);

class LocalSocketChannel : public QObject {
 public:
  static constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;
  // Connections read at once; a new one beyond this closes the oldest.
  static constexpr int kMaxConnections = 16;
  // A message is one short write: a connection silent this long is closed, and any
  // connection that has not delivered its message by kConnectionMs.
  static constexpr int kIdleMs = 1000;
  static constexpr int kConnectionMs = 10000;
  // Sends under way at most; a message beyond is dropped (done(false)).
  static constexpr int kMaxSending = 4;
  // A send not handed over by then fails.
  static constexpr int kSendMs = 3000;
  // A receiver whose queue is momentarily full (EAGAIN) is tried again this often, until
  // the send's time is up.
  static constexpr int kSendRetryMs = 10;
  // Connections taken per wake-up; after a full burst the receiver rests this long, so a
  // stream of connections leaves the event loop time for everything else.
  static constexpr int kAcceptBurst = 64;
  static constexpr int kAcceptRestMs = 2;

  LocalSocketChannel();
  ~LocalSocketChannel() override;

  // Receive on the socket `path`. A socket left by a dead receiver is replaced; a live one
  // is left alone. False (with a log line) when nothing is received.
  bool Listen(const std::filesystem::path& path);
  bool Listening() const { return listenFd_ >= 0; }
  // Stops receiving and removes the socket.
  void Close();

  // Delivers `text` to the socket `path` in the background; `done` says whether the whole
  // message was handed over (false: no receiver, a receiver that does not take
  // connections, another user's, too many sends under way, or stuck).
  void Send(const std::filesystem::path& path, const std::string& text, std::function<void(bool)> done = {});
  // Sends under way.
  int Sending() const { return sending_; }
  // Connections being read.
  int Connections() const { return static_cast<int>(connections_.size()); }

  std::function<void(const std::string& text)> onMessage;
  // Log lines; stderr when not set.
  std::function<void(const std::string& line)> log;

 private:
  void Accept();
  // A message already waiting whole on a new connection is taken at once: false when the
  // connection must be read on (nothing yet, or part of a message, in `head`).
  bool TakeAtOnce(int fd, QByteArray& head);
  void Read(int fd, const QByteArray& head);
  void Connect(const std::filesystem::path& path, const QByteArray& bytes, std::function<void(bool)> done,
               std::int64_t deadlineMs);
  void Log(const std::string& line);

  int listenFd_ = -1;
  std::filesystem::path listenPath_;
  std::uint64_t listenInode_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  // Held in reserve: out of descriptors, it is given up to take a connection off the
  // queue and close it, so the receiver keeps listening and its notifier does not spin.
  int spareFd_ = -1;
  std::vector<QPointer<QLocalSocket>> connections_;  // oldest first
  int sending_ = 0;
};

}  // namespace v860
