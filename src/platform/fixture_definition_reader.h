// Reads fixture definition files (.qxf, XML) into the plain description the core maps.
// Definitions come from users' folders: they are read as untrusted input. A DTD that declares
// anything, entity references, over-deep nesting and files over kMaxDefinitionBytes are refused.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fixtures/fixture_definition.h"

namespace v860 {

// The largest definition shipped is under 200 KB.
inline constexpr std::size_t kMaxDefinitionBytes = 4u << 20;

struct DefinitionRead {
  std::optional<FixtureDefinition> definition;
  std::string error;  // the reason when refused; from ReadFixtureDefinition with the file named
};

DefinitionRead ParseFixtureDefinition(std::string_view bytes);
DefinitionRead ReadFixtureDefinition(const std::filesystem::path& file);

// Reads `files` on worker threads, a bounded number ahead of the one taking them: a library of
// a thousand definitions is parsed on the other cores while the caller maps and writes.
class DefinitionReadAhead {
 public:
  // `workers` 0: one fewer than the machine's cores, at least one.
  explicit DefinitionReadAhead(std::vector<std::filesystem::path> files, unsigned workers = 0);
  ~DefinitionReadAhead();
  DefinitionReadAhead(const DefinitionReadAhead&) = delete;
  DefinitionReadAhead& operator=(const DefinitionReadAhead&) = delete;

  // The next file's read, in the order given; waits for it. Past the end: an empty read.
  DefinitionRead Next();

 private:
  void Work();

  static constexpr std::size_t kAhead = 64;
  const std::vector<std::filesystem::path> files_;
  std::vector<std::optional<DefinitionRead>> results_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::size_t claimed_ = 0, taken_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace v860
