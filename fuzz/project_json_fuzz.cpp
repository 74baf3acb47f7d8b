// Project JSON from anywhere (v860ctl import): the parser must refuse or accept without
// touching memory outside the text, and an accepted project must export to JSON that
// imports again and exports the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "project/project_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto project = std::make_unique<v860::Project>();
  std::string error;
  if (!v860::ProjectFromJson(text, *project, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::string first = v860::ProjectToJson(*project);
  auto second = std::make_unique<v860::Project>();
  if (!v860::ProjectFromJson(first, *second, error)) std::abort();
  const std::string exported = v860::ProjectToJson(*second);
  auto third = std::make_unique<v860::Project>();
  if (!v860::ProjectFromJson(exported, *third, error) || v860::ProjectToJson(*third) != exported) std::abort();
  return 0;
}
