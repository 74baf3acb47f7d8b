/*
 * Runs a private olad for the tests. The constructor makes a temporary configuration folder where
 * every listed plugin but Dummy is off, and picks a free loopback port. Start forks and execs olad
 * on that port, as uid 65534 through setpriv when running as root, and polls for up to 20 s until
 * a client connects. Stop sends SIGTERM, then SIGKILL after about 5 s. Each Patch and Fetch opens
 * a fresh Client, whose select loop runs until the answer's callback or a 5 s timeout ends it.
 */
#include "olad.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <ola/Callback.h>
#include <ola/DmxBuffer.h>
#include <ola/client/OlaClient.h>
#include <ola/io/SelectServer.h>
#include <ola/network/IPV4Address.h>
#include <ola/network/SocketAddress.h>
#include <ola/network/TCPSocket.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace v860::test {

namespace {

// Every plugin this OLA knows; all but Dummy stay off, so nothing reaches for a network
// (the tests' namespace has only loopback anyway) or for serial and USB devices.
const char* const kPlugins[] = {"artnet",   "e131",  "espnet",   "ftdidmx", "gpio",   "karate",
                                "kinet",    "milinst", "opendmx", "openpixelcontrol", "osc", "pathport",
                                "renard",   "sandnet", "shownet", "spi",    "stageprofi", "uartdmx",
                                "usbdmx",   "usbserial", "dmx4linux", "nanoleaf"};

// Binds port 0 on loopback so the kernel picks a free port, reads it back and releases it; returns
// 0 if any step fails.
int FreeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Keeps the last 600 characters of a log, enough to quote why olad failed.
std::string Tail(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  const std::string all = s.str();
  return all.size() > 600 ? all.substr(all.size() - 600) : all;
}

// One request to olad over a client connection of our own, run until it answers.
class Client {
 public:
  // Up stays false when the connect or the client setup fails; every request then answers empty or
  // false.
  explicit Client(int port) {
    socket_.reset(ola::network::TCPSocket::Connect(
        ola::network::IPV4SocketAddress(ola::network::IPV4Address::Loopback(), static_cast<std::uint16_t>(port))));
    if (!socket_) return;
    client_ = std::make_unique<ola::client::OlaClient>(socket_.get());
    if (!client_->Setup()) {
      client_.reset();
      return;
    }
    ss_.AddReadDescriptor(socket_.get());
  }
  // Only a set-up client registered its socket, so only then is it removed and the client stopped.
  ~Client() {
    if (!client_) return;
    ss_.RemoveReadDescriptor(socket_.get());
    client_->Stop();
  }
  bool Up() const { return client_ != nullptr; }

  std::optional<Universe512> Fetch(int universe) {
    if (!client_) return std::nullopt;
    done_ = false;
    // The answer arrives in Fetched, which ends the loop that Wait runs.
    client_->FetchDMX(static_cast<unsigned>(universe), ola::NewSingleCallback(this, &Client::Fetched));
    Wait();
    return fetched_;
  }
  bool Patch(int universe) {
    if (!client_) return false;
    done_ = false;
    // The Dummy plugin's first device has alias 1 and one output port, 0.
    client_->Patch(1, 0, ola::client::OUTPUT_PORT, ola::client::PATCH, static_cast<unsigned>(universe),
                   ola::NewSingleCallback(this, &Client::Set));
    Wait();
    return setOk_;
  }

 private:
  // The 5 s timeout ends the loop when olad never answers. Olad makes a new Client per request, so
  // a timeout yields an empty fetch or a false patch.
  void Wait() {
    const auto timeout = ss_.RegisterSingleTimeout(5000, ola::NewSingleCallback(this, &Client::Stop));
    ss_.Run();
    ss_.RemoveTimeout(timeout);
  }
  void Stop() { ss_.Terminate(); }
  void Fetched(const ola::client::Result& result, const ola::client::DMXMetadata&, const ola::DmxBuffer& data) {
    fetched_.reset();
    if (result.Success()) {
      Universe512 u{};
      // length goes in as the room available, 512, and Get copies at most that; a shorter universe
      // leaves the rest at 0.
      unsigned int length = static_cast<unsigned int>(u.size());
      data.Get(u.data(), &length);
      fetched_ = u;
    }
    ss_.Terminate();
  }
  void Set(const ola::client::Result& result) {
    setOk_ = result.Success();
    ss_.Terminate();
  }

  ola::io::SelectServer ss_;
  std::unique_ptr<ola::network::TCPSocket> socket_;
  std::unique_ptr<ola::client::OlaClient> client_;
  bool done_ = false;
  bool setOk_ = false;
  std::optional<Universe512> fetched_;
};

}  // namespace

// mkdtemp fills in the XXXXXX in place; dir_ stays empty on failure, and Start then refuses to
// run.
Olad::Olad() {
  char name[] = "/tmp/v860-olad-XXXXXX";
  if (mkdtemp(name)) dir_ = name;
  // Each listed plugin gets a file that turns it off; Dummy is on with one device and a count of 0
  // for each of its other device kinds.
  for (const char* plugin : kPlugins) WriteFile(dir_ / ("ola-" + std::string(plugin) + ".conf"), "enabled = false\n");
  WriteFile(dir_ / "ola-dummy.conf",
            "enabled = true\ndummy_device_count = 1\nadvanced_dimmer_count = 0\ndimmer_count = 0\n"
            "dimmer_subdevice_count = 0\nmoving_light_count = 0\nnetwork_device_count = 0\n"
            "sensor_device_count = 0\nack_timer_count = 0\n");
  // The port is chosen once, so a restarted olad listens where the console already looks.
  port_ = FreeTcpPort();
}

Olad::~Olad() {
  Stop();
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

bool Olad::Start() {
  if (dir_.empty() || port_ == 0) {
    why_ = "no temporary folder or free port";
    return false;
  }
  const bool root = geteuid() == 0;
  // olad refuses to run as root: it runs as nobody, who must own its configuration folder.
  if (root && chown(dir_.c_str(), 65534, 65534) != 0) {
    why_ = "cannot hand the configuration folder to nobody";
    return false;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    if (root && chown(entry.path().c_str(), 65534, 65534) != 0) {
      why_ = "cannot hand the configuration files to nobody";
      return false;
    }
  const std::string log = (dir_ / "olad.log").string();
  const std::string portText = std::to_string(port_);
  std::vector<std::string> args;
  // As root, the command is wrapped in setpriv, so olad starts without root and without
  // supplementary groups.
  if (root) args = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  for (const char* a : {"olad", "--config-dir"}) args.emplace_back(a);
  args.push_back(dir_.string());
  // Turns off the web server and DNS-SD registration and sets the RPC port chosen in the
  // constructor.
  for (const char* a : {"--no-http", "--no-register-with-dns-sd", "--rpc-port"}) args.emplace_back(a);
  args.push_back(portText);
  args.emplace_back("--log-level");
  args.emplace_back("2");
  pid_ = fork();
  // In the child, stdout and stderr go to the log, appended across restarts, so Tail can quote it.
  // _exit(127) follows a failed exec without running the parent's exit handlers.
  if (pid_ == 0) {
    std::FILE* out = std::fopen(log.c_str(), "a");
    if (out) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    _exit(127);
  }
  if (pid_ < 0) {
    why_ = "fork failed";
    return false;
  }
  // Generous: a loaded machine may take seconds to load the plugins.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    // A child that has already ended is reaped and reported with the log tail, instead of waiting
    // out the 20 s.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why_ = "olad ended at start: " + Tail(log);
      return false;
    }
    // olad is ready once a client connection and its setup succeed; it is polled every 50 ms.
    if (Client(port_).Up()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why_ = "olad did not answer within 20 s: " + Tail(log);
  Stop();
  return false;
}

void Olad::Stop() {
  // Nothing to do when no child runs.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // SIGTERM gets 200 × 25 ms = 5 s to work; after that, SIGKILL and a blocking wait reap the
  // child.
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Each call opens its own connection, so it keeps working across olad restarts.
bool Olad::PatchDummyOutput(int universe) { return Client(port_).Patch(universe); }

std::optional<Universe512> Olad::Fetch(int universe) { return Client(port_).Fetch(universe); }

// Polls every 20 ms until the universe equals expected or ms have passed. At least one fetch
// happens even for ms 0, and *last keeps the latest successful reading.
bool Olad::WaitFor(int universe, const Universe512& expected, int ms, Universe512* last) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    const auto got = Fetch(universe);
    if (got && last) *last = *got;
    if (got == expected) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace v860::test
