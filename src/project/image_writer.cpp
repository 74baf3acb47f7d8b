/*
 * Lays a Project out as one byte image: an 88-byte header, then tagged sections for the item
 * table, identity text, fixtures, material bodies and their index, programs and their index, scene
 * choices, scene outputs, step repeats and the wall-panel scene map. Every field goes through one
 * Writer whose first failure sticks and names the field, so later section writers still run but
 * change nothing that is reported. Each section offset comes from Tag as the data is laid down.
 * Only when no write failed are the magic, total length and those offsets patched into the header.
 * Writing changes the project first: SettingsToItems fills the item table and RebuildAddressList
 * refreshes each material's address list before they are written.
 */
#include "project/image_writer.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace v860 {

namespace {

// Field names for error reports, e.g. Slot("fixtures", 3, "unitAddress", 2) gives
// "fixtures[3].unitAddress[2]".
std::string Slot(const char* table, int i) { return std::string(table) + "[" + std::to_string(i) + "]"; }
std::string Slot(const char* table, int i, const char* field) { return Slot(table, i) + "." + field; }
std::string Slot(const char* table, int i, const char* field, int k) {
  return Slot(table, i, field) + "[" + std::to_string(k) + "]";
}
// Materials are named by fixture and material number, e.g. MaterialSlot(2, 7, "name") gives
// "materials[2][7].name".
std::string MaterialSlot(int f, int m, const char* field) {
  return "materials[" + std::to_string(f) + "][" + std::to_string(m) + "]." + field;
}

// Only the lent memory is wanted; its old contents are dropped before the buffer takes it.
Bytes Empty(Bytes storage) {
  storage.clear();
  return storage;
}

// Appends at the write position. The first failure sticks: later writes do nothing, so the
// buffer never grows past the capacity and the first fault is the one reported.
class Writer {
 public:
  // Room for the largest image at once: growing a 2 MB buffer step by step costs more than
  // reserving address space that is never touched. Lent storage usually has it already.
  explicit Writer(Bytes storage) : out_(Empty(std::move(storage))) { out_.Reserve(kImageCapacity); }

  bool failed() const { return error_ != WriteError::kNone; }
  std::size_t position() const { return out_.writePosition; }

  // Later faults are ignored, so the reported field is the one that failed first.
  void Fail(WriteError error, std::string field) {
    if (failed()) return;
    error_ = error;
    field_ = std::move(field);
  }

  // A full buffer is reported as kTooLarge under the field name "image".
  void Raw(std::uint8_t v) {
    if (!out_.AppendByte(v)) Fail(WriteError::kTooLarge, "image");
  }
  template <std::size_t N>
  void Raw(const std::uint8_t (&bytes)[N]) {
    for (std::uint8_t b : bytes) Raw(b);
  }
  // Runs of bytes at once: step blocks make up most of a large image.
  void Raw(std::span<const std::uint8_t> bytes) {
    // The failed() check keeps a whole run from being appended after an earlier fault.
    if (!failed() && !out_.AppendBytes(bytes)) Fail(WriteError::kTooLarge, "image");
  }
  void Fill(std::size_t count, std::uint8_t v) {
    // Writes count copies of v in one call; used for the padding of steps that have no stored
    // data.
    if (!failed() && !out_.AppendFill(count, v)) Fail(WriteError::kTooLarge, "image");
  }
  // A byte field: values are never truncated.
  template <typename Name>
  void Byte(long long v, Name&& name) {
    // The name lambda is only called on failure, so the name string is built only for a field that
    // does not fit. A value of 256 fails with kValueRange instead of wrapping to 0.
    if (v < 0 || v > 255) return Fail(WriteError::kValueRange, name());
    Raw(static_cast<std::uint8_t>(v));
  }
  template <typename Name>
  void Word(long long v, Name&& name) {
    // Written high byte first: 300 becomes 0x01 0x2C. The 32767 limit keeps the top bit clear.
    if (v < 0 || v > 32767) return Fail(WriteError::kWordRange, name());
    Raw(static_cast<std::uint8_t>(v >> 8));
    Raw(static_cast<std::uint8_t>(v & 0xFF));
  }
  void Long(std::uint32_t v) {
    // Most significant byte first: kAbsentMarker is written as 4F FF FF FF.
    for (int shift = 24; shift >= 0; shift -= 8) Raw(static_cast<std::uint8_t>(v >> shift));
  }
  template <typename Name>
  void Length(std::size_t n, Name&& name) {
    // The length is one byte, so a 256-character text fails with kTextLength instead of writing a
    // wrapped length.
    if (n > 255) return Fail(WriteError::kTextLength, name());
    Raw(static_cast<std::uint8_t>(n));
  }
  void Units(const Text& text) {
    // The text's bytes with no length; TextField and WriteFixtures put the length in front.
    if (!out_.AppendTextBytes(text)) Fail(WriteError::kTooLarge, "image");
  }
  template <typename Name>
  void TextField(const Text& text, Name&& name) {
    // The prefix is text.size(), counted in the Text's own units.
    Length(text.size(), name);
    Units(text);
  }
  template <typename Name>
  void AsciiField(const std::string& text, Name&& name) {
    Length(text.size(), name);
    // One byte per char; the length counts chars.
    for (char c : text) Raw(static_cast<std::uint8_t>(c));
  }
  void AsciiChars(std::string_view text) {
    for (char c : text) Raw(static_cast<std::uint8_t>(c));
  }
  // FF FF FF FF, the tag text, FF FF FF FF; returns the offset of the data after it.
  std::uint32_t Tag(std::string_view text) {
    for (int k = 0; k < 4; ++k) Raw(0xFF);
    AsciiChars(text);
    for (int k = 0; k < 4; ++k) Raw(0xFF);
    // The offset returned is past the closing FF bytes, at the section's first data byte;
    // WriteImage stores it in the header.
    return static_cast<std::uint32_t>(out_.writePosition);
  }
  void Set32At(std::size_t position, std::uint32_t v) { out_.Write32At(position, v); }

  // Moves the field and image out, so the Writer is spent afterwards.
  WriteResult Finish() {
    WriteResult r;
    r.error = error_;
    r.field = std::move(field_);
    r.image = out_.TakeImage();
    if (failed()) r.image.clear();  // no image, though its memory goes back to the caller
    return r;
  }

 private:
  ImageBuffer out_;
  WriteError error_ = WriteError::kNone;
  std::string field_;
};

// Wraps into 0..99, negatives included: 2024 gives "24", -3 gives "97".
std::string TwoDigits(int v) {
  v = ((v % 100) + 100) % 100;
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// Password and version as length-prefixed ASCII, eight identification characters, the folder path
// and file name joined into one length-prefixed text, then the time stamp, with fixed marker bytes
// between the fields.
void WriteIdentity(Writer& w, const Project& p, const ImageStamp& stamp) {
  const ProjectIdentity& id = p.identity;
  w.Raw(kPasswordMarker);
  w.AsciiField(id.parameterPassword, [] { return std::string("identity.parameterPassword"); });
  w.Raw(0x2D);
  w.AsciiField(id.versionText, [] { return std::string("identity.versionText"); });
  w.Raw({0x17, 0x03, 0x28, 0x2D});
  // Always eight characters; nothing reads them back.
  std::string ident = id.identificationText.substr(0, 8);
  ident.resize(8, ' ');
  w.AsciiChars(ident);
  w.Raw({0x17, 0x03, 0x30, 0x12, 0x16, 0x2D});
  // With the path cut to 100 units, the name cut to 30 and the five-unit separator, the joined
  // text is at most 135 units and always passes TextField's 255 limit.
  Text path = stamp.folderPath.substr(0, 100);
  path += u" 文件名=";
  path += id.fileNameText.substr(0, 30);
  w.TextField(path, [] { return std::string("identity.fileNameText"); });
  w.Raw({0x17, 0x03, 0x30, 0x17, 0x12, 0x2D});
  // 20YY年MM月DD日HH点00分 in GB2312; the minutes are always 00.
  w.AsciiChars("20");
  w.AsciiChars(TwoDigits(stamp.now.year));
  w.Raw({0xC4, 0xEA});
  w.AsciiChars(TwoDigits(stamp.now.month));
  w.Raw({0xD4, 0xC2});
  w.AsciiChars(TwoDigits(stamp.now.day));
  w.Raw({0xC8, 0xD5});
  w.AsciiChars(TwoDigits(stamp.now.hour));
  w.Raw({0xB5, 0xE3});
  w.AsciiChars("00");
  w.Raw({0xB7, 0xD6});
}

// Per fixture: every text length first (name, each channel description, each material name), then
// the same texts' bytes in that order, then the channel and unit counts, the 16-bit unit addresses
// and, for each material, one used flag per channel.
void WriteFixtures(Writer& w, Project& p) {
  for (int f = 1; f <= kFixtures && !w.failed(); ++f) {
    const Fixture& fx = p.fixtures[static_cast<std::size_t>(f)];
    // Both counts are written as raw bytes below and bound later loops, so they are range-checked
    // here against the model's capacity before anything of this fixture is written.
    if (fx.channelCount < 0 || fx.channelCount > kChannels)
      return w.Fail(WriteError::kValueRange, Slot("fixtures", f, "channelCount"));
    if (fx.unitCount < 0 || fx.unitCount > kUnits)
      return w.Fail(WriteError::kValueRange, Slot("fixtures", f, "unitCount"));
    const auto& mats = p.materials[static_cast<std::size_t>(f)];
    w.Length(fx.name.size(), [&] { return Slot("fixtures", f, "name"); });
    for (int ch = 1; ch <= kChannels; ++ch)
      w.Length(fx.channelDescription[static_cast<std::size_t>(ch)].size(),
               [&] { return Slot("fixtures", f, "channelDescription", ch); });
    for (int m = 1; m <= kMaterialsPerFixture; ++m)
      w.Length(mats[static_cast<std::size_t>(m)].name.size(), [&] { return MaterialSlot(f, m, "name"); });
    w.Units(fx.name);
    for (int ch = 1; ch <= kChannels; ++ch) w.Units(fx.channelDescription[static_cast<std::size_t>(ch)]);
    for (int m = 1; m <= kMaterialsPerFixture; ++m) w.Units(mats[static_cast<std::size_t>(m)].name);
    w.Raw(static_cast<std::uint8_t>(fx.channelCount));
    w.Raw(static_cast<std::uint8_t>(fx.unitCount));
    for (int u = 1; u <= kUnits; ++u)
      w.Word(fx.unitAddress[static_cast<std::size_t>(u)], [&] { return Slot("fixtures", f, "unitAddress", u); });
    for (int m = 1; m <= kMaterialsPerFixture && !w.failed(); ++m) {
      // RebuildAddressList changes the project: the address list it builds is the one
      // WriteMaterial writes later. Its failure is reported as kAddressCount.
      if (!p.RebuildAddressList(f, m)) return w.Fail(WriteError::kAddressCount, MaterialSlot(f, m, "addressCount"));
      const Material& mat = mats[static_cast<std::size_t>(m)];
      // Only the fixture's first channelCount channels get a flag; a fixture with no channels
      // writes none.
      for (int ch = 1; ch <= fx.channelCount; ++ch)
        w.Byte(mat.channelUsed[static_cast<std::size_t>(ch)],
               [&] { return MaterialSlot(f, m, "channelUsed") + "[" + std::to_string(ch) + "]"; });
    }
  }
}

// One present material body.
void WriteMaterial(Writer& w, const Fixture& fx, const Material& mat, int f, int m) {
  // Body layout: step count, trigger and call modes, step times, step separators, address count
  // and list, one value row per step, a fade flag and, only when it is set, one fade row per step.
  const int steps = mat.stepCount;
  // A step count above kMaterialSteps fails before any byte of the body is written.
  if (steps > kMaterialSteps) return w.Fail(WriteError::kValueRange, MaterialSlot(f, m, "stepCount"));
  w.Word(steps, [] { return std::string(); });
  w.Byte(mat.triggerMode, [&] { return MaterialSlot(f, m, "triggerMode"); });
  w.Byte(mat.callMode, [&] { return MaterialSlot(f, m, "callMode"); });
  for (int s = 1; s <= steps; ++s) w.Raw(mat.StepTime(s));
  for (int s = 1; s <= steps; ++s) w.Raw(mat.StepSeparator(s));
  w.Word(mat.addressCount, [&] { return MaterialSlot(f, m, "addressCount"); });
  for (std::size_t k = 0; k < mat.addressList.size(); ++k)
    w.Word(mat.addressList[k], [&] { return MaterialSlot(f, m, "addressList") + "[" + std::to_string(k + 1) + "]"; });

  // Cells written per step: units outer, used channels inner.
  std::vector<std::size_t> cells;
  // A cell's index is (u-1)*kChannels + (ch-1), independent of channelCount: unit 2, channel 3 is
  // kChannels+2. With 2 units and only channels 1 and 3 used, each row has 4 cells.
  for (int u = 1; u <= fx.unitCount; ++u)
    for (int ch = 1; ch <= fx.channelCount; ++ch)
      if (mat.channelUsed[static_cast<std::size_t>(ch)] > 0)
        cells.push_back(static_cast<std::size_t>(u - 1) * kChannels + static_cast<std::size_t>(ch - 1));

  // Steps past the stored ones are all zero and carry no fade.
  const int stored = std::min(steps, static_cast<int>(mat.StoredSteps()));
  // One row buffer reused for every step; its length is the cell count.
  std::vector<std::uint8_t> row(cells.size());
  bool anyFade = false;
  // One row per stored step, cells in the order built above.
  for (int s = 1; s <= stored && !w.failed(); ++s) {
    const MaterialStep& st = *mat.FindStep(s);
    for (std::size_t k = 0; k < cells.size(); ++k) {
      row[k] = st.ValueAt(cells[k]);
      if (st.FadeAt(cells[k]) != 0) anyFade = true;
    }
    w.Raw(row);
  }
  // E.g. 8 steps with 5 stored and 4 cells: 3 × 4 = 12 zero bytes.
  w.Fill(static_cast<std::size_t>(std::max(steps - stored, 0)) * cells.size(), 0);
  // One flag byte; fade rows follow only when some cell of a stored step has a nonzero fade.
  w.Raw(anyFade ? 1 : 0);
  if (!anyFade) return;
  for (int s = 1; s <= stored && !w.failed(); ++s) {
    const MaterialStep& st = *mat.FindStep(s);
    // The last step fades toward step 1, so with 3 steps step 3 takes its targets from step 1.
    // When FindStep gives no step the target is 0.
    const MaterialStep* next = mat.FindStep(s == steps ? 1 : s + 1);
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const std::size_t c = cells[k];
      if (st.FadeAt(c) != 0) {
        const std::uint8_t target = next ? next->ValueAt(c) : 0;
        // 255 in a fade row means no fade, so a fade whose target is 255 is written as 254 to stay
        // apart from it.
        row[k] = target == 255 ? 254 : target;
      } else {
        row[k] = 255;
      }
    }
    w.Raw(row);
  }
  // Unstored steps get 255 in every cell: no fade.
  w.Fill(static_cast<std::size_t>(steps - stored) * cells.size(), 255);
}

// Material slots of a step or of the program itself: 20 fixtures x 5 slots.
using SlotTable = std::array<std::array<std::uint8_t, kProgramSlotsStored + 1>, kFixtures + 1>;
// Copies slots 1..5 of fixtures 1..kFixtures into five consecutive bytes per fixture, fixture 1
// first; index 0 of each table is left out. The static_assert ties the five fixed copies to
// kProgramSlots.
void PutSlots(std::uint8_t* out, const SlotTable& slots) {
  static_assert(kProgramSlots == 5);
  for (std::size_t f = 1; f <= kFixtures; ++f, out += kProgramSlots) {
    const auto& row = slots[f];
    out[0] = row[1], out[1] = row[2], out[2] = row[3], out[3] = row[4], out[4] = row[5];
  }
}

// Program body: step count, bass step, the program's own slots, then per step a run-time byte
// followed by that step's slots.
void WriteProgram(Writer& w, const Program& prog, int p) {
  w.Byte(prog.stepCount, [&] { return Slot("programs", p, "stepCount"); });
  w.Byte(prog.bassStep, [&] { return Slot("programs", p, "bassStep"); });
  // row[0] carries a step's run time; for the program's own slots only row[1..] is written.
  std::array<std::uint8_t, 1 + kFixtures * kProgramSlots> row{};
  PutSlots(row.data() + 1, prog.globalMaterialSlot);
  w.Raw(std::span<const std::uint8_t>(row).subspan(1));
  // Returning here keeps a step count that failed its range check from sizing the step loop and
  // the padding.
  if (w.failed()) return;
  // Each step: its run time, then the slots; steps past the stored ones are all zero.
  const int stored = std::min(prog.stepCount, static_cast<int>(prog.StoredSteps()));
  for (int s = 1; s <= stored && !w.failed(); ++s) {
    const ProgramStep& st = *prog.FindStep(s);
    row[0] = st.runTime;
    PutSlots(row.data() + 1, st.materialSlot);
    w.Raw(row);
  }
  // Unstored steps are padded with whole zero rows, run time included.
  w.Fill(static_cast<std::size_t>(prog.stepCount - stored) * row.size(), 0);
}

// Per scene: 10 no-bass programs, 10 bass programs and three single programs; after the fast-beat
// marker, 4 fast-beat programs per scene; then each of the eight blocks repeats hold-bass and step
// mode for every scene, with that block's own program and two zero bytes.
void WriteSceneChoices(Writer& w, const Project& p) {
  auto scene = [&](int s) -> const Scene& { return p.scenes[static_cast<std::size_t>(s)]; };
  for (int s = 1; s <= kScenes; ++s) {
    const Scene& sc = scene(s);
    for (int k = 1; k <= 10; ++k)
      w.Byte(sc.noBassPrograms[static_cast<std::size_t>(k)], [&] { return Slot("scenes", s, "noBassPrograms", k); });
    for (int k = 1; k <= 10; ++k)
      w.Byte(sc.bassPrograms[static_cast<std::size_t>(k)], [&] { return Slot("scenes", s, "bassPrograms", k); });
    w.Byte(sc.micShakeProgram, [&] { return Slot("scenes", s, "micShakeProgram"); });
    w.Byte(sc.cheeringProgram, [&] { return Slot("scenes", s, "cheeringProgram"); });
    w.Byte(sc.booingProgram, [&] { return Slot("scenes", s, "booingProgram"); });
  }
  w.Raw(kFastBeatMarker);
  for (int s = 1; s <= kScenes; ++s)
    for (int k = 1; k <= 4; ++k)
      w.Byte(scene(s).fastBeatPrograms[static_cast<std::size_t>(k)],
             [&] { return Slot("scenes", s, "fastBeatPrograms", k); });
  for (const SceneBlock& block : kSceneBlocks) {
    w.Raw(block.marker);
    for (int s = 1; s <= kScenes; ++s) {
      const Scene& sc = scene(s);
      w.Byte(sc.holdBassProgram, [&] { return Slot("scenes", s, "holdBassProgram"); });
      w.Byte(sc.programStepMode, [&] { return Slot("scenes", s, "programStepMode"); });
      // sc.*block.program reads the Scene member the block points at in kSceneBlocks.
      w.Byte(sc.*block.program, [&] { return Slot("scenes", s, "program"); });
      w.Raw(0);
      w.Raw(0);
    }
  }
}

// Five per-scene tables, each written for every scene before the next table begins.
void WriteSceneOutputs(Writer& w, const Project& p) {
  w.Raw(kSceneOutputMarker);
  for (int s = 1; s <= kScenes; ++s)
    w.Byte(p.scenes[static_cast<std::size_t>(s)].dmxControl, [&] { return Slot("scenes", s, "dmxControl"); });
  for (int s = 1; s <= kScenes; ++s)
    for (int k = 1; k <= kRelayLevels; ++k)
      w.Byte(p.scenes[static_cast<std::size_t>(s)].relayLevels[static_cast<std::size_t>(k)],
             [&] { return Slot("scenes", s, "relayLevels", k); });
  for (int s = 1; s <= kScenes; ++s)
    w.Byte(p.scenes[static_cast<std::size_t>(s)].micEffect, [&] { return Slot("scenes", s, "micEffect"); });
  for (int s = 1; s <= kScenes; ++s)
    w.Byte(p.scenes[static_cast<std::size_t>(s)].audioSource, [&] { return Slot("scenes", s, "audioSource"); });
  for (int s = 1; s <= kScenes; ++s)
    w.Byte(p.scenes[static_cast<std::size_t>(s)].videoSource, [&] { return Slot("scenes", s, "videoSource"); });
}

// A table with one 16-bit offset per program, then four bytes per step of every program. E.g.
// programs 1 and 3 with 5 and 2 steps and program 2 empty: entry 1 is 400, entry 2 is 0 0, entry 3
// is 400 + 4×5 = 420.
void WriteRepeats(Writer& w, const Project& p) {
  long long offset = 400;  // the offset table itself
  int previousSteps = -1;
  for (int i = 1; i <= kPrograms; ++i) {
    const int steps = p.programs[static_cast<std::size_t>(i)].stepCount;
    if (steps <= 0) {
      w.Raw(0);
      w.Raw(0);
      continue;
    }
    // Advances past the previous non-empty program's four bytes per step.
    if (previousSteps >= 0) offset += 4LL * previousSteps;
    previousSteps = steps;
    // Word refuses an offset past 32767, so a project with too many program steps fails here.
    w.Word(offset, [&] { return Slot("programs", i, "stepCount") + " (step repeat offset)"; });
  }
  // Four bytes a step: back count, repeat count, two zeros.
  std::vector<std::uint8_t> counts;
  for (int i = 1; i <= kPrograms && !w.failed(); ++i) {
    const Program& prog = p.programs[static_cast<std::size_t>(i)];
    // The clamp keeps stored within 0..stepCount even when StoredSteps is larger or stepCount is
    // negative.
    const int stored = std::clamp(static_cast<int>(prog.StoredSteps()), 0, std::max(prog.stepCount, 0));
    counts.assign(static_cast<std::size_t>(stored) * 4, 0);
    for (int s = 1; s <= stored; ++s) {
      const ProgramStep& st = *prog.FindStep(s);
      counts[static_cast<std::size_t>(s - 1) * 4] = st.backCount;
      counts[static_cast<std::size_t>(s - 1) * 4 + 1] = st.repeatCount;
    }
    w.Raw(counts);
    // Pads each program to stepCount × 4 bytes, the size the offset table assumed.
    w.Fill(static_cast<std::size_t>(std::max(prog.stepCount, 0) - stored) * 4, 0);
  }
}

}  // namespace

// The header is first laid down as 84 zero bytes and four 0x88 bytes; every patched position lies
// in the zero part.
WriteResult WriteImage(Project& p, const ImageStamp& stamp, Bytes storage) {
  Writer w(std::move(storage));
  for (std::size_t i = 0; i < kHeaderSize; ++i) w.Raw(i >= 84 ? 0x88 : 0);

  // SettingsToItems fills p.items, which the next loop writes.
  if (!p.SettingsToItems()) w.Fail(WriteError::kValueRange, "settings");
  const std::uint32_t quanJu = w.Tag("QuanJu");
  for (int i = 1; i <= kItems; ++i) w.Raw(p.items[static_cast<std::size_t>(i)]);

  const std::uint32_t parmBlk = w.Tag("parmblk");
  WriteIdentity(w, p, stamp);

  const std::uint32_t dengJu = w.Tag("ScDengJu");
  WriteFixtures(w, p);

  const std::uint32_t scData = w.Tag("ScData");
  std::vector<std::uint32_t> materialIndex;
  materialIndex.reserve(kFixtures * kMaterialsPerFixture);
  // Fixture-major order: each material slot pushes either its body's offset or kAbsentMarker, so
  // the index lists the slots in the same order.
  for (int f = 1; f <= kFixtures; ++f) {
    const Fixture& fx = p.fixtures[static_cast<std::size_t>(f)];
    for (int m = 1; m <= kMaterialsPerFixture && !w.failed(); ++m) {
      const Material& mat = p.MaterialAt(f, m);
      // A material without steps, addresses, channels or units writes no body.
      const bool present = mat.stepCount > 0 && fx.channelCount != 0 && fx.unitCount != 0 && mat.addressCount > 0;
      if (!present) {
        materialIndex.push_back(kAbsentMarker);
        continue;
      }
      // The offset is taken before the body, so the index points at its first byte.
      materialIndex.push_back(static_cast<std::uint32_t>(w.position()));
      WriteMaterial(w, fx, mat, f, m);
    }
  }

  const std::uint32_t suoYin = w.Tag("ScSuoYin");
  // Four bytes for each pushed entry.
  for (std::uint32_t entry : materialIndex) w.Long(entry);

  const std::uint32_t programData = w.Tag("DangechengxuDATA");
  std::vector<std::uint32_t> programIndex;
  programIndex.reserve(kPrograms);
  for (int i = 1; i <= kPrograms && !w.failed(); ++i) {
    const Program& prog = p.programs[static_cast<std::size_t>(i)];
    if (prog.stepCount <= 0) {
      programIndex.push_back(kAbsentMarker);
      continue;
    }
    programIndex.push_back(static_cast<std::uint32_t>(w.position()));
    WriteProgram(w, prog, i);
  }
  // The program index has a tag with the same text as the program data; the header tells them
  // apart by position.
  const std::uint32_t programIndexOffset = w.Tag("DangechengxuDATA");
  for (std::uint32_t entry : programIndex) w.Long(entry);

  const std::uint32_t changJingCx = w.Tag("ChangJingCX01");
  WriteSceneChoices(w, p);
  const std::uint32_t changJingJdq = w.Tag("ChangJingjdq01");
  WriteSceneOutputs(w, p);
  const std::uint32_t cxRep = w.Tag("cxrep01");
  WriteRepeats(w, p);
  const std::uint32_t duiYing = w.Tag("cj_duiying01");
  w.Raw(kSceneMappingMarker);
  for (int s = 1; s <= kScenes; ++s)
    w.Byte(p.wallPanelToVodScene[static_cast<std::size_t>(s)], [&] { return Slot("wallPanelToVodScene", s); });

  // On failure the header is left unpatched and Finish returns no image.
  if (w.failed()) return w.Finish();
  w.Set32At(0, kImageMagic);
  // The final write position is the total image size.
  w.Set32At(header::kLength, static_cast<std::uint32_t>(w.position()));
  w.Set32At(header::kQuanJu, quanJu);
  w.Set32At(header::kChangJingjdq, changJingJdq);
  w.Set32At(header::kDuiYing, duiYing);
  w.Set32At(header::kCxRep, cxRep);
  w.Set32At(header::kScSuoYin, suoYin);
  w.Set32At(header::kScData, scData);
  w.Set32At(header::kScDengJu, dengJu);
  w.Set32At(header::kProgramData, programData);
  w.Set32At(header::kProgramIndex, programIndexOffset);
  w.Set32At(header::kChangJingCX, changJingCx);
  w.Set32At(header::kParmBlk, parmBlk);
  // The six reserved header positions take the project's reservedOffsets as they are.
  for (std::size_t k = 0; k < 6; ++k) w.Set32At(header::kReserved[k], p.reservedOffsets[k]);
  return w.Finish();
}

// Each error becomes the field name and a reason; kTooLarge names no field.
std::string DescribeWriteError(const WriteResult& r) {
  switch (r.error) {
    case WriteError::kNone:
      return {};
    case WriteError::kValueRange:
      return r.field + ": value out of range";
    case WriteError::kTextLength:
      return r.field + ": text longer than 255 characters";
    case WriteError::kAddressCount:
      return r.field + ": more than 400 addresses";
    case WriteError::kWordRange:
      return r.field + ": value outside 0..32767";
    case WriteError::kTooLarge:
      return "the image would exceed 2,097,001 bytes";
  }
  // Reached only by a value outside the listed enumerators.
  return {};
}

}  // namespace v860
