// Work of a command over a real link (--link or a venue row), paced by the console's own
// scheduler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/console.h"
#include "ctl.h"
#include "link_target.h"

namespace v860 {
class SerialPortModule;
class TcpClientTransport;
class UdpLinkTransport;
}  // namespace v860

namespace v860::ctl {

// One console's connection to one controller for a command: the Qt transport of the target,
// given to the console's LinkConnection, which shakes hands and watches the link. The owner
// calls Tick() every 5 ms (it also ticks the console's scheduler) and starts its work once
// Ready(); before that, Failed() ends the attempt. A link that goes away is reported to the
// console's Link (ReportLost), so a running download, upload or upgrade fails naming why;
// Lost() keeps the text. The single-room commands and every room of a venue use it.
class LinkSession {
 public:
  static constexpr std::int64_t kConnectMs = 3000;
  // The controller's variant (A0 09) follows the handshake answer within this time.
  static constexpr std::int64_t kAfterHandshakeMs = 300;

  // `note` gets the lines a command prints on stderr: 连接成功！, the version, why the link
  // went away or could not be opened. May be empty.
  LinkSession(Console& console, const LinkTarget& target, const std::filesystem::path& dataDir,
              std::function<void(const std::string&)> note = {});
  // Closes the transport; nothing is reported from it afterwards.
  ~LinkSession();
  LinkSession(const LinkSession&) = delete;
  LinkSession& operator=(const LinkSession&) = delete;

  // Opens the transport and starts the connect sequence (a TCP connection completes later).
  // False when it cannot be opened; OpenProblem() says why ("串口打开失败：/dev/ttyUSB0", "UDP: ...").
  bool Open();
  // One 5 ms step: a serial hang-up check and the console's scheduler.
  void Tick();
  // The handshake was answered and the variant's time has passed.
  bool Ready() const;
  // Not ready and never will be: no answer within kConnectMs, or the link went away or was
  // refused before the handshake.
  bool Failed() const;
  const std::string& OpenProblem() const { return openProblem_; }
  // Why the link went away; empty while it holds.
  const std::string& Lost() const { return lost_; }
  // The loopback fuse's refusal of the target's address, naming it; empty when none.
  const std::string& Refusal() const { return refusal_; }
  // Detaches and closes the transport; nothing is reported from it afterwards.
  void Close();

 private:
  void Note(const std::string& text) const {
    if (note_) note_(text);
  }
  void Lose(const std::string& text, const std::string& reason);

  Console& console_;
  LinkTarget target_;
  std::filesystem::path dataDir_;
  std::function<void(const std::string&)> note_;
  std::unique_ptr<SerialPortModule> serial_;
  std::unique_ptr<TcpClientTransport> tcp_;
  std::unique_ptr<UdpLinkTransport> udp_;
  std::int64_t begin_ = 0;
  std::string openProblem_, lost_, refusal_;
};

// Opens the --link target and shakes hands, then runs `start` and ticks the console's
// scheduler every 5 ms until `done` holds. kUsage for a missing or unusable --link,
// kRefused when the controller did not answer, else kSuccess.
int RunOverLink(Context& ctx, const std::function<void(Console&)>& start, const std::function<bool(Console&)>& done);

}  // namespace v860::ctl
