// Whatever the image reader accepts must write and read back to the same image. Writing and
// reading a near-limit image twice costs several milliseconds per input, so the reader's
// own checks run apart in image_reader_fuzz (same corpus), several times faster.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "image_base.h"
#include "project/image_reader.h"
#include "project/image_writer.h"

namespace {

const v860::ImageStamp kStamp{u"/fuzz", {2022, 9, 7, 9, 5, 30}};

// Projects and image buffers live across inputs: a near-limit image is 2 MB, and fresh
// sanitizer-poisoned memory for each input would cost more than reading and writing it.
struct Scratch {
  std::optional<v860::Project> project{v860::fuzz::Base()}, again{v860::fuzz::Base()};
  v860::Bytes first, second;
};

Scratch& Reused() {
  static Scratch* scratch = new Scratch;
  return *scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Scratch& s = Reused();
  v860::Project& project = *s.project;
  // The old fixture layout for inputs ending in an odd byte.
  const auto layout = size > 0 && (data[size - 1] & 1) != 0 ? v860::ImageLayout::kOld : v860::ImageLayout::kCurrent;
  const v860::ProjectIdentity identity = project.identity;
  const v860::ImageVerdict verdict = v860::LoadImage(project, bytes, layout);
  if (verdict != v860::ImageVerdict::kAccepted) {
    // Only an image found cut short was read into the project's copy; the header checks
    // refuse before anything is read.
    if (verdict == v860::ImageVerdict::kCutShort && !v860::fuzz::LeftAsBase(project)) std::abort();
    return 0;
  }
  // Both projects go back to the base after the checks, so that every input frees what it
  // allocates (libFuzzer re-runs an input that does not, looking for a leak).
  struct Restore {
    Scratch& s;
    ~Restore() {
      // Made anew, so that what the image brought is freed rather than kept as capacity.
      s.project.emplace(v860::fuzz::Base());
      s.again.emplace(v860::fuzz::Base());
    }
  } restore{s};
  v860::WriteResult first = v860::WriteImage(project, kStamp, std::move(s.first));
  s.first = std::move(first.image);
  if (!first.ok()) return 0;
  v860::Project& again = *s.again;  // the base, as every input leaves it
  again.identity = identity;
  if (v860::LoadImage(again, s.first) != v860::ImageVerdict::kAccepted) std::abort();
  v860::WriteResult second = v860::WriteImage(again, kStamp, std::move(s.second));
  if (!second.ok() || second.image != s.first) std::abort();
  s.second = std::move(second.image);
  return 0;
}
