// v860-sim: a simulated controller on a pseudo-terminal, a TCP listener and a UDP socket,
// all on the local machine only.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/numbers.h"
#include "link/datagram.h"
#include "ola/ola_output.h"
#include "sim/device_model.h"

namespace {

using v860::Bytes;
using v860::ParseWholeNumber;

// Set by SIGINT, SIGTERM and the 'quit' line on standard input; the main loop checks it once per
// pass and then cleans up.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Monotonic milliseconds from the steady clock; every timestamp given to the device and every poll
// deadline uses this same clock.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Usage() {
  std::fputs(
      "usage: v860-sim [--pty PATH] [--tcp 127.0.0.1:PORT] [--udp 127.0.0.1:PORT:REPLYPORT]\n"
      "                [--variant N] [--version TEXT] [--erase-ms MS] [--no-compress]\n"
      "                [--image-in FILE] [--image-out FILE] [--firmware-out FILE] [--monitor]\n"
      "                [--drop-ack N] [--delay-ack N:MS] [--corrupt-every N] [--baud RATE]\n"
      "                [--close-after N] [--ola-universe N]\n"
      "Addresses must lie in 127.0.0.0/8; port 0 picks a free port (printed at start).\n"
      "--ola-universe N publishes the DMX512 universe to OLA universe N (1..65535) on every change\n"
      "(olad's port: V860_OLA_PORT, else 9010).\n"
      "Standard input: 'ir HEX' sends an infrared code, 'quit' ends.\n",
      stderr);
}

// Accepts only whole numbers from 0 to 100000000; on failure `out` keeps its previous value and
// false is returned.
bool ParseInt(const std::string& text, int& out) {
  const auto v = ParseWholeNumber(text, 0, 100000000);
  if (v) out = *v;
  return v.has_value();
}

// A loopback IPv4 address, or nothing.
std::optional<in_addr> LoopbackAddress(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  // Only the top octet is checked, so any 127.x.x.x address passes and all others are refused.
  if ((ntohl(a.s_addr) >> 24) != 127) return std::nullopt;
  return a;
}

bool IsLoopback(const sockaddr_in& from) { return (ntohl(from.sin_addr.s_addr) >> 24) == 127; }

// Reads in 64 KiB chunks and gives up as soon as the total exceeds `limit`, so a file of exactly
// `limit` bytes is still accepted.
std::optional<Bytes> ReadFile(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes out;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    out.insert(out.end(), buf, buf + in.gcount());
    if (out.size() > limit) return std::nullopt;
  }
  return out;
}

// Writes everything to PATH.tmp and then renames it over PATH, so a reader of PATH sees either the
// previous file or the complete new one; false if the write or the rename fails.
bool WriteFileAtomically(const std::string& path, const Bytes& bytes) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// One way in: its descriptor and what still waits to be written on it.
struct Channel {
  // Negative when the channel is not open; flush and the poll set skip it then.
  int fd = -1;
  // Bytes handed to the channel that write() has not yet accepted; while non-empty, the descriptor
  // is also polled for POLLOUT.
  Bytes pending;
  // True only for UDP: flush ignores such a channel and replies are sent as one wrapped datagram
  // to the reply address instead.
  bool datagram = false;
};

struct Pty {
  int master = -1;
  int slave = -1;
  std::string link;
  // Creates the pty, makes it raw and non-blocking on the master side, and publishes the slave's
  // device name under `link` as a symbolic link.
  bool Open() {
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    termios t{};
    tcgetattr(slave, &t);
    // Raw mode on the slave so the terminal layer passes every byte through unchanged, with no
    // echo, line editing or newline translation.
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    SetNonBlocking(master);
    struct stat st {};
    // An existing symbolic link at the path is replaced, but any other kind of file there is left
    // alone and Open fails.
    if (lstat(link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "v860-sim: %s exists and is not a symbolic link\n", link.c_str());
        return false;
      }
      unlink(link.c_str());
    }
    if (symlink(name, link.c_str()) != 0) {
      std::perror("v860-sim: symlink");
      return false;
    }
    std::printf("pty %s -> %s\n", link.c_str(), name);
    std::fflush(stdout);
    return true;
  }
  void Close() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    master = slave = -1;
  }
};

}  // namespace

// Parses the options, opens the requested channels, then serves all of them and the device from
// one poll loop until a signal or 'quit'.
int main(int argc, char** argv) {
  v860::sim::Options options;
  std::string ptyPath, tcpAddress, udpAddress, imageOut, firmwareOut;
  bool monitor = false;
  int olaUniverse = 0;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Consumes the following argument as the option's value by advancing `i`, so the loop skips
    // it; false when the option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    auto number = [&](int& out) {
      std::string v;
      return value(v) && ParseInt(v, out);
    };
    bool ok = true;
    std::string v;
    if (a == "--pty")
      ok = value(ptyPath);
    else if (a == "--tcp")
      ok = value(tcpAddress);
    else if (a == "--udp")
      ok = value(udpAddress);
    else if (a == "--variant")
      ok = number(options.variant);
    else if (a == "--version")
      ok = value(options.version);
    else if (a == "--erase-ms")
      ok = number(options.eraseMs);
    else if (a == "--no-compress")
      options.acceptCompressed = false;
    else if (a == "--image-out")
      ok = value(imageOut);
    else if (a == "--firmware-out")
      ok = value(firmwareOut);
    else if (a == "--monitor")
      monitor = true;
    else if (a == "--drop-ack")
      ok = number(options.faults.dropAck);
    else if (a == "--corrupt-every")
      ok = number(options.faults.corruptEvery);
    else if (a == "--baud")
      ok = number(options.faults.baud);
    else if (a == "--close-after")
      ok = number(options.faults.closeAfter);
    else if (a == "--ola-universe")
      ok = number(olaUniverse) && olaUniverse >= 1 && olaUniverse <= v860::UniverseOutput::kMaxUniverse;
    else if (a == "--delay-ack") {
      // The value is N:MS, e.g. "3:250" gives delayAck 3 and delayMs 250; a missing colon or
      // either part failing ParseInt rejects the option.
      ok = value(v);
      const auto colon = v.find(':');
      ok = ok && colon != std::string::npos && ParseInt(v.substr(0, colon), options.faults.delayAck) &&
           ParseInt(v.substr(colon + 1), options.faults.delayMs);
    } else if (a == "--image-in") {
      ok = value(v);
      if (ok) {
        // A file larger than this limit is refused like an unreadable one, and the program exits
        // with status 2 before anything is opened.
        options.imageIn = ReadFile(v, 2097001);
        if (!options.imageIn) {
          std::fprintf(stderr, "v860-sim: cannot read %s (or larger than an image)\n", v.c_str());
          return 2;
        }
      }
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "v860-sim: bad argument %s\n", a.c_str());
      Usage();
      return 2;
    }
  }
  // At least one of the pty, TCP or UDP channels is required, otherwise no console could reach the
  // device.
  if (ptyPath.empty() && tcpAddress.empty() && udpAddress.empty()) {
    Usage();
    return 2;
  }

  // The universe as published to OLA, and the state last reported.
  std::unique_ptr<v860::OlaOutput> ola;
  if (olaUniverse > 0) {
    if (!v860::OlaOutput::Available()) {
      std::fprintf(stderr, "v860-sim: built without OLA, --ola-universe is not available\n");
      return 2;
    }
    ola = std::make_unique<v860::OlaOutput>();
    ola->SetUniverse(olaUniverse);
  }
  std::optional<std::array<std::uint8_t, 512>> published;
  // Starts at kConnecting, so the first change to kAbsent or kLost is always reported.
  v860::OutputState reported = v860::OutputState::kConnecting;

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  // Ignored so that writing to a TCP peer that has gone away fails with an error in flush instead
  // of ending the process.
  signal(SIGPIPE, SIG_IGN);

  v860::sim::Device device(options);
  // Device events reach standard output only with --monitor; the flush keeps them in order with
  // the channel lines printed at start.
  device.onEvent = [&](const std::string& line) {
    if (!monitor) return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  device.onImage = [&](const Bytes& image) {
    if (!imageOut.empty() && !WriteFileAtomically(imageOut, image))
      std::fprintf(stderr, "v860-sim: cannot write %s\n", imageOut.c_str());
  };
  device.onFirmware = [&](const Bytes& firmware) {
    if (!firmwareOut.empty() && !WriteFileAtomically(firmwareOut, firmware))
      std::fprintf(stderr, "v860-sim: cannot write %s\n", firmwareOut.c_str());
  };

  // Pseudo-terminal.
  Pty pty;
  Channel ptyChannel;
  if (!ptyPath.empty()) {
    pty.link = ptyPath;
    // Setup failures exit with status 1, while bad arguments exit with status 2.
    if (!pty.Open()) return 1;
    ptyChannel.fd = pty.master;
  }

  // TCP listener.
  int listener = -1;
  Channel tcpChannel;
  if (!tcpAddress.empty()) {
    const auto colon = tcpAddress.rfind(':');
    int port = 0;
    const std::optional<in_addr> address =
        colon == std::string::npos ? std::nullopt : LoopbackAddress(tcpAddress.substr(0, colon));
    if (!address || !ParseInt(tcpAddress.substr(colon + 1), port) || port > 65535) {
      std::fprintf(stderr, "v860-sim: --tcp needs 127.x.x.x:PORT, refused %s\n", tcpAddress.c_str());
      return 2;
    }
    listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // Lets a restarted simulator bind the same port while old connections on it are still closing.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = *address;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener, 4) != 0) {
      std::perror("v860-sim: tcp");
      return 1;
    }
    socklen_t len = sizeof sa;
    getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    SetNonBlocking(listener);
    std::printf("tcp %s:%d\n", tcpAddress.substr(0, colon).c_str(), ntohs(sa.sin_port));
    std::fflush(stdout);
  }

  // UDP: broadcasts arrive only on a socket bound to the any-address; senders outside
  // 127.0.0.0/8 are ignored and replies go to the loopback address given.
  Channel udpChannel;
  udpChannel.datagram = true;
  sockaddr_in replyTo{};
  if (!udpAddress.empty()) {
    const auto first = udpAddress.find(':');
    const auto second = udpAddress.find(':', first == std::string::npos ? 0 : first + 1);
    int port = 0, replyPort = 0;
    const std::optional<in_addr> address =
        first == std::string::npos ? std::nullopt : LoopbackAddress(udpAddress.substr(0, first));
    if (!address || second == std::string::npos || !ParseInt(udpAddress.substr(first + 1, second - first - 1), port) ||
        !ParseInt(udpAddress.substr(second + 1), replyPort) || port > 65535 || replyPort < 1 || replyPort > 65535) {
      std::fprintf(stderr, "v860-sim: --udp needs 127.x.x.x:PORT:REPLYPORT, refused %s\n", udpAddress.c_str());
      return 2;
    }
    udpChannel.fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(udpChannel.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      std::perror("v860-sim: udp");
      return 1;
    }
    socklen_t len = sizeof sa;
    getsockname(udpChannel.fd, reinterpret_cast<sockaddr*>(&sa), &len);
    SetNonBlocking(udpChannel.fd);
    replyTo.sin_family = AF_INET;
    replyTo.sin_addr = *address;
    replyTo.sin_port = htons(static_cast<std::uint16_t>(replyPort));
    std::printf("udp %d reply %s:%d\n", ntohs(sa.sin_port), udpAddress.substr(0, first).c_str(), replyPort);
    std::fflush(stdout);
  }
  std::printf("ready\n");
  std::fflush(stdout);

  Channel* current = nullptr;  // replies go where the last command came from
  bool stdinOpen = true;
  std::string stdinLine;
  // Time at which closed channels are reopened after the close fault; -1 while no reopen is
  // pending.
  std::int64_t reopenAt = -1;

  // Writes as much of `pending` as the descriptor takes; it stops at the first error or
  // would-block, and the rest waits for POLLOUT.
  auto flush = [](Channel& c) {
    if (c.fd < 0 || c.datagram) return;
    while (!c.pending.empty()) {
      const ssize_t n = write(c.fd, c.pending.data(), c.pending.size());
      if (n <= 0) return;
      c.pending.erase(c.pending.begin(), c.pending.begin() + n);
    }
  };
  // Also forgets `current` when it pointed at TCP, so later replies are not queued for a
  // connection that no longer exists.
  auto dropTcp = [&] {
    if (tcpChannel.fd >= 0) close(tcpChannel.fd);
    tcpChannel.fd = -1;
    tcpChannel.pending.clear();
    if (current == &tcpChannel) current = nullptr;
  };

  while (!g_stop) {
    std::vector<pollfd> fds;
    auto add = [&](int fd, short events) {
      if (fd >= 0) fds.push_back({fd, events, 0});
    };
    add(stdinOpen ? 0 : -1, POLLIN);
    // POLLOUT is requested only while bytes are pending, otherwise poll would return at once on
    // every pass for a writable descriptor.
    add(pty.master, static_cast<short>(POLLIN | (ptyChannel.pending.empty() ? 0 : POLLOUT)));
    add(listener, POLLIN);
    add(tcpChannel.fd, static_cast<short>(POLLIN | (tcpChannel.pending.empty() ? 0 : POLLOUT)));
    add(udpChannel.fd, POLLIN);
    int timeout = 200;
    // Waits exactly until the device's next reply is due (0 if already overdue); this replaces the
    // 200 ms default, which applies only while nothing is scheduled.
    if (const auto due = device.NextDueMs()) timeout = static_cast<int>(std::max<std::int64_t>(0, *due - NowMs()));
    if (reopenAt >= 0)
      timeout = std::min<int>(timeout, static_cast<int>(std::max<std::int64_t>(0, reopenAt - NowMs())));
    poll(fds.data(), fds.size(), timeout);

    for (const pollfd& p : fds) {
      if (!p.revents) continue;
      std::uint8_t buf[4096];
      // Standard input is split into lines; an end of file or read error stops polling it, but the
      // simulator keeps running.
      if (p.fd == 0) {
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) {
          stdinOpen = false;
          continue;
        }
        stdinLine.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = stdinLine.find('\n')) != std::string::npos) {
          const std::string line = stdinLine.substr(0, nl);
          stdinLine.erase(0, nl + 1);
          if (line == "quit") g_stop = 1;
          if (line.rfind("ir ", 0) == 0) {
            Bytes code;
            // At least one decoded byte is required; an empty or non-hex argument only prints a
            // complaint.
            if (v860::HexToBytes(line.substr(3), code).value_or(0) > 0)
              device.InjectInfrared(code, NowMs());
            else
              std::fprintf(stderr, "v860-sim: ir needs hex digits\n");
          }
        }
        // A partial line that grows past 4096 bytes without a newline is discarded, bounding the
        // buffer.
        if (stdinLine.size() > 4096) stdinLine.clear();
      } else if (p.fd == pty.master) {
        if (p.revents & POLLOUT) flush(ptyChannel);
        if (p.revents & POLLIN) {
          const ssize_t n = read(pty.master, buf, sizeof buf);
          if (n > 0) {
            // Replies now go back over the pty, because the device's output follows whichever
            // channel sent the latest bytes.
            current = &ptyChannel;
            device.Receive(buf, static_cast<std::size_t>(n), NowMs());
          }
        }
      } else if (p.fd == listener) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const int fd = accept(listener, reinterpret_cast<sockaddr*>(&from), &len);
        if (fd < 0) continue;
        if (!IsLoopback(from)) {
          close(fd);
          continue;
        }
        dropTcp();  // one console at a time: a new connection replaces the old one
        tcpChannel.fd = fd;
        SetNonBlocking(fd);
        // Each accepted console triggers Reopen on the device, as the timed reopen after the close
        // fault does.
        device.Reopen();
        if (monitor) std::printf("tcp connection from 127.x port %d\n", ntohs(from.sin_port)), std::fflush(stdout);
      } else if (p.fd == tcpChannel.fd) {
        if (p.revents & POLLOUT) flush(tcpChannel);
        // Hang-up and error are also handled by reading, so the read returns 0 or fails and the
        // connection is dropped.
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
          const ssize_t n = read(tcpChannel.fd, buf, sizeof buf);
          if (n <= 0) {
            // EAGAIN and EINTR are transient and keep the connection; end of file or any other
            // error drops it.
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) dropTcp();
            continue;
          }
          current = &tcpChannel;
          device.Receive(buf, static_cast<std::size_t>(n), NowMs());
        }
      } else if (p.fd == udpChannel.fd) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(udpChannel.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0 || !IsLoopback(from)) continue;
        // Only datagrams that unwrap as coming from the console produce a frame; anything else is
        // skipped.
        const auto frame = v860::UnwrapDatagram(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)),
                                                v860::Sender::kConsole);
        if (!frame) continue;
        current = &udpChannel;
        device.Receive(*frame, NowMs());
      }
    }

    // Replies that are due, to where the last command came from.
    const Bytes due = device.TakeDue(NowMs());
    if (!due.empty() && current) {
      if (current->datagram) {
        // The whole batch of due bytes goes out as one datagram to the configured reply address,
        // not to the datagram's sender.
        const Bytes datagram = v860::WrapDatagram(due, v860::Sender::kController);
        sendto(udpChannel.fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&replyTo),
               sizeof replyTo);
      } else {
        current->pending.insert(current->pending.end(), due.begin(), due.end());
        flush(*current);
      }
    }

    if (ola) {
      // `published` starts empty, so the first pass always offers the universe; afterwards it is
      // offered only when the 512 bytes change.
      if (published != device.Universe()) {
        published = device.Universe();
        ola->Offer(published->data());
      }
      const v860::OutputState state = ola->State();
      // Only transitions into kAbsent or kLost are printed, once each; recovery and repeated
      // states stay silent.
      if (state != reported && (state == v860::OutputState::kAbsent || state == v860::OutputState::kLost)) {
        std::fprintf(stderr, "v860-sim: %s\n", v860::OutputStatusText(state, olaUniverse).c_str());
      }
      reported = state;
    }

    // The close fault: drop the connection, take new ones a moment later.
    if (device.Closed() && reopenAt < 0) {
      if (current == &tcpChannel) dropTcp();
      if (current == &ptyChannel) {
        pty.Close();
        ptyChannel.fd = -1;
        ptyChannel.pending.clear();
      }
      current = nullptr;
      reopenAt = NowMs() + 500;
    }
    if (reopenAt >= 0 && NowMs() >= reopenAt) {
      reopenAt = -1;
      // The pty is recreated only if it was closed here; Open replaces the old symbolic link,
      // since it is still a link. The TCP listener stays open throughout.
      if (!ptyPath.empty() && pty.master < 0) {
        if (!pty.Open()) return 1;
        ptyChannel.fd = pty.master;
      }
      device.Reopen();
    }
  }

  // The link is removed only if the path still holds a symbolic link, so a file put there
  // meanwhile survives.
  if (!ptyPath.empty()) {
    struct stat st {};
    if (lstat(ptyPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(ptyPath.c_str());
  }
  pty.Close();
  return 0;
}
