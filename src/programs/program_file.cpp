/*
 * Turns one Program into the bytes of a program file and back, and loads or saves such files
 * through the project's file helpers. WriteProgramFile always writes the current layout: a
 * three-byte tag, one step-count byte, nine zero bytes, the global slots of every fixture, then
 * one record per step. ReadProgramFile accepts that layout or the older one, whose step records
 * lack the back and repeat counts. It checks the tag and the full length before it writes into the
 * Program.
 */
#include "programs/program_file.h"

#include <algorithm>

#include "app/atomic_file.h"
#include "project/project_files.h"

namespace v860 {

namespace {

// False for fewer than three bytes, so a short or empty file counts as having no tag rather than
// being read past its end.
bool HasTag(std::span<const std::uint8_t> bytes, const std::uint8_t (&tag)[3]) {
  return bytes.size() >= 3 && std::equal(tag, tag + 3, bytes.begin());
}

}  // namespace

Bytes WriteProgramFile(const Program& program) {
  // The count is clamped and then written as a single byte, and only that many step records
  // follow.
  const int steps = std::clamp(program.stepCount, 0, kProgramSteps);
  Bytes out;
  out.reserve(kProgramHeaderBytes + kProgramStepBytes * static_cast<std::size_t>(steps));
  out.insert(out.end(), kProgramTag, kProgramTag + 3);
  out.push_back(static_cast<std::uint8_t>(steps));
  out.insert(out.end(), 9, 0);
  for (int f = 1; f <= kFixtures; ++f)
    for (int k = 1; k <= kProgramSlotsStored; ++k) out.push_back(program.globalMaterialSlot[f][k]);
  for (int s = 1; s <= steps; ++s) {
    out.push_back(program.RunTime(s));
    for (int f = 1; f <= kFixtures; ++f)
      for (int k = 1; k <= kProgramSlotsStored; ++k) out.push_back(program.StepMaterialSlot(s, f, k));
    out.push_back(program.BackCount(s));
    out.push_back(program.RepeatCount(s));
  }
  return out;
}

std::string ReadProgramFile(std::span<const std::uint8_t> bytes, Program& program) {
  const bool current = HasTag(bytes, kProgramTag);
  if (!current && !HasTag(bytes, kOldProgramTag)) return kProgramVersionMessage;
  // Everything is checked before anything is stored.
  if (bytes.size() < kProgramHeaderBytes) return kProgramVersionMessage;
  // The step count is one byte, so it is at most 255.
  const int steps = bytes[3];
  // The current record is two bytes longer than the old one: those two bytes are the back count
  // and the repeat count.
  const std::size_t record = current ? kProgramStepBytes : kOldProgramStepBytes;
  // Example: two current steps need 213 + 2 × 203 = 619 bytes. A shorter file is refused before
  // the Program is touched.
  if (bytes.size() < kProgramHeaderBytes + record * static_cast<std::size_t>(steps)) return kProgramVersionMessage;

  program.stepCount = steps;
  // 13 is the three-byte tag, the count byte and the nine zero bytes that WriteProgramFile writes.
  std::size_t at = 13;
  for (int f = 1; f <= kFixtures; ++f)
    for (int k = 1; k <= kProgramSlotsStored; ++k) program.globalMaterialSlot[f][k] = bytes[at++];
  for (int s = 1; s <= steps; ++s) {
    ProgramStep& step = program.StepAt(s);
    step.runTime = bytes[at++];
    for (int f = 1; f <= kFixtures; ++f)
      for (int k = 1; k <= kProgramSlotsStored; ++k) step.materialSlot[f][k] = bytes[at++];
    if (current) {
      step.backCount = bytes[at++];
      step.repeatCount = bytes[at++];
    } else {
      // Old files carry no back jump, so each loaded step gets none.
      step.backCount = 0;
      step.repeatCount = 0;
    }
  }
  return {};
}

std::string LoadProgramFile(const std::filesystem::path& file, Program& program) {
  Bytes bytes;
  if (!ReadProjectFile(file, bytes)) return "无法读取文件：" + file.string();
  return ReadProgramFile(bytes, program);
}

std::string SaveProgramFile(const std::filesystem::path& file, const Program& program) {
  return SaveFileBytes(file, WriteProgramFile(program));
}

}  // namespace v860
