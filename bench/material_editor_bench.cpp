// The material editor's model work against its limits: one value entry in a 350-step
// material (constants applied to every step and unit) within 1 ms, step navigation within
// the 16 ms of a frame. Counters give each figure as a share of its limit (1.0 = at it).
//
// Memory: `material_editor_bench --write-large FILE` writes a near-limit project image;
// `material_editor_bench --rss FILE [--open-all]` loads it and, with --open-all, enters the
// editor on every material; run both under /usr/bin/time -v to compare the max RSS.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/console.h"
#include "materials/material_editor.h"
#include "project/image_reader.h"
#include "project/image_writer.h"
#include "project/project_files.h"
#include "project/sample_project.h"

namespace {

using v860::kChannels;
using v860::kUnits;

struct Rig {
  v860::FakeClock clock;
  v860::ScriptedDialogs dialogs;
  std::unique_ptr<v860::Console> console = std::make_unique<v860::Console>(clock, dialogs, "/nonexistent");
  v860::MaterialEditor editor{*console};

  // A 40-channel fixture of 20 units; material 1 has 350 steps with every cell set and
  // every other channel selected.
  Rig() {
    auto& p = console->project;
    p.fixtures[1].channelCount = kChannels;
    p.fixtures[1].unitCount = kUnits;
    for (int u = 1; u <= kUnits; ++u) p.fixtures[1].unitAddress[u] = 1 + (u - 1) * 25;
    v860::Material& m = p.MaterialAt(1, 1);
    m.stepCount = v860::kMaterialSteps;
    for (int c = 1; c <= kChannels; c += 2) m.channelUsed[c] = 1;
    for (int s = 1; s <= m.stepCount; ++s)
      for (int u = 1; u <= kUnits; ++u)
        for (int c = 1; c <= kChannels; ++c) m.SetValue(s, u, c, static_cast<std::uint8_t>(s + u + c));
    console->selection.fixture = 1;
    console->selection.material = 1;
    editor.Enter();
    editor.ChooseStep(175);
  }
};

// Processor time of this thread: the figures hold on a busy machine too.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <typename Work>
void AgainstLimit(benchmark::State& state, double limitMs, Work work) {
  double total = 0;
  for (auto _ : state) {
    const double start = CpuMs();
    work();
    total += CpuMs() - start;
  }
  state.counters["cpu_ms"] = total / static_cast<double>(state.iterations());
  state.counters["of_limit"] = total / static_cast<double>(state.iterations()) / limitMs;
}

void ValueEntry(benchmark::State& state) {
  Rig rig;
  int n = 0;
  // Alternating values on an unselected channel: its constant changes in every step and unit.
  AgainstLimit(state, 1.0, [&] { rig.editor.EnterValue(2, (++n % 2) ? "100" : "101"); });
}
BENCHMARK(ValueEntry);

void ValueEntrySelectedChannel(benchmark::State& state) {
  Rig rig;
  int n = 0;
  AgainstLimit(state, 1.0, [&] { rig.editor.EnterValue(1, (++n % 2) ? "100" : "101"); });
}
BENCHMARK(ValueEntrySelectedChannel);

void ValueEntryAllUnitsLinkedFullSync(benchmark::State& state) {
  Rig rig;
  rig.editor.LinkAll();
  rig.editor.SetFullSync(true);
  int n = 0;
  AgainstLimit(state, 1.0, [&] { rig.editor.EnterValue(1, (++n % 2) ? "100" : "101"); });
}
BENCHMARK(ValueEntryAllUnitsLinkedFullSync);

void StepNavigation(benchmark::State& state) {
  Rig rig;
  AgainstLimit(state, 16.0, [&] {
    if (!rig.editor.NextStep()) rig.editor.ChooseStep(1);
  });
}
BENCHMARK(StepNavigation);

void InsertStepAtTheStart(benchmark::State& state) {
  Rig rig;
  rig.editor.ChooseStep(1);
  rig.editor.DeleteStep();
  AgainstLimit(state, 16.0, [&] {
    rig.editor.ChooseStep(1);
    rig.editor.AddStep(true);  // moves 348 steps up
    rig.editor.DeleteStep();   // and back
  });
}
BENCHMARK(InsertStepAtTheStart);

long StoredCells(const v860::Project& p) {
  long cells = 0;
  for (int f = 1; f <= v860::kFixtures; ++f)
    for (int m = 1; m <= v860::kMaterialsPerFixture; ++m) {
      const v860::Material& mat = p.MaterialAt(f, m);
      for (int s = 1; s <= static_cast<int>(mat.StoredSteps()); ++s)
        if (const auto* step = mat.FindStep(s)) cells += static_cast<long>(step->StoredCells());
    }
  return cells;
}

int WriteLarge(const char* file) {
  auto project = v860::test::LargeProject(v860::kImageCapacity);
  const auto written = v860::WriteImage(*project, v860::ImageStamp{u"/bench", {2022, 9, 7, 9, 5, 30}});
  if (!written.ok() || !v860::WriteProjectFile(file, written.image)) return 1;
  std::cout << file << ": " << written.image.size() << " bytes\n";
  return 0;
}

int Rss(const char* file, bool openAll) {
  v860::FakeClock clock;
  v860::ScriptedDialogs dialogs;
  auto console = std::make_unique<v860::Console>(clock, dialogs, "/nonexistent");
  v860::Bytes image;
  console->project.identity.parameterPassword = "67AB";
  if (!v860::ReadProjectFile(file, image) || v860::LoadImage(console->project, image) != v860::ImageVerdict::kAccepted)
    return 1;
  image = {};
  const long before = StoredCells(console->project);
  int opened = 0;
  if (openAll) {
    v860::MaterialEditor editor(*console);
    for (int f = 1; f <= v860::kFixtures; ++f)
      for (int m = 1; m <= v860::kMaterialsPerFixture; ++m) {
        console->selection.fixture = f;
        console->selection.material = m;
        if (!editor.CanEdit()) continue;
        editor.Enter();
        ++opened;
      }
  }
  std::cout << "materials opened: " << opened << ", stored cells before: " << before
            << ", after: " << StoredCells(console->project) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-large") == 0) return WriteLarge(argv[2]);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--rss") == 0)
    return Rss(argv[2], argc == 4 && std::strcmp(argv[3], "--open-all") == 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
