// The program demo against its limits. One demo frame for a program whose 20 fixtures each
// run 10 global and 10 step materials on 20 units x 40 channels must be computed well under
// 1 ms: the counter vs_1ms is the time of one frame as a share of 1 ms (0.1 = 100 us).
// The demo's load on an idle console: 10 s of console time (5 ms ticks, the 110 ms demo
// tick, the 500 ms bass beat, the 10 ms link poll framing every frame) with the program
// editor open, against the same console with the demo off; cpu_share is CPU time per second
// of console time (0.01 = 1 % of one core).
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

#include "app/console.h"
#include "programs/program_demo.h"
#include "programs/program_editor.h"

namespace {

using namespace v860;

constexpr int kMaterialsRun = 20;  // 10 global + 10 step materials per fixture
constexpr int kStepsPerMaterial = 8;
constexpr int kProgram = 1;

// Every unit sits inside the universe, so that every channel of every unit is written.
std::unique_ptr<Project> HeavyProject(int overlayMaterials) {
  auto p = std::make_unique<Project>();
  for (int f = 1; f <= kFixtures; ++f) {
    Fixture& fx = p->fixtures[f];
    fx.name = u"fixture";
    fx.channelCount = kChannels;
    fx.unitCount = kUnits;
    for (int u = 1; u <= kUnits; ++u) fx.unitAddress[u] = 1 + ((f * kUnits + u) % 12) * kChannels;
    for (int m = 1; m <= kMaterialsRun; ++m) {
      Material& mat = p->MaterialAt(f, m);
      mat.stepCount = kStepsPerMaterial;
      mat.callMode = m <= overlayMaterials ? 4 : 0;
      for (int k = 1; k <= kChannels; ++k) mat.channelUsed[k] = 1;
      for (int s = 1; s <= kStepsPerMaterial; ++s) {
        mat.SetStepTime(s, static_cast<std::uint8_t>(3 + s % 4));
        for (int u = 1; u <= kUnits; ++u)
          for (int k = 1; k <= kChannels; ++k) {
            mat.SetValue(s, u, k, static_cast<std::uint8_t>((s * 31 + u * 7 + k * 3 + m) & 0xFF));
            mat.SetFade(s, u, k, static_cast<std::uint8_t>((k + s) % 2));
          }
      }
    }
  }
  Program& prog = p->programs[kProgram];
  prog.stepCount = 2;
  for (int s = 1; s <= 2; ++s) prog.SetRunTime(s, 30);
  for (int f = 1; f <= kFixtures; ++f)
    for (int k = 1; k <= kProgramSlotsStored; ++k) {
      prog.globalMaterialSlot[f][k] = static_cast<std::uint8_t>(k);
      for (int s = 1; s <= 2; ++s) prog.SetStepMaterialSlot(s, f, k, static_cast<std::uint8_t>(10 + k));
    }
  return p;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_DemoFrame(benchmark::State& state) {
  const auto project = HeavyProject(static_cast<int>(state.range(0)));
  const std::array<bool, 12> relays{true, false, true};
  ProgramDemo demo;
  demo.Reset();
  std::int64_t frames = 0;
  const double start = CpuSeconds();
  for (auto _ : state) {
    const DemoFrame& f = demo.Compute(*project, kProgram, 1 + static_cast<int>(frames % 2), relays, frames % 5 == 0);
    benchmark::DoNotOptimize(f.data());
    ++frames;
  }
  const double perFrame = (CpuSeconds() - start) / static_cast<double>(frames);
  state.counters["vs_1ms"] = perFrame / 1e-3;
  state.SetLabel(state.range(0) == 0 ? "no call mode 4" : "every material call mode 4 (played twice)");
}
BENCHMARK(BM_DemoFrame)->Arg(0)->Arg(kMaterialsRun)->Unit(benchmark::kMicrosecond);

// Building the command text and framing it are part of every frame too.
void BM_DemoFrameCommand(benchmark::State& state) {
  DemoFrame frame{};
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
  for (auto _ : state) {
    const std::string command = DemoFrameCommand(frame);
    benchmark::DoNotOptimize(command.data());
  }
}
BENCHMARK(BM_DemoFrameCommand)->Unit(benchmark::kMicrosecond);

struct NullTransport : Transport {
  void Write(const Bytes& frame) override { benchmark::DoNotOptimize(frame.data()); }
};

class QuietDialogs : public UserDialogs {
 public:
  bool AskYesNo(const std::string&) override { return false; }
  void Inform(const std::string&) override {}
  std::optional<std::string> OpenFile(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> SaveFile(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

void BM_IdleConsoleWithDemo(benchmark::State& state) {
  const bool demoOn = state.range(0) != 0;
  FakeClock clock;
  QuietDialogs dialogs;
  auto console = std::make_unique<Console>(clock, dialogs, "/nonexistent-v860-bench");
  console->project = std::move(*HeavyProject(0));
  NullTransport wire;
  console->link.SetTransport(&wire);
  ProgramEditor editor(*console);
  editor.Load();
  editor.SetDemoEnabled(demoOn);
  editor.SetBassSimulation(true);  // held in memory; the folder does not exist, nothing is written
  editor.Open(kProgram, u"");
  constexpr std::int64_t kConsoleMs = 10'000;
  double cpu = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    const std::uint64_t before = console->link.framesSent;
    const double start = CpuSeconds();
    for (std::int64_t t = 0; t < kConsoleMs; t += 5) {
      clock.Advance(5);
      console->scheduler.Tick();
    }
    cpu += CpuSeconds() - start;
    frames += console->link.framesSent - before;
  }
  const double seconds = static_cast<double>(kConsoleMs) / 1000.0 * static_cast<double>(state.iterations());
  state.counters["cpu_share"] = cpu / seconds;
  state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
  state.SetLabel(demoOn ? "program editor open, demo on" : "program editor open, demo off");
}
BENCHMARK(BM_IdleConsoleWithDemo)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
