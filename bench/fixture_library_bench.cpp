// The fixture library tree: 2,000 fixture files in 50 folders must be scanned well within
// the 1 s the window may take to show them. Reported as the share of that limit.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "fixtures/fixture_library.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 40;
constexpr double kLimitSeconds = 1.0;

class Library {
 public:
  Library() {
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("v860-bench-" + std::to_string(rd()));
    root_ = v860::LibraryRoot(folder_);
    for (int f = 0; f < kFolders; ++f) {
      const fs::path sub = root_ / ("品牌" + std::to_string(f));
      fs::create_directories(sub);
      for (int i = 0; i < kFilesPerFolder; ++i) std::ofstream(sub / ("灯具" + std::to_string(i) + ".dj10")) << "x";
    }
  }
  ~Library() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path folder_, root_;
};

void BM_ScanLibrary2000Files(benchmark::State& state) {
  static const Library library;
  std::size_t files = 0;
  for (auto _ : state) {
    const auto folders = v860::ScanFixtureLibrary(library.root());
    files = 0;
    for (const auto& f : folders) files += f.files.size();
    benchmark::DoNotOptimize(files);
  }
  if (files != static_cast<std::size_t>(kFolders * kFilesPerFolder)) state.SkipWithError("wrong file count");
  state.counters["files"] = static_cast<double>(files);
  // Seconds per scan over the limit: below 1 means within it.
  state.counters["share_of_1s_limit"] = benchmark::Counter(static_cast<double>(state.iterations()) * kLimitSeconds,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScanLibrary2000Files)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
