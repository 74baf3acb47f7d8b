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
  // Two copies that share no steps: a reader writing into steps it shares with the material
  // it was given would change both, and only the separate one shows it.
  static const v860::Material start = Start(), separate = Start();
  const std::span<const std::uint8_t> bytes(data, size);
  for (const bool legacy20 : {false, true}) {
    v860::Material m = start;
    const std::string error = v860::ReadMaterialFile(bytes, m, fixture, {legacy20});
    if (!error.empty()) {
      if (!(m == separate)) std::abort();
      continue;
    }
    if (m.stepCount < 0 || m.stepCount > v860::kMaterialSteps) std::abort();
    const v860::MaterialFileWrite written = v860::WriteMaterialFile(m, fixture);
    if (!written.ok()) continue;  // a name the length byte cannot carry is impossible after a read
    v860::Material again;
    if (!v860::ReadMaterialFile(written.bytes, again, fixture, {}).empty()) std::abort();
    // What the file carries comes back: name, counted steps, and with steps the modes and
    // channel flags. Steps above the count kept from before are not written.
    v860::Material carried = m;
    carried.TrimSteps(m.stepCount);
    if (m.stepCount == 0) {
      carried.channelUsed = {};
      carried.triggerMode = carried.callMode = 0;
    }
    if (!(again == carried)) std::abort();
  }
  if (!(start == separate)) std::abort();
  return 0;
}
