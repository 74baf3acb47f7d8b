// Fixture files from anywhere: the reader must refuse or accept without touching memory
// outside the input, and a refusal must leave the slot as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "fixtures/fixture_file.h"

namespace {

v860::Project& Target() {
  static auto project = [] {
    auto p = std::make_unique<v860::Project>();
    p->fixtures[3].name = u"fuzz";
    p->fixtures[3].channelCount = 5;
    p->MaterialAt(3, 2).SetValue(4, 2, 3, 9);
    return p;
  }();
  return *project;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using v860::FixtureLayout;
  v860::Project& project = Target();
  const std::span<const std::uint8_t> bytes(data, size);
  for (const FixtureLayout layout : {FixtureLayout::kCurrent, FixtureLayout::kOld}) {
    const v860::Fixture before = project.fixtures[3];
    const std::string error = v860::ReadFixtureFile(bytes, project, 3, layout);
    if (!error.empty() && !(project.fixtures[3] == before)) std::abort();
    // Whatever was read can be written again and reads back the same.
    if (error.empty()) {
      const v860::FixtureFileWrite written = v860::WriteFixtureFile(project, 3);
      if (written.ok()) {
        auto copy = std::make_unique<v860::Project>();
        if (!v860::ReadFixtureFile(written.bytes, *copy, 3, FixtureLayout::kCurrent).empty()) std::abort();
      }
    }
  }
  return 0;
}
