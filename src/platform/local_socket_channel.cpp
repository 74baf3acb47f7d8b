#include "platform/local_socket_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace v860 {

namespace {

QString QPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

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

LocalSocketChannel::LocalSocketChannel() {
  // Pending connections wait in the kernel beyond this; each is read to its "\n".
  server_.setMaxPendingConnections(kMaxConnections);
  QObject::connect(&server_, &QLocalServer::newConnection, this, [this] { Accept(); });
}

LocalSocketChannel::~LocalSocketChannel() {
  // Connections still open must not call back into a channel that is going away.
  for (QObject* owner : {static_cast<QObject*>(this), static_cast<QObject*>(&server_)})
    for (QLocalSocket* socket : owner->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly)) {
      socket->disconnect(this);
      delete socket;
    }
  Close();
}

void LocalSocketChannel::Log(const std::string& line) {
  if (log)
    log(line);
  else
    qWarning("%s", line.c_str());
}

bool LocalSocketChannel::Listen(const std::filesystem::path& path) {
  Close();
  if (path.string().size() >= sizeof(sockaddr_un{}.sun_path)) {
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
  if (!server_.listen(QPath(path))) {
    Log("messaging off: cannot receive on " + path.string() + ": " + server_.errorString().toStdString());
    return false;
  }
  return true;
}

void LocalSocketChannel::Close() {
  if (server_.isListening()) server_.close();  // removes the socket file
}

void LocalSocketChannel::Accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    if (!SameUserPeer(socket->socketDescriptor())) {
      Log("message refused: the sender runs as another user");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    if (connections_ >= kMaxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++connections_;
    // Qt reads ahead of us only this far, so an oversized message never fills memory.
    socket->setReadBufferSize(256 * 1024);
    auto buffer = std::make_shared<QByteArray>();
    auto finished = std::make_shared<bool>(false);
    const auto finish = [this, socket, finished] {
      if (*finished) return;
      *finished = true;
      --connections_;
      socket->abort();
      socket->deleteLater();
    };
    QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, finished, finish] {
      if (*finished) return;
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
    QTimer::singleShot(kConnectionMs, socket, finish);
  }
}

void LocalSocketChannel::Send(const std::filesystem::path& path, const std::string& text,
                              std::function<void(bool)> done) {
  auto* socket = new QLocalSocket(this);
  ++sending_;
  auto finished = std::make_shared<bool>(false);
  const auto finish = [this, socket, finished, done = std::move(done)](bool ok) {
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
  QByteArray bytes = QByteArray::fromStdString(text);
  bytes.append('\n');
  QObject::connect(socket, &QLocalSocket::connected, this, [this, socket, bytes, finish] {
    if (!SameUserPeer(socket->socketDescriptor())) {
      Log("message not sent: the receiver runs as another user");
      finish(false);
      return;
    }
    socket->write(bytes);
  });
  QObject::connect(socket, &QLocalSocket::bytesWritten, this, [socket, finish] {
    if (socket->bytesToWrite() == 0) finish(true);
  });
  QObject::connect(socket, &QLocalSocket::errorOccurred, this, [finish] { finish(false); });
  QTimer::singleShot(kConnectionMs, socket, [finish] { finish(false); });
  socket->connectToServer(QPath(path));
}

}  // namespace v860
