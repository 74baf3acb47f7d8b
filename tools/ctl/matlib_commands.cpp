// matlib fixture / send: the material-library program's side of the messaging. It
// announces its receiver every second until the console describes the fixture its
// material editor shows, prints that, and (send) hands the console a material file.
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>

#include "app/atomic_file.h"
#include "quoted.h"
#include "ctl.h"
#include "ipc/material_library.h"
#include "ipc/message.h"
#include "ipc/message_protocol.h"
#include "platform/local_socket_channel.h"

namespace v860::ctl {

namespace {

// Seconds to wait for the console's fixture description when --timeout is not given.
constexpr double kDefaultTimeoutSeconds = 10;
// The hex of the file and the header must stay under the receiver's 4 MiB.
constexpr std::size_t kMaxMaterialBytes = (LocalSocketChannel::kMaxMessageBytes - 1024) / 2;

int Usage(Context& ctx, const std::string& message) {
  ctx.err << "v860ctl: " << message << "\n"
          << "usage: v860ctl matlib fixture [--timeout S]\n"
          << "       v860ctl matlib send IN.sc10 [--timeout S]\n";
  return kUsage;
}

// The whole text must parse, and the value must be finite, above 0 and at most 86400: "2.5" is
// accepted, while "2s", "0" and "" are refused.
std::optional<double> Seconds(const std::string& text) {
  char* end = nullptr;
  const double s = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(s) || s <= 0 || s > 86400) return std::nullopt;
  return s;
}

}  // namespace

int Matlib(Context& ctx) {
  const std::string& action = ctx.args[0];
  const bool send = action == "send";
  if (!send && action != "fixture") return Usage(ctx, "matlib: unknown action " + Quoted(action));
  // send needs its file in args[1]; fixture takes nothing besides the action.
  if (ctx.args.size() != (send ? 2u : 1u))
    return Usage(ctx, send ? "matlib send takes one file" : "matlib fixture takes no file");
  double timeout = kDefaultTimeoutSeconds;
  if (const auto it = ctx.values.find("--timeout"); it != ctx.values.end()) {
    const auto s = Seconds(it->second);
    if (!s) return Usage(ctx, "--timeout needs a number of seconds");
    timeout = *s;
  }

  std::string material;
  if (send) {
    const std::filesystem::path file(std::u8string(ctx.args[1].begin(), ctx.args[1].end()));
    // The size limit is passed to the read, so a larger file is refused before any messaging
    // starts.
    if (!ReadWholeFile(file, material, kMaxMaterialBytes)) {
      ctx.err << "素材文件无法读取或超过 " << kMaxMaterialBytes << " 字节：" << ctx.args[1] << "\n";
      return kRefused;
    }
  }

  // The application is held for the rest of the function because the timers and exec below need
  // it.
  auto app = EnsureApplication();
  std::string why;
  const std::optional<std::filesystem::path> folder = PrepareMessageFolder(&why);
  if (!folder) {
    ctx.err << "messaging folder refused: " << why << "\n";
    return kRefused;
  }
  LocalSocketChannel channel;
  channel.log = [&ctx](const std::string& line) { ctx.err << line << "\n"; };
  // The process id serves as the handle, naming this receiver's socket in the folder and in each
  // announcement.
  const auto handle = static_cast<std::uint64_t>(::getpid());
  if (!channel.Listen(*folder / HandleText(handle))) return kRefused;

  MessageProtocol protocol;
  protocol.SetRole(MessageRole::kServer, handle);
  channel.onMessage = [&protocol](const std::string& text) { protocol.Receive(text); };

  std::optional<int> exitCode;
  bool fixtureSeen = false, materialQueued = false;
  // Only the first code counts, so a late timeout cannot replace an earlier success or failure.
  const auto quit = [&exitCode](int code) {
    if (exitCode) return;
    exitCode = code;
    QCoreApplication::quit();
  };
  protocol.received = [&](const std::vector<std::string>& fields) {
    // Only the first fixture description is used; later ones, and every other message kind, are
    // ignored.
    if (fixtureSeen || fields.size() < 2 || fields[1] != kFixtureInfo) return;
    fixtureSeen = true;
    // Fields 2 up to 2+3+kChannels are printed one per line, with empty lines for missing fields,
    // so the output always has 3+kChannels lines.
    for (std::size_t i = 2; i < 2 + 3 + kChannels; ++i)
      ctx.out << (i < fields.size() ? fields[i] : std::string()) << "\n";
    ctx.out.flush();
    if (!send) {
      quit(kSuccess);
      return;
    }
    // The material goes as hex, doubling its size, which is why kMaxMaterialBytes halves the
    // message limit.
    protocol.QueueMessage(MessageBody(kMaterialData, {BytesToHex(Bytes(material.begin(), material.end()))}));
    materialQueued = true;
  };

  // The first announcement leaves at once; later ones when idle for a second.
  protocol.QueueMessage(MessageBody(kAnnounce, {HandleText(handle)}));
  QTimer timer;
  // Every 10 ms the protocol is asked for a message due to leave.
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    std::optional<OutgoingMessage> out = protocol.Tick();
    if (!out) return;
    // Only announcements and the material leave from here.
    const bool isMaterial =
        materialQueued && out->text.find(std::string(kFieldSeparator) + kMaterialData) != std::string::npos;
    channel.Send(*folder / kConsoleReceiver, out->text, [&, isMaterial](bool ok) {
      if (!isMaterial) return;  // an announcement nobody received is dropped, as the protocol does
      if (ok) {
        ctx.err << "素材已发送\n";
        quit(kSuccess);
      } else {
        ctx.err << "素材发送失败\n";
        quit(kRefused);
      }
    });
  });
  timer.start();
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&] {
    // Once a fixture description has arrived the deadline does nothing, so in send mode only the
    // send result ends the loop.
    if (fixtureSeen) return;
    ctx.err << "no fixture message from the console within " << timeout << " s\n";
    quit(kRefused);
  });
  // Rounded up to whole milliseconds: 0.0005 s waits 1 ms, and the largest value, 86400 s, still
  // fits in an int.
  deadline.start(static_cast<int>(std::ceil(timeout * 1000)));
  // If quit already ran, exec is skipped, since a quit made before the loop starts would not stop
  // it.
  if (!exitCode) QCoreApplication::exec();
  timer.stop();
  channel.Close();
  // Without a recorded code the result is kRefused.
  return exitCode.value_or(kRefused);
}

}  // namespace v860::ctl
