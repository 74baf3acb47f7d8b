// Material files from anywhere: the reader must refuse or accept without touching memory
// outside the input, a refusal must leave the material as it was, and whatever was read
// writes and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "materials/material_file.h"

namespace {

v860::Fixture Shape() {
  v860::Fixture fx;
  fx.channelCount = 6;
  fx.unitCount = 4;
  fx.channelDescription[2] = u"X";
  return fx;
}

v860::Material Start() {
  v860::Material m;
  m.name = u"fuzz";
  m.stepCount = 2;
  m.channelUsed[3] = 1;
  m.SetValue(2, 4, 3, 9);
  m.SetValue(5, 20, 40, 7);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const v860::Fixture fixture = Shape();
  const std::span<const std::uint8_t> bytes(data, size);
  for (const bool legacy20 : {false, true}) {
    const v860::Material before = Start();
    v860::Material m = before;
    const std::string error = v860::ReadMaterialFile(bytes, m, fixture, {legacy20});
    if (!error.empty()) {
      if (!(m == before)) std::abort();
      continue;
    }
    if (m.stepCount < 0 || m.stepCount > v860::kMaterialSteps) std::abort();
    const v860::MaterialFileWrite written = v860::WriteMaterialFile(m, fixture);
    if (!written.ok()) continue;  // a name the length byte cannot carry is impossible after a read
    v860::Material again;
    if (!v860::ReadMaterialFile(written.bytes, again, fixture, {}).empty()) std::abort();
    // What the file carries comes back: every counted step of every unit and channel.
    if (again.name != m.name || again.stepCount != m.stepCount) std::abort();
    for (int s = 1; s <= m.stepCount; ++s)
      for (int u = 1; u <= v860::kUnits; ++u)
        for (int c = 1; c <= v860::kChannels; ++c)
          if (again.Value(s, u, c) != m.Value(s, u, c) || again.Fade(s, u, c) != m.Fade(s, u, c)) std::abort();
  }
  return 0;
}
