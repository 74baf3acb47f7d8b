// Runs every file of a corpus folder through one fuzz target's entry, in name order, the
// target's initialisation first. A target that finds a fault aborts; the file being run is
// then named on stderr.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define V860_HAS_SANITIZER_HOOK 1
#endif

#define V860_REPLAY(name)                                                   \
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

// The file being run, for the report of a target that dies on it.
char current[4096] = "";

void SayCurrent() {
  const char prefix[] = "fuzz corpus input: ";
  [[maybe_unused]] auto n = write(2, prefix, sizeof prefix - 1);
  n = write(2, current, std::strlen(current));
  n = write(2, "\n", 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TARGET CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  const auto entry = std::find_if(std::begin(kTargets), std::end(kTargets), [&](const Entry& e) { return target == e.name; });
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
  std::signal(SIGABRT, [](int) {
    SayCurrent();
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
  });
#ifdef V860_HAS_SANITIZER_HOOK
  __sanitizer_set_death_callback(SayCurrent);
#endif
  if (entry->init) entry->init(&argc, &argv);
  for (const auto& file : files) {
    std::snprintf(current, sizeof current, "%s", file.c_str());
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
