// Reads fixture definition files (.qxf, XML) into the plain description the core maps.
// Definitions come from users' folders: they are read as untrusted input. A DTD that declares
// anything, entity references, over-deep nesting and files over kMaxDefinitionBytes are refused.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace v860
