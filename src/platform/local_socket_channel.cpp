#include "platform/local_socket_channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace v860 {

namespace {

// Whether the process at the other end of a connected socket runs as this user.
bool SameUserPeer(qintptr fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == ::geteuid();
}

enum class Probe { kLive, kStale, kGone };

// Is a receiver accepting on the socket file at `path`?
Probe ProbeSocket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Probe::kLive;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  ::close(fd);
  if (result == 0) return Probe::kLive;
  if (error == ECONNREFUSED) return Probe::kStale;
  if (error == ENOENT) return Probe::kGone;
  // EAGAIN: a receiver whose queue is full is still a receiver.
  return Probe::kLive;
}

}  // namespace

std::optional<std::filesystem::path> PrepareMessageFolder(std::string* error) {
  const auto fail = [error](const std::string& why) -> std::optional<std::filesystem::path> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::filesystem::path folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    folder = std::filesystem::path(runtime) / "v860";
  else
    folder = "/tmp/v860-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the folder is ours, so set them exactly.
    ::chmod(folder.c_str(), 0700);
  } else if (errno != EEXIST) {
    return fail(folder.string() + " cannot be created: " + std::strerror(errno));
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return fail(folder.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return fail(folder.string() + " is not a directory");
  if (st.st_uid != ::geteuid()) return fail(folder.string() + " belongs to another user");
  if ((st.st_mode & 07777) != 0700) return fail(folder.string() + " has mode other than 0700");
  return folder;
}

LocalSocketChannel::LocalSocketChannel() { spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

LocalSocketChannel::~LocalSocketChannel() {
  // Connections still open must not call back into a channel that is going away.
  for (QLocalSocket* socket : findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly)) {
    socket->disconnect(this);
    delete socket;
  }
  Close();
  if (spareFd_ >= 0) ::close(spareFd_);
}

void LocalSocketChannel::Log(const std::string& line) {
  if (log)
    log(line);
  else
    qWarning("%s", line.c_str());
}

bool LocalSocketChannel::Listen(const std::filesystem::path& path) {
  Close();
  sockaddr_un address{};
  if (path.string().size() >= sizeof address.sun_path) {
    Log("messaging off: the socket path is too long: " + path.string());
    return false;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      Log("messaging off: " + path.string() + " exists and is not a socket");
      return false;
    }
    switch (ProbeSocket(path)) {
      case Probe::kLive:
        Log("messaging off: another program is receiving on " + path.string());
        return false;
      case Probe::kStale:
        ::unlink(path.c_str());
        break;
      case Probe::kGone:
        break;
    }
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0 || ::lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    Log("messaging off: cannot receive on " + path.string() + ": " + std::strerror(error));
    return false;
  }
  listenFd_ = fd;
  listenPath_ = path;
  listenInode_ = static_cast<std::uint64_t>(st.st_ino);
  notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
  return true;
}

void LocalSocketChannel::Close() {
  if (listenFd_ < 0) return;
  delete notifier_;
  notifier_ = nullptr;
  // The socket file is removed only while it is still ours.
  struct stat st {};
  if (::lstat(listenPath_.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_ino) == listenInode_)
    ::unlink(listenPath_.c_str());
  ::close(listenFd_);
  listenFd_ = -1;
}

void LocalSocketChannel::Accept() {
  // A bounded number per wake-up, so a flood cannot hold the event loop.
  for (int taken = 0; taken < kAcceptBurst && listenFd_ >= 0; ++taken) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      if (!SameUserPeer(fd)) {
        Log("message refused: the sender runs as another user");
        ::close(fd);
        continue;
      }
      QByteArray head;
      if (!TakeAtOnce(fd, head)) Read(fd, head);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EMFILE && errno != ENFILE) return;  // EAGAIN: the queue is empty
    // Out of descriptors: the spare makes room to take the connection off the queue.
    if (spareFd_ >= 0) {
      ::close(spareFd_);
      const int dropped = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (dropped >= 0) {
        Log("message dropped: no file descriptor left to receive it");
        ::close(dropped);
      }
      spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      // accept fails for want of a descriptor before it looks at the queue: with nothing
      // taken, the queue is empty and another turn would only fail the same way.
      if (dropped < 0) return;
      continue;
    }
    // Not even the spare: listen again once descriptors may be free, rather than spin.
    Log("message dropped: no file descriptor left to receive it");
    notifier_->setEnabled(false);
    QTimer::singleShot(200, this, [this] {
      if (spareFd_ < 0) spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (notifier_) notifier_->setEnabled(true);
    });
    return;
  }
  // A full burst: more may be queued. Rest a moment so that timers, messages being read and
  // the windows run between bursts; the queue keeps what arrives meanwhile.
  if (!notifier_ || !notifier_->isEnabled()) return;
  notifier_->setEnabled(false);
  QTimer::singleShot(kAcceptRestMs, this, [this] {
    if (notifier_) notifier_->setEnabled(true);
  });
}

bool LocalSocketChannel::TakeAtOnce(int fd, QByteArray& head) {
  // A sender writes its message right after connecting: usually it is all there already.
  char chunk[16 * 1024];
  for (int reads = 0; reads < 4; ++reads) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      // Closed (or failed) before its "\n": no message.
      ::close(fd);
      return true;
    }
    const qsizetype before = head.size();
    head.append(chunk, static_cast<qsizetype>(n));
    const qsizetype end = head.indexOf('\n', before);
    if (end >= 0) {
      ::close(fd);
      const std::string text = head.left(end).toStdString();
      if (onMessage) onMessage(text);
      return true;
    }
  }
  return false;
}

void LocalSocketChannel::Read(int fd, const QByteArray& head) {
  auto* socket = new QLocalSocket(this);
  if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadOnly)) {
    ::close(fd);
    delete socket;
    return;
  }
  std::erase_if(connections_, [](const QPointer<QLocalSocket>& c) { return c.isNull(); });
  // Room for the newcomer: the oldest connection is the one most likely stuck.
  while (static_cast<int>(connections_.size()) >= kMaxConnections) {
    QPointer<QLocalSocket> oldest = connections_.front();
    connections_.erase(connections_.begin());
    if (!oldest) continue;
    oldest->abort();
    oldest->deleteLater();
  }
  connections_.emplace_back(socket);
  // Qt reads ahead of us only this far, so an oversized message never fills memory.
  socket->setReadBufferSize(256 * 1024);
  auto buffer = std::make_shared<QByteArray>(head);
  auto finished = std::make_shared<bool>(false);
  auto* idle = new QTimer(socket);
  idle->setSingleShot(true);
  const auto finish = [this, socket, finished] {
    if (*finished) return;
    *finished = true;
    std::erase_if(connections_, [socket](const QPointer<QLocalSocket>& c) { return c.isNull() || c == socket; });
    socket->abort();
    socket->deleteLater();
  };
  QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, finished, finish, idle] {
    if (*finished) return;
    idle->start(kIdleMs);
    const QByteArray chunk = socket->readAll();
    const qsizetype end = chunk.indexOf('\n');
    if (end < 0) {
      if (buffer->size() + chunk.size() > kMaxMessageBytes) {
        Log("message dropped: longer than 4 MiB");
        finish();
        return;
      }
      buffer->append(chunk);
      return;
    }
    if (buffer->size() + end > kMaxMessageBytes) {
      Log("message dropped: longer than 4 MiB");
      finish();
      return;
    }
    buffer->append(chunk.left(end));
    const std::string text = buffer->toStdString();
    finish();
    if (onMessage) onMessage(text);
  });
  // A connection closed before its "\n" carries no message.
  QObject::connect(socket, &QLocalSocket::disconnected, this, finish);
  QObject::connect(idle, &QTimer::timeout, this, finish);
  idle->start(kIdleMs);
  QTimer::singleShot(kConnectionMs, socket, finish);
}

void LocalSocketChannel::Send(const std::filesystem::path& path, const std::string& text,
                              std::function<void(bool)> done) {
  if (sending_ >= kMaxSending) {
    Log("message not sent: too many messages under way");
    if (done) QTimer::singleShot(0, this, [done] { done(false); });
    return;
  }
  QByteArray bytes = QByteArray::fromStdString(text);
  bytes.append('\n');
  ++sending_;
  Connect(path, bytes, std::move(done), QDeadlineTimer(kSendMs).deadline());
}

void LocalSocketChannel::Connect(const std::filesystem::path& path, const QByteArray& bytes,
                                 std::function<void(bool)> done, std::int64_t deadlineMs) {
  // Every way out of a send comes through here once: the count of sends goes down.
  const auto fail = [this, done](const std::string& why) {
    --sending_;
    if (!why.empty()) Log("message not sent: " + why);
    if (done) QTimer::singleShot(0, this, [done] { done(false); });
  };
  sockaddr_un address{};
  if (path.string().size() >= sizeof address.sun_path) {
    fail("the socket path is too long: " + path.string());
    return;
  }
  // Connecting to a Unix socket never waits: it is taken, queued, or refused at once.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    fail(std::strerror(errno));
    return;
  }
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    // A receiver whose queue is full for the moment (a burst of other senders) is tried
    // again shortly, within the send's time.
    const std::int64_t left = deadlineMs - QDeadlineTimer::current().deadline();
    if (error == EAGAIN && left > 0) {
      QTimer::singleShot(static_cast<int>(std::min<std::int64_t>(kSendRetryMs, left)), this,
                         [this, path, bytes, done, deadlineMs] { Connect(path, bytes, done, deadlineMs); });
      return;
    }
    // No receiver is no fault worth a log line: the protocol drops such messages.
    fail(error == ENOENT || error == ECONNREFUSED ? std::string() : path.string() + ": " + std::strerror(error));
    return;
  }
  if (!SameUserPeer(fd)) {
    ::close(fd);
    fail("the receiver runs as another user");
    return;
  }
  auto* socket = new QLocalSocket(this);
  if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::WriteOnly)) {
    ::close(fd);
    delete socket;
    fail("the connection cannot be used");
    return;
  }
  auto finished = std::make_shared<bool>(false);
  const auto finish = [this, socket, finished, done](bool ok) {
    if (*finished) return;
    *finished = true;
    --sending_;
    if (ok)
      socket->disconnectFromServer();
    else
      socket->abort();
    socket->deleteLater();
    if (done) done(ok);
  };
  QObject::connect(socket, &QLocalSocket::bytesWritten, this, [socket, finish] {
    if (socket->bytesToWrite() == 0) finish(true);
  });
  QObject::connect(socket, &QLocalSocket::errorOccurred, this, [finish] { finish(false); });
  const std::int64_t left = std::max<std::int64_t>(1, deadlineMs - QDeadlineTimer::current().deadline());
  QTimer::singleShot(static_cast<int>(left), socket, [finish] { finish(false); });
  socket->write(bytes);
}

}  // namespace v860
