// Runs every file of a corpus folder through one fuzz target's entry, in name order, the
// target's initialisation first. A target that finds a fault aborts or a sanitizer stops the
// program: each file is named on stderr before it runs, so the last one named is the culprit.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#define V860_REPLAY(name)                                                       \
  extern "C" int V860Replay_##name(const std::uint8_t* data, std::size_t size); \
  extern "C" __attribute__((weak)) int V860ReplayInit_##name(int* argc, char*** argv);
#include "replay_targets.inc"
#undef V860_REPLAY

namespace {

struct Entry {
  const char* name;
  int (*run)(const std::uint8_t*, std::size_t);
  int (*init)(int*, char***);
};

#define V860_REPLAY(name) {#name, V860Replay_##name, V860ReplayInit_##name},
const Entry kTargets[] = {
#include "replay_targets.inc"
};
#undef V860_REPLAY

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TARGET CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  const auto entry =
      std::find_if(std::begin(kTargets), std::end(kTargets), [&](const Entry& e) { return target == e.name; });
  if (entry == std::end(kTargets)) {
    std::fprintf(stderr, "no fuzz target %s\n", target.c_str());
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& file : std::filesystem::directory_iterator(argv[2]))
    if (file.is_regular_file()) files.push_back(file.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no inputs in %s\n", argv[2]);
    return 1;
  }
  if (entry->init) entry->init(&argc, &argv);
  for (const auto& file : files) {
    std::fprintf(stderr, "%s\n", file.c_str());
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A copy of its own, as the fuzzer gives it, so that a read past the end shows.
    const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    entry->run(data.get(), bytes.size());
  }
  std::printf("%s: %zu inputs\n", target.c_str(), files.size());
  return 0;
}
