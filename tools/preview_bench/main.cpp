// v860-preview-bench: the window thread's work for one room frame while 房间预览 shows a full
// room (20 fixtures x 20 units, red, green, blue and dimmer each): the frame is queued as
// live output queues it, then the window paints. Every frame changes every lamp, the worst
// case. Thread CPU time is measured, so a busy machine does not lengthen the figures.
//
//   v860-preview-bench [--frames N] [--limit MS] [--shot FILE.png]
//
// Prints the mean, 99th percentile and largest cost per frame and their ratio to the limit
// (2 ms); exit status 1 when the 99th percentile is over it.
#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/ui/startup.h"
#include "app/user_dialogs.h"
#include "materials/live_output.h"
#include "preview/ui/room_preview_window.h"

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 500;
  double limit = 2.0;
  const char* shot = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--limit") == 0) limit = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--shot") == 0) shot = argv[i + 1];
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  v860::ScriptedDialogs dialogs;
  const std::string folder = std::filesystem::temp_directory_path() / "v860-preview-bench";
  std::filesystem::create_directories(folder);
  v860::StartOptions options;
  options.dialogs = &dialogs;
  options.clock = std::make_unique<v860::FakeClock>();
  options.manualTicks = true;
  auto app = v860::StartConsole(QString::fromStdString(folder), std::move(options));
  v860::Project& project = app->console->project;
  for (int f = 1; f <= v860::kFixtures; ++f) {
    v860::Fixture& fx = project.fixtures[static_cast<std::size_t>(f)];
    fx.name = u"灯具" + v860::Utf16(std::to_string(f));
    fx.channelCount = 4;
    fx.unitCount = v860::kUnits;
    fx.channelDescription[1] = u"R";
    fx.channelDescription[2] = u"G";
    fx.channelDescription[3] = u"B";
    fx.channelDescription[4] = u"调光";
    for (int u = 1; u <= v860::kUnits; ++u)
      fx.unitAddress[static_cast<std::size_t>(u)] = 1 + ((f - 1) * v860::kUnits + u - 1) * 4 % 508;
  }
  app->window->resize(1366, 768);
  app->window->show();
  app->window->findChild<QAction*>(QStringLiteral("房间预览"))->trigger();
  auto* preview = v860::FindOwned<v860::RoomPreviewWindow>(*app);
  preview->resize(900, 700);  // every lamp in view, whatever the screen
  QApplication::processEvents();

  std::vector<std::string> commands;
  for (int n = 0; n < 16; ++n) {
    v860::LiveFrame frame{};
    for (std::size_t i = 0; i < 512; ++i) frame[i] = static_cast<std::uint8_t>((i * 37 + n * 101) % 256 | 1);
    // Every dimmer level differs from the last frame's, so every lamp changes.
    for (std::size_t i = 3; i < 512; i += 4) frame[i] = static_cast<std::uint8_t>(n % 2 ? 200 : 100);
    commands.push_back(v860::LiveFrameCommand(frame));
  }
  std::vector<double> costs;
  double taking = 0;  // the frame into the lamps' picture, before the paint
  for (int n = 0; n < frames; ++n) {
    const std::string& command = commands[static_cast<std::size_t>(n) % commands.size()];
    const double start = ThreadCpuMs();
    app->console->link.QueueFrame(v860::kRoomFrameKey, command);
    taking += ThreadCpuMs() - start;
    QApplication::processEvents();
    costs.push_back(ThreadCpuMs() - start);
  }
  // The same frame again: the cost of taking a frame in that changes nothing.
  double unchanged = 0;
  for (int n = 0; n < 50; ++n) {
    const double start = ThreadCpuMs();
    app->console->link.QueueFrame(v860::kRoomFrameKey, commands[0]);
    app->console->link.QueueFrame(v860::kRoomFrameKey, commands[0]);
    QApplication::processEvents();
    unchanged += (ThreadCpuMs() - start) / 2;
  }
  if (shot) preview->grab().save(QString::fromLocal8Bit(shot));
  std::sort(costs.begin(), costs.end());
  double sum = 0;
  for (double c : costs) sum += c;
  const double mean = sum / static_cast<double>(costs.size());
  const double p99 = costs[costs.size() * 99 / 100];
  std::printf("room preview: %zu lamps, %d frames, every lamp changing\n", preview->Layout().lamps.size(), frames);
  std::printf("per frame (window thread CPU): mean %.3f ms, p99 %.3f ms, max %.3f ms\n", mean, p99, costs.back());
  std::printf("of which taking the frame in: mean %.3f ms, the rest is the paint\n", taking / frames);
  std::printf("a frame that changes no lamp: %.3f ms\n", unchanged / 50);
  std::printf("against the %.1f ms limit: mean %.2f, p99 %.2f\n", limit, mean / limit, p99 / limit);
  return p99 > limit ? 1 : 0;
}
