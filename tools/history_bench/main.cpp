// Measures the undo history on a project whose image is close to the 2 MB limit:
// 1,000 typical editor steps (value entries after pauses, step times, steps added and
// deleted, names, program and scene changes), the time of each undo and redo, the cost of
// a value entry with and without the history, and the memory the history holds: what it
// counts against its bound and how much the resident set grew, for the typical steps and
// for two patterns where the project copies steps a kept record shared (a name changed,
// then the editor entered again or a step chosen), each in a process of its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "app/console.h"
#include "materials/material_editor.h"
#include "programs/program_editor.h"
#include "project/image_writer.h"
#include "scenes/scene_editor.h"

using namespace v860;

namespace {

using Micro = std::chrono::duration<double, std::micro>;

double NowUs() {
  return std::chrono::duration_cast<Micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double RssMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

std::size_t ImageSize(const Project& p) {
  Project copy = p;
  const WriteResult r = WriteImage(copy, ImageStamp{u"C:\\v860", {2024, 1, 1, 0, 0, 0}});
  return r.ok() ? r.image.size() : 0;
}

// 20 fixtures of 8 units and 12 channels; materials filled with full steps until the
// image is close to its limit.
void NearLimitProject(Project& p) {
  for (int f = 1; f <= kFixtures; ++f) {
    Fixture& fx = p.fixtures[f];
    fx.name = u"灯具" + Utf16(std::to_string(f));
    fx.channelCount = 12;
    fx.unitCount = 8;
    for (int u = 1; u <= 8; ++u) fx.unitAddress[u] = 1 + ((f - 1) * 8 + u - 1) % 40 * 12;
  }
  int filled = 0;
  for (int m = 1; m <= kMaterialsPerFixture; ++m)
    for (int f = 1; f <= kFixtures; ++f) {
      Material& mat = p.MaterialAt(f, m);
      mat.name = u"素材";
      mat.stepCount = 60;
      for (int c = 1; c <= 12; ++c) mat.channelUsed[c] = 1;
      for (int s = 1; s <= mat.stepCount; ++s) {
        mat.SetStepTime(s, 10);
        for (int u = 1; u <= 8; ++u)
          for (int c = 1; c <= 12; ++c) mat.SetValue(s, u, c, static_cast<std::uint8_t>((s * 7 + u * 3 + c) & 0xFF));
      }
      if (++filled % 20 == 0 && ImageSize(p) > 1'900'000) {
        mat = Material{};
        return;
      }
    }
}

// 1,000 name changes of one material, each followed by `then`: the history's count against
// the resident set it made grow.
template <typename Then>
void RenamePattern(const char* name, Then then) {
  FakeClock clock;
  ScriptedDialogs dialogs;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "v860-history-bench";
  std::filesystem::create_directories(folder);
  Console console(clock, dialogs, folder);
  NearLimitProject(console.project);
  // One large material (every unit and channel in every step, over 500 KB of steps), so
  // that the copies reach the bound.
  Fixture& fx = console.project.fixtures[3];
  fx.channelCount = kChannels;
  fx.unitCount = kUnits;
  for (int u = 1; u <= kUnits; ++u) fx.unitAddress[u] = u;
  Material& big = console.project.MaterialAt(3, 2);
  big.stepCount = kMaterialSteps;
  for (int s = 1; s <= kMaterialSteps; ++s) big.StepAt(s).Reserve(kUnits, kChannels);
  MaterialEditor materials(console);
  console.selection = {3, 2, 1, 1};
  materials.Enter();
  console.history.Clear();
  std::printf("%s: the material's steps take %.2f MiB\n", name, big.StepBytes() / 1048576.0);
  const double before = RssMiB();
  for (int i = 0; i < 1000; ++i) {
    clock.Advance(1500);
    materials.SetName(u"名" + Utf16(std::to_string(i)));
    then(materials, i);
  }
  std::printf("%s: %zu steps kept, history counts %.1f MiB (bound %.0f MiB), resident set grew %.1f MiB\n", name,
              console.history.StepCount(), console.history.Bytes() / 1048576.0,
              console.history.limits().bytes / 1048576.0, RssMiB() - before);
}

void InChild(void (*work)()) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
}

void Typical();

}  // namespace

int main() {
  InChild([] {
    RenamePattern("1,000 renames, editor entered again after each",
                  [](MaterialEditor& m, int) { m.Enter(); });
  });
  InChild([] {
    RenamePattern("1,000 renames, a step chosen after each",
                  [](MaterialEditor& m, int i) { m.ChooseStep(1 + i % 30); });
  });
  InChild(Typical);
  return 0;
}

namespace {

void Typical() {
  FakeClock clock;
  ScriptedDialogs dialogs;
  dialogs.defaultAnswer = true;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "v860-history-bench";
  std::filesystem::create_directories(folder);
  Console console(clock, dialogs, folder);
  NearLimitProject(console.project);
  std::printf("project image: %zu bytes\n", ImageSize(console.project));
  const long rssProject = MaxRssKb();
  double rssBeforeSteps = 0;

  MaterialEditor materials(console);
  ProgramEditor programs(console);
  SceneEditor scenes(console);
  std::mt19937 rng(1);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  // Cost of a value entry: 20,000 entries without the history, with it while typing on
  // (every entry joins the step before), and with a pause before every other entry (a new
  // step each time, which copies the material's steps once).
  struct Mode {
    const char* name;
    bool on;
    int pauseEvery;
  };
  for (const Mode mode : {Mode{"without history", false, 0}, Mode{"with history, merged", true, 0},
                          Mode{"with history, new step every other entry", true, 2}}) {
    console.history.SetEnabled(mode.on);
    console.selection = {3, 2, 1, 1};
    materials.Enter();
    std::vector<double> times;
    for (int i = 0; i < 20000; ++i) {
      clock.Advance(mode.pauseEvery && i % mode.pauseEvery == 0 ? 1500 : 10);
      const std::string text = std::to_string(i % 256);
      const double start = NowUs();
      materials.EnterValue(1, text);
      times.push_back(NowUs() - start);
    }
    double total = 0;
    for (double t : times) total += t;
    std::sort(times.begin(), times.end());
    std::printf("value entry %s: mean %.2f us, median %.2f us, 99th percentile %.1f us\n", mode.name,
                total / times.size(), times[times.size() / 2], times[times.size() * 99 / 100]);
    console.history.Clear();
  }
  console.history.SetEnabled(true);

  // 1,000 typical steps over many materials, programs and scenes.
  rssBeforeSteps = RssMiB();
  const double t0 = NowUs();
  for (int i = 0; console.history.StepCount() < 1000 && i < 100000; ++i) {
    clock.Advance(1500);
    switch (i % 10) {
      case 0:
        console.selection = {pick(1, kFixtures), pick(1, 10), 1, 1};
        materials.Enter();
        materials.ChooseStep(pick(1, 30));
        break;
      case 1:
      case 2:
      case 3:
        materials.EnterValue(pick(1, 12), std::to_string(pick(0, 255)));
        break;
      case 4:
        materials.TimeTyped(std::to_string(pick(1, 250)));
        break;
      case 5:
        materials.AddStep(pick(0, 1) == 1);
        break;
      case 6:
        materials.DeleteStep();
        break;
      case 7:
        programs.Open(pick(1, 50), u"");
        programs.AddStep(false);
        break;
      case 8:
        scenes.SelectScene(pick(1, 40));
        scenes.ChooseProgram(pick(1, 50));
        break;
      default:
        materials.SetName(u"名" + Utf16(std::to_string(i)));
        break;
    }
  }
  std::printf("recorded %zu steps in %.0f ms, history counts %.1f MiB (bound %.0f MiB), resident set grew %.1f MiB\n",
              console.history.StepCount(), (NowUs() - t0) / 1000, console.history.Bytes() / 1048576.0,
              console.history.limits().bytes / 1048576.0, RssMiB() - rssBeforeSteps);

  std::vector<double> undo, redo;
  while (console.history.CanUndo()) {
    const double a = NowUs();
    console.history.Undo();
    undo.push_back(NowUs() - a);
  }
  while (console.history.CanRedo()) {
    const double a = NowUs();
    console.history.Redo();
    redo.push_back(NowUs() - a);
  }
  const auto report = [](const char* what, std::vector<double>& v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    std::printf("%s of one step: mean %.1f us, median %.1f us, worst %.1f us (%zu steps)\n", what, sum / v.size(),
                v[v.size() / 2], v.back(), v.size());
  };
  report("undo", undo);
  report("redo", redo);

  // The largest step there is: the whole project replaced (a load or an upload).
  {
    auto change = console.history.Change("读取电脑文件", Touch::Project());
    console.project = Project{};
  }
  double a = NowUs();
  console.history.Undo();
  const double undoLoad = NowUs() - a;
  a = NowUs();
  console.history.Redo();
  std::printf("undo of a project load: %.0f us, redo %.0f us\n", undoLoad, NowUs() - a);
  std::printf("max RSS: project alone %ld KiB, at the end %ld KiB\n", rssProject, MaxRssKb());
  std::filesystem::remove_all(folder);
}

}  // namespace
