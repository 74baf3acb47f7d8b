// Fixture definitions from users' folders: the reader must refuse or accept any bytes without
// touching memory outside them or expanding entities, and whatever it accepts maps mode by
// mode into a slot the fixture file can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fixtures/fixture_definition.h"
#include "platform/fixture_definition_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const v860::DefinitionRead read =
      v860::ParseFixtureDefinition(std::string_view(reinterpret_cast<const char*>(data), size));
  if (read.definition.has_value() == !read.error.empty()) std::abort();
  if (!read.definition) return 0;
  for (std::size_t m = 0; m < read.definition->modes.size(); ++m) {
    const v860::ModeMapping mapped = v860::MapDefinitionMode(*read.definition, m);
    if (!mapped.ok()) continue;
    const v860::Fixture& f = mapped.fixture;
    if (f.channelCount < 1 || f.channelCount > v860::kChannels || f.name.size() > 255) std::abort();
    for (const v860::Text& d : f.channelDescription)
      if (d.size() > 255) std::abort();
  }
  return 0;
}
