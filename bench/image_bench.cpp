// Writing and reading a project whose image is close to the 2,097,001-byte limit, against
// the 200 MB/s each must reach: the counter vs_200MBps is the throughput as a share of
// that (1.0 = exactly 200 MB/s; above 1 is faster).
#include <benchmark/benchmark.h>

#include <memory>

#include "project/image_reader.h"
#include "project/image_writer.h"
#include "project/sample_project.h"

namespace {

constexpr double kLimitBytesPerSecond = 200e6;
const v860::ImageStamp kStamp{u"/opt/v860", {2022, 9, 7, 9, 5, 30}};

v860::Project& Large() {
  static const auto project = v860::test::LargeProject(v860::kImageCapacity);
  return *project;
}

void Report(benchmark::State& state, std::size_t bytes) {
  const double total = static_cast<double>(bytes) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
  state.counters["image_bytes"] = static_cast<double>(bytes);
  state.counters["vs_200MBps"] = benchmark::Counter(total / kLimitBytesPerSecond, benchmark::Counter::kIsRate);
}

void BM_WriteImage(benchmark::State& state) {
  v860::Project& project = Large();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const v860::WriteResult r = v860::WriteImage(project, kStamp);
    if (!r.ok()) state.SkipWithError("the image cannot be written");
    bytes = r.image.size();
    benchmark::DoNotOptimize(r.image.data());
  }
  Report(state, bytes);
}
BENCHMARK(BM_WriteImage)->Unit(benchmark::kMillisecond);

void BM_ReadImage(benchmark::State& state) {
  const v860::WriteResult written = v860::WriteImage(Large(), kStamp);
  auto project = std::make_unique<v860::Project>();
  for (auto _ : state) {
    if (v860::LoadImage(*project, written.image) != v860::ImageVerdict::kAccepted)
      state.SkipWithError("the image was refused");
    benchmark::ClobberMemory();
  }
  Report(state, written.image.size());
}
BENCHMARK(BM_ReadImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
