// Project images from anywhere (files, uploads): the reader must stay inside the input and
// the model's capacities, and a refused image must leave the project as it was. The
// write-and-read-back check runs apart in image_roundtrip_fuzz, so that the most exposed
// parser gets most of the inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "project/image_reader.h"

namespace {

// A little of everything, so that a refusal that touched the project shows.
const v860::Project& Base() {
  static const auto base = [] {
    auto p = std::make_unique<v860::Project>();
    p->identity.parameterPassword = "0061";
    p->identity.otherPassword = "0062";
    p->fixtures[2].name = u"base";
    p->fixtures[2].channelCount = 3;
    p->fixtures[2].unitCount = 2;
    p->MaterialAt(2, 5).stepCount = 2;
    p->MaterialAt(2, 5).SetValue(2, 2, 3, 7);
    p->programs[9].stepCount = 1;
    p->programs[9].bassStep = 1;
    p->scenes[4].micEffect = 3;
    p->items[200] = 5;
    p->reservedOffsets[2] = 8;
    return p;
  }();
  return *base;
}

// The project lives across inputs: fresh sanitizer-poisoned memory for each input would cost
// more than reading the image.
std::optional<v860::Project>& Reused() {
  static auto* project = new std::optional<v860::Project>(Base());
  return *project;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::optional<v860::Project>& reused = Reused();
  v860::Project& project = *reused;
  // The old fixture layout for inputs ending in an odd byte.
  project.identity.oldFormatRead = size > 0 && (data[size - 1] & 1) != 0;
  if (v860::LoadImage(project, bytes) != v860::ImageVerdict::kAccepted) {
    project.identity.oldFormatRead = false;
    if (!(project == Base())) std::abort();
    return 0;
  }
  // Made anew, so that what the image brought is freed rather than kept as capacity
  // (libFuzzer re-runs an input that does not free what it allocates, looking for a leak).
  reused.emplace(Base());
  return 0;
}
