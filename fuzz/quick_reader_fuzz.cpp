// Quick-call library files from anywhere: the reader refuses or accepts without touching
// memory outside the input; what it accepts never exceeds a material's capacity and maps
// onto at most ten rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "materials/quick_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const v860::Fixture fixture = [] {
    v860::Fixture fx;
    fx.channelCount = 6;
    fx.unitCount = 4;
    fx.channelDescription[1] = u"R";
    fx.channelDescription[2] = u"[G]";
    return fx;
  }();
  const std::span<const std::uint8_t> bytes(data, size);
  for (const bool legacy20 : {false, true}) {
    v860::QuickMaterial quick;
    if (!v860::ReadQuickMaterial(bytes, quick, fixture, legacy20).empty()) {
      if (quick.loaded) std::abort();
      continue;
    }
    if (quick.material.stepCount < 0 || quick.material.stepCount > v860::kMaterialSteps) std::abort();
    v860::QuickRows rows = v860::RowsFor(quick, legacy20 ? 20 : v860::kChannels);
    for (int i = 1; i <= v860::kQuickRows; ++i) {
      auto& row = rows[static_cast<std::size_t>(i)];
      if (row.shown && (row.source < 1 || row.source > v860::kChannels)) std::abort();
      row.target = v860::MatchRemark(row.remark, fixture, fixture.channelCount);
    }
    const v860::Material out = v860::MapQuickMaterial(v860::Material{}, quick, rows, v860::kChannels, 6);
    if (out.stepCount != quick.material.stepCount) std::abort();
  }
  return 0;
}
