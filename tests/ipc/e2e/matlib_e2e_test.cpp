// The console's receiver in-process and v860ctl matlib as the material-library program,
// over Unix-domain sockets in a runtime folder of each test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/ui/startup.h"
#include "ipc/message.h"
#include "ipc/ui/receive_window.h"
#include "materials/material_file.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace v860 {
namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8, so paths with non-ASCII
// characters reach QProcess arguments intact.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// getline drops the text's final newline without adding an empty entry, but a blank line before it
// still counts, which the check lines[42] == "" relies on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A runtime folder of the test's own for everything started in it.
struct RuntimeFolder {
  // Points XDG_RUNTIME_DIR at a fresh temporary folder for the object's lifetime, recording the
  // old value and whether it was set at all. QProcess children inherit this environment by
  // default, so v860ctl looks in the same folder as the in-process receiver.
  RuntimeFolder() {
    saved = qgetenv("XDG_RUNTIME_DIR");
    hadValue = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path().string()));
  }
  // Restores the exact prior state, so a variable that was unset stays unset instead of becoming
  // an empty string.
  ~RuntimeFolder() {
    if (hadValue)
      qputenv("XDG_RUNTIME_DIR", saved);
    else
      qunsetenv("XDG_RUNTIME_DIR");
  }
  // The message folder inside the runtime folder; PrepareMessageFolder is expected to return
  // exactly this path.
  std::filesystem::path Folder() const { return dir.path() / "v860"; }
  // Members are destroyed after the destructor body, so the variable is restored before the
  // temporary folder goes away.
  test::TempFolder dir;
  QByteArray saved;
  bool hadValue = false;
};

// Result of one v860ctl run; exitCode stays -1 and both outputs stay empty when the run times out.
struct CtlRun {
  int exitCode = -1;
  std::string out, err;
};

// A console with its message receiver, its scheduler ticked as the main window does.
struct ConsoleSide {
  // Builds the console and its receive window, starts listening, then ticks the scheduler every 5
  // ms from a Qt timer, so scheduled replies go out while a test waits for v860ctl.
  explicit ConsoleSide(const std::filesystem::path& programFolder)
      : console(clock, dialogs, programFolder), window(console) {
    window.Listen();
    tick.setInterval(5);
    // The timer fires only while Qt events are processed, which the wait in Ctl depends on.
    QObject::connect(&tick, &QTimer::timeout, [this] { console.scheduler.Tick(); });
    tick.start();
  }
  SteadyClock clock;
  ScriptedDialogs dialogs;
  // Declared before window, so the console is built first and destroyed after the window that is
  // built from it.
  Console console;
  ReceiveWindow window;
  QTimer tick;
};

// v860ctl started in the background while the console's event loop keeps running.
CtlRun Ctl(const QStringList& args) {
  // There is no blocking waitForFinished here, so the in-process receiver can keep handling
  // messages; WaitFor polls the process state for up to 20 s.
  QProcess ctl;
  ctl.start(QStringLiteral(V860_CTL_PATH), args);
  CtlRun run;
  // On timeout the child is killed and waited on for at most a second, and the run reports -1 with
  // no output.
  if (!test::WaitFor([&] { return ctl.state() == QProcess::NotRunning; }, 20000)) {
    ctl.kill();
    ctl.waitForFinished(1000);
    return run;
  }
  // A crashed or killed v860ctl counts as -1 and not as whatever exit code QProcess would report.
  run.exitCode = ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
  // Both streams are read once, after exit, from what QProcess buffered.
  run.out = ctl.readAllStandardOutput().toStdString();
  run.err = ctl.readAllStandardError().toStdString();
  return run;
}

// Runs the fixture query first with the material editor active, then sends a material file and
// checks that the console's loader sees its exact bytes.
TEST(MatlibExchange, FixtureIsDescribedAndAMaterialArrivesInTheEditor) {
  RuntimeFolder runtime;
  test::TempFolder program;
  ConsoleSide side(program.path());
  ASSERT_TRUE(side.window.Receiving());
  Console& console = side.console;
  // The fixture message is three header fields and then descriptions 1 to 40 from index 3.
  // Description 1 is lines[3], description 6 is lines[8], and the unset description 40 is the
  // empty lines[42].
  Fixture& f = console.project.fixtures[2];
  f.name = u"摇头灯";
  f.unitCount = 4;
  f.channelCount = 6;
  f.channelDescription[1] = u"水平";
  f.channelDescription[6] = u"频闪";
  console.selection.fixture = 2;
  console.activeEditor = ActiveEditor::kMaterial;

  // Both spellings of the option, '--timeout 5' and '--timeout=5', are exercised across these
  // tests.
  CtlRun run =
      Ctl({QStringLiteral("matlib"), QStringLiteral("fixture"), QStringLiteral("--timeout"), QStringLiteral("5")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  // 43 lines: name, unit count, channel count, then forty channel descriptions.
  ASSERT_EQ(lines.size(), 43u) << run.out;
  EXPECT_EQ(lines[0], "摇头灯");
  EXPECT_EQ(lines[1], "4");
  EXPECT_EQ(lines[2], "6");
  EXPECT_EQ(lines[3], "水平");
  EXPECT_EQ(lines[8], "频闪");
  EXPECT_EQ(lines[42], "");

  // The material: every byte value, so the hex and the file carry them all.
  std::string material = "\x17\x03\x30";
  // Three leading bytes followed by 0 to 255, so NUL, newline and high bytes all have to survive
  // the hex text and the temporary file.
  for (int i = 0; i < 256; ++i) material.push_back(static_cast<char>(i));
  program.Write("in.sc10", material);
  std::vector<std::string> loaded;
  // Replaces the console's loader so the test records the bytes of the file it is given, read
  // while that file still exists.
  console.loadMaterialFromFile = [&](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    loaded.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  };
  console.activeEditor = ActiveEditor::kNone;  // the fixture message now says the editor is not shown
  // send also prints the 43-line fixture message it gets back.
  run = Ctl({QStringLiteral("matlib"), QStringLiteral("send"), Q((program / "in.sc10").string()),
             QStringLiteral("--timeout=5")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 43u);
  EXPECT_EQ(lines[0], kNotMaterialEditor);
  // Loading happens on a later scheduler tick, so it is awaited and not checked right away.
  ASSERT_TRUE(test::WaitFor([&] { return !loaded.empty(); }, 3000));
  EXPECT_EQ(loaded, std::vector<std::string>{material});
  // The temporary file is gone once the material has been loaded.
  EXPECT_FALSE(std::filesystem::exists(program / "sctemp.sc10"));
  // Only the first ten characters of the window's received-message field are compared.
  EXPECT_EQ(side.window.findChild<QLineEdit*>(QStringLiteral("Text接收消息"))->text().left(10),
            QStringLiteral("->Msg协议[00"));
}

// Starts the whole console; the socket file in the message folder shows it registered itself as
// the receiver.
TEST(MatlibExchange, TheStartedConsoleIsRegisteredForMessages) {
  RuntimeFolder runtime;
  test::TempFolder program;
  ScriptedDialogs dialogs;
  const auto app = StartConsole(Q(program.path().string()), &dialogs);
  EXPECT_TRUE(std::filesystem::exists(runtime.Folder() / kConsoleReceiver));
  const CtlRun run =
      Ctl({QStringLiteral("matlib"), QStringLiteral("fixture"), QStringLiteral("--timeout"), QStringLiteral("5")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The freshly started console answers with kNotMaterialEditor in the first field.
  EXPECT_EQ(Lines(run.out).at(0), kNotMaterialEditor);
}

// The whole console: a material sent by the library lands in the edited material of the
// material editor, and the temporary file is gone.
TEST(MatlibExchange, AMaterialSentToTheStartedConsoleIsInTheEditedMaterial) {
  RuntimeFolder runtime;
  test::TempFolder program;
  ScriptedDialogs dialogs;
  const auto app = StartConsole(Q(program.path().string()), &dialogs);
  Console& console = *app->console;
  // Fixture 1 has two units, at addresses 1 and 4, and three channels. The file is saved against
  // this fixture, so the loaded values map onto the same units and channels.
  Fixture& f = console.project.fixtures[1];
  f.name = u"帕灯";
  f.unitCount = 2;
  f.channelCount = 3;
  f.unitAddress[1] = 1;
  f.unitAddress[2] = 4;
  // The edited material read below is MaterialAt(1, 5), matching the first two selection values.
  console.selection = {1, 5, 1, 1};

  Material sent;
  sent.name = u"流水";
  sent.stepCount = 2;
  for (int c = 1; c <= 3; ++c) sent.channelUsed[static_cast<std::size_t>(c)] = 1;
  // Each value encodes step, unit and channel, so a mix-up shows at once: step 2, unit 1, channel
  // 3 gives 213. The step times are 10 and 20.
  for (int s = 1; s <= 2; ++s) {
    sent.SetStepTime(s, static_cast<std::uint8_t>(10 * s));
    for (int u = 1; u <= 2; ++u)
      for (int c = 1; c <= 3; ++c) sent.SetValue(s, u, c, static_cast<std::uint8_t>(s * 100 + u * 10 + c));
  }
  // An empty string from SaveMaterialFile means it wrote the file without error.
  ASSERT_EQ(SaveMaterialFile(program / "in.sc10", sent, f), "");

  const CtlRun run = Ctl({QStringLiteral("matlib"), QStringLiteral("send"), Q((program / "in.sc10").string()),
                          QStringLiteral("--timeout=5")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const Material& edited = console.project.MaterialAt(1, 5);
  // The console loads on a later tick, so the test polls until the edited material has both steps.
  ASSERT_TRUE(test::WaitFor([&] { return edited.stepCount == 2; }, 3000));
  EXPECT_EQ(edited.name, sent.name);
  for (int s = 1; s <= 2; ++s) {
    EXPECT_EQ(edited.StepTime(s), 10 * s);
    for (int u = 1; u <= 2; ++u)
      for (int c = 1; c <= 3; ++c) EXPECT_EQ(edited.Value(s, u, c), s * 100 + u * 10 + c) << s << u << c;
  }
  // Removal of the temporary file may trail the load, so it is awaited too.
  EXPECT_TRUE(test::WaitFor([&] { return !std::filesystem::exists(program / "sctemp.sc10"); }, 1000));
}

// With nothing listening, a 0.3 s timeout makes v860ctl exit with code 1 and name the missing
// fixture message on stderr.
TEST(MatlibExchange, NoConsoleMeansExitOneAfterTheTimeout) {
  RuntimeFolder runtime;
  const CtlRun run =
      Ctl({QStringLiteral("matlib"), QStringLiteral("fixture"), QStringLiteral("--timeout"), QStringLiteral("0.3")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("no fixture message"), std::string::npos) << run.err;
  // Its own socket is gone with it.
  std::size_t left = 0;
  // directory_iterator throws if the folder is missing, so this needs v860ctl to have made the
  // folder, and a count of zero means it removed its own socket.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(runtime.Folder())) ++left;
  EXPECT_EQ(left, 0u);
}

TEST(MessageFolder, IsMadePrivateAndRefusedWhenItIsNot) {
  RuntimeFolder runtime;
  std::string why;
  ASSERT_EQ(PrepareMessageFolder(&why), runtime.Folder()) << why;
  struct stat st {};
  ASSERT_EQ(::lstat(runtime.Folder().c_str(), &st), 0);
  // Only the permission bits are compared; 0700 is owner-only access.
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // After loosening the folder to 0755 it is refused, and the reason given names the required
  // 0700.
  ASSERT_EQ(::chmod(runtime.Folder().c_str(), 0755), 0);
  EXPECT_FALSE(PrepareMessageFolder(&why));
  EXPECT_NE(why.find("0700"), std::string::npos) << why;
  test::TempFolder program;
  {
    ConsoleSide side(program.path());
    EXPECT_FALSE(side.window.Receiving());
    EXPECT_FALSE(std::filesystem::exists(runtime.Folder() / kConsoleReceiver));
  }
  // A link or a file in its place is no folder of ours.
  std::filesystem::remove(runtime.Folder());
  std::filesystem::create_directory(runtime.dir / "elsewhere");
  // A symlink named like the folder is refused even though its target is a real directory.
  std::filesystem::create_directory_symlink(runtime.dir / "elsewhere", runtime.Folder());
  EXPECT_FALSE(PrepareMessageFolder(&why));
  std::filesystem::remove(runtime.Folder());
  // A regular file at the folder's name is refused as well.
  runtime.dir.Write("v860", "x");
  EXPECT_FALSE(PrepareMessageFolder(&why));
}

TEST(MessageFolder, StaleSocketIsReplacedLiveOneLeftAlone) {
  RuntimeFolder runtime;
  ASSERT_TRUE(PrepareMessageFolder());
  const std::filesystem::path socketPath = runtime.Folder() / kConsoleReceiver;
  // A socket file whose receiver is gone.
  {
    // Binding and then closing without listen leaves a socket file that refuses connections: a
    // stale socket.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strncpy keeps the last byte free, and the zero-initialized address supplies the terminating
    // NUL.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  test::TempFolder program;
  // The first console replaces the stale file and receives.
  ConsoleSide first(program.path());
  EXPECT_TRUE(first.window.Receiving());
  {
    std::vector<std::string> log;
    SteadyClock clock;
    ScriptedDialogs dialogs;
    Console console(clock, dialogs, program.path());
    LocalSocketChannel second;
    second.log = [&](const std::string& line) { log.push_back(line); };
    // A second channel on a path where a receiver is alive refuses to take it over and logs
    // exactly one line.
    EXPECT_FALSE(second.Listen(socketPath));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("another program is receiving"), std::string::npos);
  }
  // The first still receives.
  std::vector<std::string> got;
  // Replacing onMessage on the first receiver shows it still takes messages after the refused
  // attempt.
  first.window.channel.onMessage = [&](const std::string& text) { got.push_back(text); };
  LocalSocketChannel sender;
  // Sent without a callback; delivery is checked only on the receiving side.
  sender.Send(socketPath, "hello");
  ASSERT_TRUE(test::WaitFor([&] { return !got.empty(); }, 3000));
  EXPECT_EQ(got, std::vector<std::string>{"hello"});
}

TEST(LocalSocket, MessagesOverFourMebibytesAreDroppedUnread) {
  RuntimeFolder runtime;
  ASSERT_TRUE(PrepareMessageFolder());
  LocalSocketChannel receiver;
  std::vector<std::string> log;
  receiver.log = [&](const std::string& line) { log.push_back(line); };
  std::vector<std::size_t> got;
  receiver.onMessage = [&](const std::string& text) { got.push_back(text.size()); };
  ASSERT_TRUE(receiver.Listen(runtime.Folder() / "r"));

  LocalSocketChannel sender;
  sender.log = [](const std::string&) {};
  std::vector<bool> results;
  const auto done = [&](bool ok) { results.push_back(ok); };
  // One byte over the limit. Only the completion of this send is awaited; the receiver must drop
  // the message without passing it on.
  sender.Send(runtime.Folder() / "r", std::string(LocalSocketChannel::kMaxMessageBytes + 1, 'A'), done);
  ASSERT_TRUE(test::WaitFor([&] { return results.size() == 1; }, 10000));
  // Exactly kMaxMessageBytes gets through, so the limit is inclusive.
  sender.Send(runtime.Folder() / "r", std::string(LocalSocketChannel::kMaxMessageBytes, 'B'), done);
  ASSERT_TRUE(test::WaitFor([&] { return got.size() == 1; }, 10000));
  EXPECT_EQ(got, std::vector<std::size_t>{static_cast<std::size_t>(LocalSocketChannel::kMaxMessageBytes)});
  ASSERT_FALSE(log.empty());
  // The first log line reports the drop and names the 4 MiB limit.
  EXPECT_NE(log[0].find("4 MiB"), std::string::npos);

  // No receiver at all: the send says so.
  results.clear();
  // Nothing is bound at this path, so the callback reports false.
  sender.Send(runtime.Folder() / "nobody", "x", done);
  ASSERT_TRUE(test::WaitFor([&] { return results.size() == 1; }, 3000));
  EXPECT_FALSE(results[0]);
}

// A raw connection to `path` (-1 when refused).
int RawConnect(const std::filesystem::path& path) {
  // The connect is blocking; on failure the descriptor is closed and -1 is returned, and
  // SOCK_CLOEXEC keeps the descriptor out of forked-and-exec'd children.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // The microsecond parts are summed before dividing, so a sum above one million simply adds a
  // second.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Connections that never write, and a flood that keeps reconnecting, do not keep a
// message out: a new connection closes the oldest, and a silent one is closed quickly.
TEST(LocalSocket, IdleConnectionsDoNotKeepAMessageOut) {
  RuntimeFolder runtime;
  ASSERT_TRUE(PrepareMessageFolder());
  LocalSocketChannel receiver;
  std::vector<std::string> got;
  receiver.onMessage = [&](const std::string& text) { got.push_back(text); };
  ASSERT_TRUE(receiver.Listen(runtime.Folder() / "r"));
  std::vector<int> idle;
  // Opens three times the connection limit; connects that fail come back as -1 and are skipped
  // when closing.
  for (int i = 0; i < 3 * LocalSocketChannel::kMaxConnections; ++i) idle.push_back(RawConnect(runtime.Folder() / "r"));
  // The receiver settles at exactly its limit, after closing the oldest connections to make room
  // for new ones.
  ASSERT_TRUE(test::WaitFor([&] { return receiver.Connections() == LocalSocketChannel::kMaxConnections; }, 3000));

  LocalSocketChannel sender;
  std::vector<bool> results;
  sender.Send(runtime.Folder() / "r", "through", [&](bool ok) { results.push_back(ok); });
  // Well within the time a silent connection is given.
  ASSERT_TRUE(test::WaitFor([&] { return !got.empty(); }, LocalSocketChannel::kIdleMs / 2));
  EXPECT_EQ(got, std::vector<std::string>{"through"});
  EXPECT_EQ(results, std::vector<bool>{true});
  // The silent ones are closed after their second.
  EXPECT_TRUE(test::WaitFor([&] { return receiver.Connections() == 0; }, 3 * LocalSocketChannel::kIdleMs));
  for (const int fd : idle)
    if (fd >= 0) ::close(fd);
}

// A receiver that never takes its connections: sends give up within their time once its
// queue is full, at most a few are under way, and nothing spins.
TEST(LocalSocket, AReceiverThatNeverAcceptsCostsNothing) {
  RuntimeFolder runtime;
  ASSERT_TRUE(PrepareMessageFolder());
  const std::filesystem::path path = runtime.Folder() / "deaf";
  const int deaf = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(deaf, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // With backlog 1 and no accept, the kernel queue fills after very few connections.
  ASSERT_EQ(::listen(deaf, 1), 0);

  LocalSocketChannel sender;
  sender.log = [](const std::string&) {};
  int done = 0, most = 0;
  const double cpu = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  // Sends start as fast as the loop runs, and events are processed each round so they can
  // progress. Sampling Sending() after each start records the most in progress at once.
  for (int i = 0; i < 200; ++i) {
    sender.Send(path, "announce", [&](bool) { ++done; });
    most = std::max(most, sender.Sending());
    QCoreApplication::processEvents();
  }
  // Every send must call back, succeeding or not, within kSendMs plus 2 s of slack.
  ASSERT_TRUE(test::WaitFor([&] { return done == 200; }, LocalSocketChannel::kSendMs + 2000));
  EXPECT_LE(most, LocalSocketChannel::kMaxSending);
  EXPECT_EQ(sender.Sending(), 0);
  // Waiting out the sends that were taken costs no processor time to speak of.
  QTest::qWait(500);
  // CPU time must stay under half the elapsed wall time; for example, 4 s elapsed allows under 2
  // s. Sends therefore wait and do not poll in a busy loop.
  EXPECT_LT(CpuSeconds() - cpu, 0.5 * static_cast<double>(wall.elapsed()) / 1000.0);
  ::close(deaf);
}

// A stream of connections from another local process (connect, close, again, with a couple
// of hundred held open) does not keep a real message out: it arrives within its send time.
TEST(LocalSocket, AFloodOfConnectionsDoesNotStarveMessages) {
  RuntimeFolder runtime;
  ASSERT_TRUE(PrepareMessageFolder());
  const std::filesystem::path path = runtime.Folder() / "r";
  LocalSocketChannel receiver;
  receiver.log = [](const std::string&) {};
  std::vector<std::string> got;
  // rfind(prefix, 0) == 0 is a prefix test: only texts starting with "real" are kept, so noise is
  // ignored.
  receiver.onMessage = [&](const std::string& text) {
    if (text.rfind("real", 0) == 0) got.push_back(text);
  };
  ASSERT_TRUE(receiver.Listen(path));
  std::atomic<bool> stop{false};
  std::atomic<long> floods{0};
  // Connects without blocking as fast as possible, keeps at most 200 connections open and closes
  // the oldest beyond that, until stop is set.
  std::thread flooder([&] {
    std::deque<int> open;
    while (!stop) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        ++floods;
        // Every other one says something that is no message of ours, the rest say nothing.
        if (floods % 2 == 0) (void)!::write(fd, "noise\n", 6);
        open.push_back(fd);
      } else {
        ::close(fd);
      }
      while (open.size() > 200) {
        ::close(open.front());
        open.pop_front();
      }
    }
    for (const int fd : open) ::close(fd);
  });
  // The flood is well under way, with over 2000 connections, before any real send.
  ASSERT_TRUE(test::WaitFor([&] { return floods > 2000; }, 20000));
  LocalSocketChannel sender;
  sender.log = [](const std::string&) {};
  std::vector<bool> results;
  // One send at a time: each waits for its callback before the next starts.
  for (int i = 0; i < 3; ++i) {
    sender.Send(path, "real " + std::to_string(i), [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(test::WaitFor([&] { return results.size() == static_cast<std::size_t>(i) + 1; },
                              LocalSocketChannel::kSendMs + 2000));
  }
  // Each one within its send time, with the flood still running.
  ASSERT_TRUE(test::WaitFor([&] { return got.size() == 3; }, LocalSocketChannel::kSendMs));
  stop = true;
  flooder.join();
  EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
  // The messages arrive in the order they were sent.
  EXPECT_EQ(got, (std::vector<std::string>{"real 0", "real 1", "real 2"}));
}

// A receiver whose queue is full for the moment is tried again within the send's time.
TEST(LocalSocket, ASendWaitsOutAMomentarilyFullQueue) {
  RuntimeFolder runtime;
  ASSERT_TRUE(PrepareMessageFolder());
  const std::filesystem::path path = runtime.Folder() / "busy";
  const int busy = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(busy, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  // Fill the queue until a connection is refused for now.
  std::vector<int> queued;
  // Connects without blocking until the queue is full, which a Unix stream socket reports as
  // EAGAIN; 64 caps the loop.
  for (int i = 0; i < 64; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      ::close(fd);
      break;
    }
    queued.push_back(fd);
  }
  LocalSocketChannel sender;
  sender.log = [](const std::string&) {};
  std::vector<bool> results;
  // While the queue stays full, the send keeps retrying and does not report.
  sender.Send(path, "later", [&](bool ok) { results.push_back(ok); });
  QTest::qWait(200);
  EXPECT_TRUE(results.empty());  // still trying
  // The receiver takes what was queued: the send gets in and is read.
  std::vector<int> taken;
  // Blocking accepts, one per queued filler, free room in the queue so the retrying send can
  // connect.
  for (std::size_t i = 0; i < queued.size(); ++i) taken.push_back(::accept(busy, nullptr, nullptr));
  ASSERT_TRUE(test::WaitFor([&] { return !results.empty(); }, LocalSocketChannel::kSendMs));
  EXPECT_EQ(results, std::vector<bool>{true});
  ::fcntl(busy, F_SETFL, ::fcntl(busy, F_GETFL) | O_NONBLOCK);
  for (int fd; (fd = ::accept4(busy, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) taken.push_back(fd);
  int delivered = 0;
  for (const int fd : taken) {
    char text[16] = {};
    // The fillers sent nothing; exactly one connection carries the six bytes "later\n".
    // MSG_DONTWAIT keeps the silent ones from blocking.
    if (::recv(fd, text, sizeof text - 1, MSG_DONTWAIT) == 6 && std::string(text) == "later\n") ++delivered;
    ::close(fd);
  }
  EXPECT_EQ(delivered, 1);
  for (const int fd : queued) ::close(fd);
  ::close(busy);
}

// Out of file descriptors, a connection is dropped, but the receiver keeps listening and
// takes the next message once descriptors are free again.
TEST(LocalSocket, TheReceiverSurvivesRunningOutOfDescriptors) {
  RuntimeFolder runtime;
  ASSERT_TRUE(PrepareMessageFolder());
  const std::filesystem::path path = runtime.Folder() / "r";
  LocalSocketChannel receiver;
  std::vector<std::string> log, got;
  receiver.log = [&](const std::string& line) { log.push_back(line); };
  receiver.onMessage = [&](const std::string& text) { got.push_back(text); };
  ASSERT_TRUE(receiver.Listen(path));

  // The sender is a child with descriptors of its own (the parent's, less a few).
  std::vector<int> filler;
  // The child inherits the low limit and all fillers, then closes four of them, so only it can
  // connect while the receiving parent has no descriptor left. Exit status 0 means it connected
  // and wrote.
  const auto sendFromChild = [&](const char* message) {
    const pid_t child = ::fork();
    if (child == 0) {
      for (std::size_t i = 0; i < 4 && i < filler.size(); ++i) ::close(filler[filler.size() - 1 - i]);
      const int fd = RawConnect(path);
      if (fd < 0) ::_exit(3);
      [[maybe_unused]] const ssize_t n = ::write(fd, message, std::strlen(message));
      ::close(fd);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit code 3 means the child's connect failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  {
    rlimit low = saved;
    // With a 256-descriptor limit, filling is quick: /dev/null is opened until open fails.
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
    // errno is saved at once, before later calls can change it; it must be EMFILE.
    const int exhausted = errno;
    const bool sent = sendFromChild("lost\n");
    // Gives the receiver time to try accepting the child's connection with no descriptor free,
    // which it logs.
    QTest::qWait(300);
    // Descriptors and the limit are restored before the asserts, so a failing assert cannot leave
    // the process starved of descriptors.
    for (const int fd : filler) ::close(fd);
    filler.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(exhausted, EMFILE);
    ASSERT_TRUE(sent);
  }
  EXPECT_TRUE(receiver.Listening());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.find("no file descriptor") != std::string::npos; }),
            log.end());
  // Once descriptors are free again, a new message arrives; got.back() is checked, so an earlier
  // "lost" entry would not matter.
  ASSERT_TRUE(sendFromChild("after\n"));
  ASSERT_TRUE(test::WaitFor([&] { return !got.empty(); }, 3000));
  EXPECT_EQ(got.back(), "after");
}

TEST(LocalSocket, ConnectionsOfAnotherUserAreRefused) {
  // Switching to another user id needs root, so runs without it skip.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  // A socket another user can reach at all: outside the private folder, open to everyone.
  test::TempFolder open;
  // The folder and the socket are opened to everyone, so the other user can connect and the
  // refusal has to come from the receiver's own check.
  ASSERT_EQ(::chmod(open.path().c_str(), 0777), 0);
  const std::filesystem::path path = open.path() / "r";
  LocalSocketChannel receiver;
  std::vector<std::string> log, got;
  receiver.log = [&](const std::string& line) { log.push_back(line); };
  receiver.onMessage = [&](const std::string& text) { got.push_back(text); };
  ASSERT_TRUE(receiver.Listen(path));
  ASSERT_EQ(::chmod(path.c_str(), 0777), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGPIPE, SIG_IGN);  // the receiver may hang up before the write
    // The group is changed first, because after giving up root the process could no longer change
    // it. Exit code 2 means the switch failed.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Exit code 3 means connect failed. Code 0 means the write was tried, even if the receiver had
    // already hung up.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    const char message[] = "from another user\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, message, sizeof message - 1);
    ::close(fd);
    ::_exit(0);
  }
  int status = 0;
  bool reaped = false;
  // waitpid does not block, so the parent keeps polling; reaped latches true so the child is not
  // waited on again after it has been collected.
  ASSERT_TRUE(test::WaitFor([&] { return reaped = reaped || ::waitpid(child, &status, WNOHANG) == child; }, 5000));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(test::WaitFor([&] { return !log.empty(); }, 3000));
  // The refusal is logged with the words "another user", and nothing is passed on.
  EXPECT_NE(log[0].find("another user"), std::string::npos);
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace v860
