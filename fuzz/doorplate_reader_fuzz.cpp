// Door-plate files from a USB stick, and colours typed on the command line: a record is
// accepted only with every state's colour in its range, so that each one selects exactly one
// option button of its own state; a refusal says why in readable text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/text.h"
#include "doorplate/door_plate.h"

namespace {

// The option a state's colour selects belongs to that state and gives the colour back.
void CheckSelectable(int state, std::uint8_t colour) {
  const int option = v860::OptionFor(state, colour);
  if (option < 1 || option > v860::kDoorPlateOptions || v860::OptionState(option) != state ||
      v860::OptionColour(option) != colour || v860::OptionCode(option).empty())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const auto record = v860::ParseDoorPlateFile(bytes, &reason);
  if (!record) {
    if (reason.empty() || !v860::IsValidUtf8(reason)) std::abort();
  } else {
    for (int state = 0; state < v860::kDoorPlateStates; ++state) {
      const std::uint8_t colour = (*record)[static_cast<std::size_t>(state)];
      if (colour != data[state]) std::abort();
      CheckSelectable(state, colour);
    }
  }
  // The same text as a colour typed for each state.
  for (int state = 0; state < v860::kDoorPlateStates; ++state) {
    const auto colour = v860::ParseDoorPlateColour(state, bytes);
    if (!colour) continue;
    CheckSelectable(state, *colour);
    const char* name = v860::DoorPlateColourName(*colour);
    if (!name || v860::ParseDoorPlateColour(state, name) != colour) std::abort();
  }
  return 0;
}
