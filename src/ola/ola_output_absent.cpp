// Built without OLA: the output exists so that callers need no conditions, and stays off.
#include "ola/ola_output.h"

namespace v860 {

struct OlaOutput::Worker {};

bool OlaOutput::Available() { return false; }
int OlaOutput::PortFromEnvironment() { return kDefaultPort; }
OlaOutput::OlaOutput(int) {}
OlaOutput::~OlaOutput() = default;
void OlaOutput::SetUniverse(int) {}
int OlaOutput::Universe() const { return 0; }
void OlaOutput::Offer(const std::uint8_t*) {}
OutputState OlaOutput::State() const { return OutputState::kOff; }
bool OlaOutput::Flush(int) { return true; }

}  // namespace v860
