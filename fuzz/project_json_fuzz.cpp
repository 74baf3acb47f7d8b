// Project JSON from anywhere (v860ctl import): the parser must refuse or accept without
// touching memory outside the text, and an accepted project must export to JSON that
// imports to the same project, apart from what the export leaves out as the image does
// (steps above a count, cells outside the fixture's units and channels).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "project/json.h"
#include "project/project_json.h"

namespace {

// Projects live across inputs: a fresh 200 KB project for every input, sanitizer-poisoned,
// would cost more than reading most texts.
struct Scratch {
  const v860::Project fresh;
  std::optional<v860::Project> read{fresh}, again{fresh};
};

// What the export carries: only the input's materials and programs with steps can differ.
void KeepExported(v860::Project& p) {
  using namespace v860;
  for (int f = 1; f <= kFixtures; ++f) {
    const Fixture& fx = p.fixtures[static_cast<std::size_t>(f)];
    const int units = std::clamp(fx.unitCount, 0, kUnits), channels = std::clamp(fx.channelCount, 0, kChannels);
    for (int m = 1; m <= kMaterialsPerFixture; ++m) {
      Material& mat = p.MaterialAt(f, m);
      if (mat.StoredSteps() == 0) continue;
      mat.TrimSteps(mat.stepCount);
      for (int s = 1; s <= static_cast<int>(mat.StoredSteps()); ++s)
        for (int u = 1; u <= kUnits; ++u)
          for (int c = u > units ? 1 : channels + 1; c <= kChannels; ++c) {
            mat.SetValue(s, u, c, 0);
            mat.SetFade(s, u, c, 0);
          }
    }
  }
  for (Program& program : p.programs) program.TrimSteps(program.stepCount);
}

Scratch& Reused() {
  static Scratch* scratch = new Scratch;
  return *scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Most mutations are no JSON at all: refused by the parser alone, they touch no project.
  v860::JsonError parseError;
  if (!v860::ParseJson(text, parseError)) {
    if (parseError.message.empty() || parseError.line < 1 || parseError.column < 1) std::abort();
    return 0;
  }
  Scratch& s = Reused();
  // Back to a fresh project after the input, so that every input frees what it allocates
  // (libFuzzer re-runs an input that does not, looking for a leak).
  struct Restore {
    std::optional<v860::Project>& project;
    const v860::Project& fresh;
    ~Restore() { project.emplace(fresh); }
  } restoreRead{s.read, s.fresh};
  std::string error;
  if (!v860::ProjectFromJson(text, *s.read, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::string exported = v860::ProjectToJson(*s.read);
  Restore restoreAgain{s.again, s.fresh};
  if (!v860::ProjectFromJson(exported, *s.again, error)) std::abort();
  KeepExported(*s.read);
  if (!(*s.again == *s.read)) std::abort();
  return 0;
}
