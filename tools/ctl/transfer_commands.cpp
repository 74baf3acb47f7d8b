// download, upload, upgrade: the device operations of the windows, run headless over a real
// link. The console's scheduler is ticked by a 5 ms timer, as in the GUI; the connect
// handshake comes first.
#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "app/clock.h"
#include "app/console.h"
#include "app/key_value.h"
#include "app/numbers.h"
#include "quoted.h"
#include "ctl.h"
#include "device/download.h"
#include "device/upgrade.h"
#include "device/upload.h"
#include "link_session.h"
#include "link_target.h"
#include "project/image_reader.h"
#include "project/project_files.h"

namespace v860::ctl {

namespace {

// What the windows would show in message boxes goes to stderr.
class StderrDialogs : public UserDialogs {
 public:
  explicit StderrDialogs(std::ostream& err) : err_(err) {}
  // Each yes/no question is echoed to err with a fixed suffix and answered false, since nobody is
  // there to reply.
  bool AskYesNo(const std::string& text) override {
    err_ << text << " (否)\n";
    return false;
  }
  void Inform(const std::string& text) override {
    err_ << text << "\n";
    // Every notice is also kept in informed, in the order it arrived.
    informed.push_back(text);
  }
  // Both file pickers return no path; the commands take their files from the command line instead.
  std::optional<std::string> OpenFile(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> SaveFile(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> informed;

 private:
  std::ostream& err_;
};

// One console over one real link, driven by a Qt event loop until the work says it is done.
class Session {
 public:
  // Members are built in declaration order: clock_ and dialogs_ exist before console_, which is
  // handed both, and console_ exists before connection_, which takes *console_. The link's log
  // lines go to ctx.err.
  Session(Context& ctx, const LinkTarget& target)
      : dialogs_(ctx.err),
        console_(std::make_unique<Console>(clock_, dialogs_, ctx.dataDir)),
        connection_(*console_, target, ctx.dataDir,
                    [&err = ctx.err](const std::string& line) { err << line << "\n"; }) {}

  Console& console() { return *console_; }

  // Opens the link, shakes hands, then runs `start` and ticks until `done` holds.
  // False when the link could not be opened or the controller did not answer.
  bool Run(const std::function<void()>& start, const std::function<bool()>& done) {
    // The link is opened before any timer exists, so a failed open returns at once and no event
    // loop runs.
    if (!connection_.Open()) {
      dialogs_.Inform("未连接！");
      return false;
    }
    // started flips once, on the first tick that finds the handshake Ready, so start runs exactly
    // once; failed records a handshake the link reports as failed.
    bool started = false, failed = false;
    QTimer timer;
    // A precise 5 ms timer stands in for the GUI's scheduler tick. Each timeout ticks the link
    // first, so both the handshake and the queued work move forward.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      connection_.Tick();
      // Until the handshake is Ready, done is not consulted; the tick only watches for Ready or
      // Failed.
      if (!started) {
        if (connection_.Ready()) {
          started = true;
          start();
        } else if (connection_.Failed()) {
          failed = true;
          QCoreApplication::quit();
        }
        return;
      }
      // After start, done is polled on every tick, and the loop ends on the first tick where it
      // holds.
      if (done()) QCoreApplication::quit();
    });
    timer.start();
    // exec blocks until one of the quit calls. The timer is stopped before the link closes, so no
    // tick can reach a closed link.
    QCoreApplication::exec();
    timer.stop();
    connection_.Close();
    if (failed) dialogs_.Inform("未连接！");
    // True even when start ran and the work itself failed; callers judge the work through their
    // own outcome.
    return !failed;
  }

 private:
  SteadyClock clock_;
  StderrDialogs dialogs_;
  std::unique_ptr<Console> console_;
  LinkSession connection_;
};

// A missing --link and an unparsable one are both reported on ctx.err and give nullopt, which the
// commands turn into kUsage.
std::optional<LinkTarget> LinkOption(Context& ctx) {
  const auto it = ctx.values.find("--link");
  if (it == ctx.values.end()) {
    ctx.err << "v860ctl: --link serial:DEVICE | wifi:HOST:PORT | tcpip:ADDR:PORT:LOCALPORT is required\n";
    return std::nullopt;
  }
  auto target = ParseLink(it->second);
  if (!target) ctx.err << "v860ctl: cannot use the link " << Quoted(it->second) << "\n";
  return target;
}

// Prints the step texts of the download window; percentages every 10 %.
class DownloadPrinter {
 public:
  explicit DownloadPrinter(std::ostream& err) : err_(err) {}
  // Only texts that start with one of the two progress prefixes and end in '%' are thinned; every
  // other step text is printed as it comes.
  void Step(const std::string& text) {
    const bool percent = !text.empty() && text.back() == '%';
    const std::string_view prefix = text.rfind("下载 ", 0) == 0 ? "下载 " : text.rfind("校验 ", 0) == 0 ? "校验 " : "";
    if (percent && !prefix.empty()) {
      // Switching prefixes resets the decade, so when the first prefix ends at 100% and the other
      // begins at 0%, both lines print.
      if (prefix != prefix_) lastTenth_ = -1;
      prefix_ = prefix;
      const int value = LeadingInteger(std::string_view(text).substr(prefix.size()));
      // Values in an already printed decade are dropped. For 3%, 7% and 12%, the decades are 0, 0
      // and 1, so only 3% and 12% are printed.
      if (value / 10 == lastTenth_) return;
      lastTenth_ = value / 10;
    }
    err_ << text << "\n";
  }

 private:
  std::ostream& err_;
  // Always views one of the string literals chosen in Step, so it stays valid.
  std::string_view prefix_;
  // No non-negative percentage falls in decade -1, so the first one always prints.
  int lastTenth_ = -1;
};

}  // namespace

int TransferDownload(Context& ctx) {
  const auto target = LinkOption(ctx);
  if (!target) return kUsage;
  // app owns the QCoreApplication only when this call created it. Because it is declared before
  // session, it is destroyed after session.
  auto app = EnsureApplication();
  Session session(ctx, *target);
  Console& console = session.console();
  // The image is loaded into the console's project before Run, so a refused file ends the command
  // before the link is opened.
  if (!ReadImageFile(ctx, ctx.args[0], console.project)) return kRefused;
  Download download(console);
  download.compress = ctx.flags.count("--compress") > 0;
  download.restartAfter = ctx.flags.count("--restart") > 0;
  download.verify = ctx.flags.count("--verify") > 0;
  DownloadPrinter printer(ctx.err);
  std::string compression;
  download.view.stepText = [&](const std::string& t) { printer.Step(t); };
  download.view.compressionText = [&](const std::string& t) {
    // Only the last non-empty compression text is kept; it is printed once, after the run.
    if (!t.empty()) compression = t;
  };
  std::optional<bool> outcome;
  download.onFinished = [&](bool ok) { outcome = ok; };
  const bool linked = session.Run(
      [&] {
        // downloadState is set to kRequested before Start, on the first tick after the handshake.
        console.downloadState = DownloadState::kRequested;
        download.Start();
      },
      // With a restart the F4 commands must leave before the link closes.
      [&] { return outcome.has_value() && console.link.Queue().empty() && !console.link.Holding(); });
  if (!compression.empty()) ctx.err << compression << "\n";
  // A failed link, a missing outcome or a false outcome each give kRefused.
  if (!linked || !outcome || !*outcome) return kRefused;
  ctx.out << (download.Verified() ? "下载成功！已校验\n" : "下载成功！\n");
  return kSuccess;
}

int TransferUpload(Context& ctx) {
  const auto target = LinkOption(ctx);
  if (!target) return kUsage;
  auto app = EnsureApplication();
  Session session(ctx, *target);
  Console& console = session.console();
  Upload upload(console);
  // lineOpen records whether infoAppend left text without a newline, so the next full line starts
  // on a line of its own.
  bool lineOpen = false;
  upload.view.infoLine = [&](const std::string& t) {
    if (lineOpen) ctx.err << "\n";
    lineOpen = false;
    ctx.err << t << "\n";
  };
  upload.view.infoAppend = [&](const std::string& t) {
    ctx.err << t;
    lineOpen = true;
  };
  // The project is read here only to check the image; the file gets the bytes as received.
  bool accepted = false;
  // loadImage both checks and loads the image. A refused verdict is shown through the dialogs,
  // accepted records the verdict, and the return value tells Upload whether the image was taken.
  upload.loadImage = [&](const Bytes& image) {
    const ImageVerdict verdict = LoadImage(console.project, image);
    if (verdict != ImageVerdict::kAccepted) console.dialogs.Inform(RefusalMessage(verdict));
    accepted = verdict == ImageVerdict::kAccepted;
    return accepted;
  };
  std::optional<bool> outcome;
  std::filesystem::path kept;
  // file is where the received bytes were kept; it is used below only when the image was refused.
  upload.onFinished = [&](bool ok, const std::filesystem::path& file) {
    outcome = ok;
    kept = file;
  };
  // Unlike download and upgrade, done waits only for the outcome and does not wait for the link
  // queue to drain.
  const bool linked = session.Run([&] { upload.Start(); }, [&] { return outcome.has_value(); });
  if (!linked || !outcome) return kRefused;
  if (!accepted) {
    // OUT keeps what it held; the bytes received are in the program folder's upload copy.
    if (!kept.empty()) ctx.err << "上传的数据保存在：" << kept.string() << "\n";
    return kRefused;
  }
  std::string reason;
  // The received Image() is written to the argument path, with reason filled on failure; the path
  // goes to stdout only on success.
  if (!WriteProjectFile(ctx.args[0], upload.Image(), &reason)) {
    ctx.err << "保存失败！" << reason << "：" << ctx.args[0] << "\n";
    return kRefused;
  }
  ctx.out << ctx.args[0] << "\n";
  return kSuccess;
}

int TransferUpgrade(Context& ctx) {
  const auto target = LinkOption(ctx);
  if (!target) return kUsage;
  auto app = EnsureApplication();
  Session session(ctx, *target);
  Console& console = session.console();
  Upgrade upgrade(console);
  bool lineOpen = false;
  upgrade.view.line = [&](const std::string& t) {
    if (lineOpen) ctx.err << "\n";
    lineOpen = false;
    ctx.err << t << "\n";
  };
  upgrade.view.append = [&](const std::string& t) {
    ctx.err << t;
    lineOpen = true;
  };
  std::optional<bool> outcome;
  upgrade.onFinished = [&](bool ok, const std::string&) { outcome = ok; };
  // The UTF-8 argument becomes a path through u8string, so a non-ASCII name is not passed through
  // the locale's encoding.
  const std::filesystem::path file(std::u8string(ctx.args[0].begin(), ctx.args[0].end()));
  const bool linked = session.Run(
      [&] {
        // If StartFromFile refuses the file, outcome becomes false at once, and the next tick ends
        // the loop once the link queue is empty and not holding.
        if (!upgrade.StartFromFile(file)) outcome = false;
      },
      [&] { return outcome.has_value() && console.link.Queue().empty() && !console.link.Holding(); });
  if (!linked || !outcome || !*outcome) return kRefused;
  return kSuccess;
}

// prepare runs on the console before the link is opened and can refuse. After that, only the link
// decides the result: a completed run gives kSuccess whatever the work did.
int RunOnLink(Context& ctx, const std::function<bool(Console&)>& prepare, const std::function<void(Console&)>& start,
              const std::function<bool(Console&)>& done) {
  const auto target = LinkOption(ctx);
  if (!target) return kUsage;
  auto app = EnsureApplication();
  Session session(ctx, *target);
  Console& console = session.console();
  if (!prepare(console)) return kRefused;
  const bool linked = session.Run([&] { start(console); }, [&] { return done(console); });
  return linked ? kSuccess : kRefused;
}

int RunOverLink(Context& ctx, const std::function<void(Console&)>& start, const std::function<bool(Console&)>& done) {
  // The same run as RunOnLink, with a prepare step that always accepts.
  return RunOnLink(
      ctx, [](Console&) { return true; }, start, done);
}

std::unique_ptr<QCoreApplication> EnsureApplication() {
  // Null when an application already exists, so the caller's handle owns nothing. argc and argv
  // are static because QCoreApplication keeps references to them for as long as it lives.
  if (QCoreApplication::instance()) return nullptr;
  static int argc = 1;
  static char name[] = "v860ctl";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace v860::ctl
