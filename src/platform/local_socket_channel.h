// Messages between programs of the same user on this desktop, over Unix-domain stream
// sockets in one private folder: $XDG_RUNTIME_DIR/v860, else /tmp/v860-<uid>, mode 0700.
// A sender connects to the receiver's socket, writes the message in UTF-8 and one "\n",
// and closes. Connections of another user's process are refused; a message over 4 MiB is
// dropped unread.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace v860 {

// The messaging folder, created with mode 0700 when missing; nullopt (and the reason)
// when it exists but is not a directory of this user with mode 0700, or cannot be made.
std::optional<std::filesystem::path> PrepareMessageFolder(std::string* error = nullptr);

class LocalSocketChannel : public QObject {
 public:
  static constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;
  static constexpr int kMaxConnections = 16;
  // A connection that has not delivered its message by then is closed.
  static constexpr int kConnectionMs = 10000;

  LocalSocketChannel();
  ~LocalSocketChannel() override;

  // Receive on the socket `path`. A socket left by a dead receiver is replaced; a live one
  // is left alone. False (with a log line) when nothing is received.
  bool Listen(const std::filesystem::path& path);
  bool Listening() const { return server_.isListening(); }
  // Stops receiving and removes the socket.
  void Close();

  // Delivers `text` to the socket `path` in the background; `done` says whether the whole
  // message was handed over (false: no receiver, another user's, or stuck).
  void Send(const std::filesystem::path& path, const std::string& text, std::function<void(bool)> done = {});
  // Sends under way.
  int Sending() const { return sending_; }

  std::function<void(const std::string& text)> onMessage;
  // Log lines; stderr when not set.
  std::function<void(const std::string& line)> log;

 private:
  void Accept();
  void Log(const std::string& line);

  QLocalServer server_;
  int connections_ = 0;
  int sending_ = 0;
};

}  // namespace v860
