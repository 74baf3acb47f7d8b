// Program files from anywhere: the reader must refuse or accept without touching memory
// outside the input; a refusal leaves the program as it was, and what was read is written
// again and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "programs/program_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static v860::Program program = [] {
    v860::Program p;
    p.stepCount = 3;
    p.bassStep = 1;
    p.SetRunTime(2, 7);
    p.SetStepMaterialSlot(4, 2, 3, 9);
    return p;
  }();
  const v860::Program before = program;
  const std::string error = v860::ReadProgramFile(std::span<const std::uint8_t>(data, size), program);
  if (!error.empty()) {
    if (!(program == before)) std::abort();
    return 0;
  }
  if (program.bassStep != before.bassStep) std::abort();
  const v860::Bytes written = v860::WriteProgramFile(program);
  v860::Program again;
  if (!v860::ReadProgramFile(written, again).empty() || v860::WriteProgramFile(again) != written) std::abort();
  program = before;
  return 0;
}
