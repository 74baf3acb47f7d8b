// v860-stalls: how long the window thread goes without serving its event loop while the
// console does work that must not freeze it. A 1 ms timer in the window thread records the
// longest gap between its firings (wall time) and how much of that gap the window thread
// itself spent working (thread CPU time: a busy machine lengthens the first, not the second).
//
//   v860-stalls [--backups N] [--folders N] [--files-per-folder N] [--limit MS] [--verbose]
//
// 0. The fixture window is prepared while hidden, shortly after start-up.
// 1. The fixture window is opened for the first time over a library of folders x files.
// 2. Automatic backups of a near-limit project are made N times through the backup tick.
// Exit status 1 when a gap in which the window thread worked exceeds --limit (16 ms).
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/ui/startup.h"
#include "app/user_dialogs.h"
#include "fixtures/ui/fixture_window.h"
#include "project/auto_backup.h"
#include "project/image_writer.h"
#include "project/project_files.h"
#include "project/sample_project.h"

namespace {

namespace fs = std::filesystem;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The 1 ms probe: the longest gap between firings since the last Reset.
class GapProbe {
 public:
  GapProbe() {
    timer_.setInterval(1);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Fire(); });
    clock_.start();
  }
  void Start() {
    Reset();
    timer_.start();
  }
  void Reset() {
    lastWall_ = clock_.nsecsElapsed();
    lastCpu_ = ThreadCpuMs();
    longestWall_ = longestBusy_ = 0;
  }
  double LongestWallMs() const { return longestWall_; }
  double LongestBusyMs() const { return longestBusy_; }
  bool verbose = false;

 private:
  void Fire() {
    const qint64 wall = clock_.nsecsElapsed();
    const double cpu = ThreadCpuMs();
    const double gap = static_cast<double>(wall - lastWall_) / 1e6;
    longestWall_ = std::max(longestWall_, gap);
    longestBusy_ = std::max(longestBusy_, cpu - lastCpu_);
    if (verbose && (gap > 16.0 || cpu - lastCpu_ > 5.0))
      std::fprintf(stderr, "  gap at %.0f ms: %.1f ms, window thread busy %.1f ms\n", static_cast<double>(wall) / 1e6,
                   gap, cpu - lastCpu_);
    lastWall_ = wall;
    lastCpu_ = cpu;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastWall_ = 0;
  double lastCpu_ = 0, longestWall_ = 0, longestBusy_ = 0;
};

// Runs the event loop until `done` holds or `timeoutMs` passes; false on timeout.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

int Argument(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == name) return std::atoi(argv[i + 1]);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  const int backups = Argument(argc, argv, "--backups", 5);
  const int folders = Argument(argc, argv, "--folders", 50);
  const int filesPerFolder = Argument(argc, argv, "--files-per-folder", 40);
  const double limit = Argument(argc, argv, "--limit", 16);

  QTemporaryDir dir;
  if (!dir.isValid()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 2;
  }
  const fs::path home = dir.path().toStdString();
  std::ofstream(home / "set.ini") << "版本=20161111\r\n参数文件自动备份=1\r\n";
  for (int f = 0; f < folders; ++f) {
    const fs::path folder = home / v860::kLibraryFolder / ("品牌" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < filesPerFolder; ++i) std::ofstream(folder / ("灯具" + std::to_string(i) + ".dj10")) << "x";
  }

  v860::ScriptedDialogs dialogs;
  auto app = v860::StartConsole(dir.path(), &dialogs);
  v860::Console& console = *app->console;
  app->window->show();
  GapProbe probe;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--verbose") probe.verbose = true;
  probe.Start();
  RunUntil([] { return false; }, 100);  // start-up settles

  // 0. The fixture window is filled and drawn while hidden, 200 ms after start-up, in turns.
  probe.Reset();
  RunUntil([] { return false; }, 250);
  const double prepareWall = probe.LongestWallMs(), prepareBusy = probe.LongestBusyMs();
  std::printf("fixture window, drawn while hidden after start-up: longest event-loop gap %.1f ms (window thread busy %.1f ms of it)\n",
              prepareWall, prepareBusy);

  // 1. The first opening of the fixture window, until its library tree is complete.
  QAction* menu = app->window->MenuAction(QStringLiteral("灯具"));
  if (!menu) {
    std::fprintf(stderr, "no fixture menu\n");
    return 2;
  }
  QElapsedTimer took;
  probe.Reset();
  took.start();
  QTimer::singleShot(0, menu, &QAction::trigger);  // served by the event loop, as a click is
  const auto treeComplete = [&] {
    v860::FixtureWindow* w = v860::FindFixtureWindow(*app);
    auto* tree = w ? w->findChild<QTreeWidget*>(QStringLiteral("TreeView1")) : nullptr;
    QTreeWidgetItem* root = tree ? tree->topLevelItem(0) : nullptr;
    if (!root || root->childCount() != folders) return false;
    for (int i = 0; i < folders; ++i)
      if (root->child(i)->childCount() != filesPerFolder) return false;
    return true;
  };
  const bool opened = RunUntil(treeComplete, 10000);
  const double openWall = probe.LongestWallMs(), openBusy = probe.LongestBusyMs();
  std::printf(
      "fixture window, first opening over %d library files: tree %s in %lld ms; longest event-loop gap "
      "%.1f ms (window thread busy %.1f ms of it)\n",
      folders * filesPerFolder, opened ? "complete" : "NOT complete", static_cast<long long>(took.elapsed()), openWall,
      openBusy);

  // 2. Automatic backups of a near-limit project, each a new file, through the backup tick.
  console.project = std::move(*v860::test::LargeProject(2'090'000));
  console.ProjectReplaced();
  v860::SetBackupPeriod(console, 1);
  v860::Project copy = console.project;
  QElapsedTimer part;
  part.start();
  const v860::WriteResult image = v860::WriteImage(copy, v860::ImageStamp{u"/x", {2024, 1, 1, 0, 0, 0}});
  const double imageMs = static_cast<double>(part.nsecsElapsed()) / 1e6;
  part.restart();
  (void)v860::Fingerprint(image.image);
  const double fingerprintMs = static_cast<double>(part.nsecsElapsed()) / 1e6;
  RunUntil([] { return false; }, 200);

  probe.Reset();
  int written = 0;
  for (int k = 1; k <= backups; ++k) {
    // A change, so that the copy differs from the last one and is written.
    console.project.fixtures[1].name = u"备份" + v860::Utf16(std::to_string(k));
    console.autoBackup.counter = console.autoBackup.period;  // due at the next 1000 ms tier
    if (probe.verbose) std::fprintf(stderr, "  backup %d due\n", k);
    // Written once the tick after the write took its result: the last copy's fingerprint.
    const v860::BackupFingerprint before = console.autoBackup.last;
    if (RunUntil([&] { return !console.autoBackup.writing && !(console.autoBackup.last == before); }, 10000)) ++written;
  }
  const double backupWall = probe.LongestWallMs(), backupBusy = probe.LongestBusyMs();
  std::printf(
      "automatic backup of a %zu-byte image, %d of %d written: longest event-loop gap %.1f ms (window thread "
      "busy %.1f ms of it); the image alone takes %.1f ms to build and %.1f ms to fingerprint\n",
      image.image.size(), written, backups, backupWall, backupBusy, imageMs, fingerprintMs);

  app.reset();
  const bool within =
      opened && written == backups && prepareBusy <= limit && openBusy <= limit && backupBusy <= limit;
  return within ? 0 : 1;
}
