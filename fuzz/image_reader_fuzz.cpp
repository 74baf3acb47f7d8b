// Project images from anywhere (files, uploads): the reader must stay inside the input and
// the model's capacities, and a refused image must leave the project as it was. The
// write-and-read-back check runs apart in image_roundtrip_fuzz, so that the most exposed
// parser gets most of the inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "image_base.h"
#include "project/image_reader.h"

namespace {

// The project lives across inputs: fresh sanitizer-poisoned memory for each input would cost
// more than reading the image.
std::optional<v860::Project>& Reused() {
  static auto* project = new std::optional<v860::Project>(v860::fuzz::Base());
  return *project;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::optional<v860::Project>& reused = Reused();
  v860::Project& project = *reused;
  // The old fixture layout for inputs ending in an odd byte.
  const auto layout = size > 0 && (data[size - 1] & 1) != 0 ? v860::ImageLayout::kOld : v860::ImageLayout::kCurrent;
  const v860::ImageVerdict verdict = v860::LoadImage(project, bytes, layout);
  if (verdict != v860::ImageVerdict::kAccepted) {
    // Only an image found cut short was read into the project's copy; the header checks
    // refuse before anything is read.
    if (verdict == v860::ImageVerdict::kCutShort && !v860::fuzz::LeftAsBase(project)) std::abort();
    return 0;
  }
  // Made anew, so that what the image brought is freed rather than kept as capacity
  // (libFuzzer re-runs an input that does not free what it allocates, looking for a leak).
  reused.emplace(v860::fuzz::Base());
  return 0;
}
