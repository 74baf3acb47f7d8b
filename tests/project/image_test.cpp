/*
 * Tests for the project image writer and reader. Most tests build a project, write it with the
 * fixed stamp, patch chosen bytes with the big-endian helpers below, and load the result into a
 * project already holding other data. That shows what a load overwrites, what it resets and what
 * it leaves alone. Writer tests pin section positions and byte layouts and the errors for values
 * that do not fit. Reader tests cover the password, refusal, truncation, out-of-range offsets and
 * older layouts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "project/image_reader.h"
#include "project/image_writer.h"
#include "project/sample_project.h"

namespace v860 {
namespace {

// A fixed write time keeps images byte-for-byte repeatable across tests; only the hour reaches the
// image, so the 05:30 part has no effect.
const LocalTime kMorning{2022, 9, 7, 9, 5, 30};

// Fails the calling test if the writer refuses; on refusal the returned image is empty, as the
// refusal cases below check.
Bytes Write(Project& p, LocalTime now = kMorning) {
  WriteResult r = WriteImage(p, ImageStamp{u"/opt/v860", now});
  EXPECT_TRUE(r.ok()) << DescribeWriteError(r);
  return r.image;
}

// Reads a big-endian 32-bit word, most significant byte first, so bytes 20 16 05 24 give
// 0x20160524. `at` throws std::out_of_range rather than reading past the end.
std::uint32_t At32(const Bytes& b, std::size_t pos) {
  return (std::uint32_t{b.at(pos)} << 24) | (std::uint32_t{b.at(pos + 1)} << 16) | (std::uint32_t{b.at(pos + 2)} << 8) |
         b.at(pos + 3);
}
// Inverse of At32: k = 0 stores v >> 24 at pos, k = 3 stores the low byte at pos + 3.
void Put32(Bytes& b, std::size_t pos, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.at(pos + static_cast<std::size_t>(k)) = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}
// Returns npos when the text does not occur; `from` must not exceed the size.
std::size_t Find(const Bytes& b, std::string_view text, std::size_t from = 0) {
  const auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(), text.begin(), text.end());
  return it == b.end() ? std::string::npos : static_cast<std::size_t>(it - b.begin());
}
// Follows the header's material-index offset, then reads the 4-byte entry for fixture f, material
// m, at 40 entries per fixture; for f = 2, m = 7 that is entry 46, at index + 184.
std::uint32_t MaterialEntry(const Bytes& b, int f, int m) {
  return At32(b, At32(b, header::kScSuoYin) + 4u * static_cast<std::uint32_t>((f - 1) * 40 + m - 1));
}

// What a load leaves: the image's fields, everything else as the reset made it.
void ExpectSameProject(const Project& got, const Project& want) {
  // Compares part by part so a failure names the fixture, material, program or scene; the final
  // whole-project comparison catches any member not listed here.
  for (int f = 1; f <= kFixtures; ++f) {
    EXPECT_EQ(got.fixtures[static_cast<std::size_t>(f)], want.fixtures[static_cast<std::size_t>(f)]) << "fixture " << f;
    for (int m = 1; m <= kMaterialsPerFixture; ++m)
      EXPECT_EQ(got.MaterialAt(f, m), want.MaterialAt(f, m)) << "material " << f << "/" << m;
  }
  for (int i = 1; i <= kPrograms; ++i)
    EXPECT_EQ(got.programs[static_cast<std::size_t>(i)], want.programs[static_cast<std::size_t>(i)]) << "program " << i;
  for (int s = 1; s <= kScenes; ++s)
    EXPECT_EQ(got.scenes[static_cast<std::size_t>(s)], want.scenes[static_cast<std::size_t>(s)]) << "scene " << s;
  EXPECT_EQ(got.settings, want.settings);
  EXPECT_EQ(got.items, want.items);
  EXPECT_EQ(got.wallPanelToVodScene, want.wallPanelToVodScene);
  EXPECT_EQ(got.reservedOffsets, want.reservedOffsets);
  EXPECT_TRUE(got == want);
}

// The image is written from the noisy copy but compared with the clean one, so every field the
// image drops must come back as the reset leaves it, zero, even though the target already held the
// noise.
TEST(ImageRoundTrip, EveryCarriedFieldComesBackAndTheRestComesBackZero) {
  auto expected = test::VariedProject();
  auto noisy = std::make_unique<Project>(*expected);
  // Fields the image does not carry.
  Material& m11 = noisy->MaterialAt(1, 1);
  m11.SetValue(2, 1, 3, 99);  // channel 3 is not used
  m11.SetFade(2, 1, 3, 1);
  m11.SetValue(2, 5, 1, 99);              // unit 5 is beyond unitCount
  m11.SetValue(4, 1, 1, 9);               // step 4 is beyond stepCount
  noisy->MaterialAt(3, 1).stepCount = 2;  // its fixture has no units: written as absent
  noisy->MaterialAt(3, 1).triggerMode = 3;
  noisy->MaterialAt(3, 1).SetValue(1, 1, 1, 5);
  noisy->fixtures[1].unitAddress[7] = 50;
  noisy->programs[1].SetStepMaterialSlot(1, 1, 7, 3);  // slots 6..10 stay in memory only
  noisy->programs[1].SetRunTime(4, 8);
  noisy->programs[5].bassStep = 1;  // an empty program's flag
  const Bytes image = Write(*noisy);

  // The written image is discarded; writing fills in the derived fields so the expected project
  // matches what a load rebuilds.
  Write(*expected);  // derived fields: items, address lists
  for (int f = 1; f <= kFixtures; ++f)
    for (int m = 1; m <= kMaterialsPerFixture; ++m) {
      Material& mat = expected->MaterialAt(f, m);
      // A material without steps is written as absent, so a load leaves its address count and list
      // empty; the expected project must match that.
      if (mat.stepCount == 0) {
        mat.addressCount = 0;
        mat.addressList.clear();
      }
    }

  // Loading over the noisy data rather than a fresh project shows the reset: any leftover value
  // would survive here.
  auto loaded = std::make_unique<Project>(*noisy);  // loading over a project full of other data
  ASSERT_EQ(LoadImage(*loaded, image), ImageVerdict::kAccepted);
  ExpectSameProject(*loaded, *expected);
  EXPECT_EQ(loaded->MaterialAt(1, 1).Value(2, 1, 3), 0);
  EXPECT_EQ(loaded->MaterialAt(1, 1).Fade(2, 1, 3), 0);
  EXPECT_EQ(loaded->MaterialAt(1, 1).Value(2, 5, 1), 0);
  EXPECT_EQ(loaded->MaterialAt(3, 1).stepCount, 0);
  EXPECT_EQ(loaded->MaterialAt(3, 1).Value(1, 1, 1), 0);
  EXPECT_EQ(loaded->fixtures[1].unitAddress[7], 0);
  EXPECT_EQ(loaded->programs[1].StepMaterialSlot(1, 1, 7), 0);
  EXPECT_EQ(loaded->programs[5].bassStep, 0);
  EXPECT_EQ(loaded->settings.infraredCode[1], "1A 2B 3C 4D ");
  EXPECT_EQ(loaded->MaterialAt(1, 1).Fade(3, 2, 5), 1);

  // The loaded project writes the image of the project without the noise.
  EXPECT_EQ(Write(*loaded), Write(*expected));
}

// The header words checked here give the image length at 4, the item block's start at 8 (102, used
// just below) and the identity block's start at 72 (417); slots 76 and 80 are zero and bytes
// 88..101 are fixed.
TEST(ImageLayout, HeaderAndFirstSectionsSitAtFixedPositions) {
  Project p;
  p.identity.parameterPassword = "67AB";
  p.identity.fileNameText = u"-(KTV01)";
  const Bytes b = Write(p);
  EXPECT_EQ(At32(b, 0), 0x20160524u);
  EXPECT_EQ(At32(b, 4), b.size());
  EXPECT_EQ(At32(b, 8), 102u);
  EXPECT_EQ(At32(b, 72), 417u);
  for (std::size_t k : header::kReserved) EXPECT_EQ(At32(b, k), 0u);
  EXPECT_EQ(At32(b, 76), 0u);
  EXPECT_EQ(At32(b, 80), 0u);
  EXPECT_EQ(At32(b, 84), 0x88888888u);
  EXPECT_EQ(Bytes(b.begin() + 88, b.begin() + 102),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'Q', 'u', 'a', 'n', 'J', 'u', 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(b[102 + 2], 0);   // item 3, powerOnScene
  EXPECT_EQ(b[102 + 3], 20);  // item 4, voiceDuration, clamped on the way out

  // The identity block.
  std::size_t pos = 417;
  // The identity block opens with the marker 17 03 03, then length-prefixed texts: 4 then the
  // password "67AB", 9 then "V-860 A29".
  const Bytes start(b.begin() + 417, b.begin() + 417 + 23);
  EXPECT_EQ(start, (Bytes{0x17, 0x03, 0x03, 4,   '6', '7', 'A', 'B',  '-',  9,    'V', '-',
                          '8',  '6',  '0',  ' ', 'A', '2', '9', 0x17, 0x03, 0x28, 0x2D}));
  // Eight bytes after the 23 checked ones are skipped without checking.
  pos += 23 + 8;
  EXPECT_EQ(Bytes(b.begin() + pos, b.begin() + pos + 6), (Bytes{0x17, 0x03, 0x30, 0x12, 0x16, 0x2D}));
  pos += 6;
  // The stored path is the stamp path, a separator and the file name text, 9 + 1 + 4 + 8 = 22
  // characters; one count byte comes first, then two bytes per character, high byte first, hence 0
  // then '/'.
  const Text path = u"/opt/v860 文件名=-(KTV01)";
  ASSERT_EQ(b[pos], path.size());
  EXPECT_EQ(b[pos + 1], 0);
  EXPECT_EQ(b[pos + 2], '/');
  pos += 1 + path.size() * 2;
  EXPECT_EQ(Bytes(b.begin() + pos, b.begin() + pos + 6), (Bytes{0x17, 0x03, 0x30, 0x17, 0x12, 0x2D}));
  pos += 6;
  // 2022年09月07日09点00分: the minutes are always 00.
  EXPECT_EQ(Bytes(b.begin() + pos, b.begin() + pos + 22),
            (Bytes{'2', '0',  '2',  '2', 0xC4, 0xEA, '0',  '9', 0xD4, 0xC2, '0',
                   '7', 0xC8, 0xD5, '0', '9',  0xB5, 0xE3, '0', '0',  0xB7, 0xD6}));
  // The fixture section begins 16 bytes after the 22-byte date text.
  EXPECT_EQ(At32(b, header::kScDengJu), pos + 22 + 16);
}

// With nothing present, each body is empty and each index is full of absent markers, so
// consecutive sections sit at fixed distances; the gaps checked are those tags plus the index
// tables.
TEST(ImageLayout, EmptyProjectHasEmptyBodiesAndFullAbsentIndexes) {
  Project p;
  const Bytes b = Write(p);
  const std::uint32_t scData = At32(b, header::kScData);
  const std::uint32_t suoYin = At32(b, header::kScSuoYin);
  EXPECT_EQ(suoYin, scData + 16);  // only the next tag between them
  // The material index holds 800 four-byte entries, 3200 bytes, which is why program data starts
  // 3200 + 24 past it.
  for (int k = 0; k < 800; ++k) ASSERT_EQ(At32(b, suoYin + 4u * static_cast<std::uint32_t>(k)), kAbsentMarker) << k;
  const std::uint32_t programData = At32(b, header::kProgramData);
  EXPECT_EQ(programData, suoYin + 3200 + 24);
  const std::uint32_t programIndex = At32(b, header::kProgramIndex);
  EXPECT_EQ(programIndex, programData + 24);
  // The program index holds 200 entries, one per program.
  for (int k = 0; k < 200; ++k) ASSERT_EQ(At32(b, programIndex + 4u * static_cast<std::uint32_t>(k)), kAbsentMarker);
  // Every program offset of the step repeat section is 0.
  const std::uint32_t rep = At32(b, header::kCxRep);
  // The section's tag ends 11 bytes before the offset the header records; the section opens with
  // 200 two-byte offsets, 400 bytes, all zero when no program is present.
  EXPECT_EQ(Find(b, "cxrep01"), rep - 11);
  for (std::uint32_t k = 0; k < 400; ++k) ASSERT_EQ(b[rep + k], 0);
  const std::uint32_t map = At32(b, header::kDuiYing);
  // For an empty project the mapping section starts with a 5-byte head, then one byte per scene
  // counting up from 1; the image ends right after those 50 bytes.
  EXPECT_EQ(Bytes(b.begin() + map, b.begin() + map + 7), (Bytes{0x17, 0x03, 0x29, 0x16, 0x48, 1, 2}));
  EXPECT_EQ(b.size(), map + 5 + 50u);
}

// A material body starts with its step count as a big-endian word and holds one step-time byte per
// step from offset 4. Then come the address count word, the addresses as words, the values and the
// fade flag, followed, when the flag is 1, by one fade-target byte per value.
TEST(ImageLayout, MaterialBodyValuesFadeTargetsAndAbsentRules) {
  auto p = test::VariedProject();
  const Bytes b = Write(*p);
  // A material with steps on a fixture without units is absent.
  p->MaterialAt(3, 2).stepCount = 4;
  // `b` was written before this change, so only this rewrite sees the four steps on the unitless
  // fixture.
  EXPECT_EQ(MaterialEntry(Write(*p), 3, 2), kAbsentMarker);
  EXPECT_EQ(MaterialEntry(b, 2, 1), kAbsentMarker);  // channels marked, no steps

  // Material 1/1: 3 steps, 4 units, channels 1, 2, 5, 8 used.
  std::size_t pos = MaterialEntry(b, 1, 1);
  ASSERT_NE(pos, kAbsentMarker);
  // The first two bytes give 3 steps; step times 10, 20, 30 sit at offsets 4..6.
  EXPECT_EQ(Bytes(b.begin() + pos, b.begin() + pos + 10), (Bytes{0, 3, 2, 1, 10, 20, 30, 0, 1, 0}));
  pos += 10;
  // 4 units times the 4 used channels give 16 addresses, 32 bytes after the count word.
  ASSERT_EQ((b[pos] << 8) | b[pos + 1], 16);
  EXPECT_EQ((b[pos + 2] << 8) | b[pos + 3], 1);  // unit 1 channel 1
  EXPECT_EQ((b[pos + 4] << 8) | b[pos + 5], 2);
  EXPECT_EQ((b[pos + 6] << 8) | b[pos + 7], 5);
  EXPECT_EQ((b[pos + 8] << 8) | b[pos + 9], 8);
  EXPECT_EQ((b[pos + 10] << 8) | b[pos + 11], 9);  // unit 2 channel 1
  pos += 2 + 32;
  const Material& m = p->MaterialAt(1, 1);
  const int channels[] = {1, 2, 5, 8};
  // Values run step by step, unit by unit and channel by channel over the used channels only: 3 ×
  // 4 × 4 = 48 bytes.
  for (int s = 1; s <= 3; ++s)
    for (int u = 1; u <= 4; ++u)
      for (int ch : channels) ASSERT_EQ(b[pos++], m.Value(s, u, ch)) << s << " " << u << " " << ch;
  ASSERT_EQ(b[pos++], 1);  // fade flag
  // Step 1, unit 4, channel 8 fades to step 2's value; step 3, unit 2, channel 5 fades to
  // step 1's 255, written as 254; every other position is 255.
  for (int s = 1; s <= 3; ++s)
    for (int u = 1; u <= 4; ++u)
      for (int ch : channels) {
        int want = 255;
        if (s == 1 && u == 4 && ch == 8) want = m.Value(2, 4, 8);
        if (s == 3 && u == 2 && ch == 5) want = 254;
        ASSERT_EQ(b[pos++], want) << s << " " << u << " " << ch;
      }
  // The next body in the image is material 1/40, so bodies follow one another in index order with
  // nothing between them, and the absent materials 1/2..1/39 take no space.
  EXPECT_EQ(pos, MaterialEntry(b, 1, 40));

  // Material 1/40 has no fade: flag 0 and no targets.
  pos = MaterialEntry(b, 1, 40) + 4 + 2 + 2 + 8 + 4;
  EXPECT_EQ(b[pos], 0);
  // The flag is the body's last byte when there is no fade, and the next present material, 2/7,
  // begins straight after.
  EXPECT_EQ(pos + 1, MaterialEntry(b, 2, 7));
}

// Each program's two-byte offset counts from the start of the repeat section. The first body sits
// at 400, right after the 200-entry table, and each present program adds 4 bytes per step. Program
// 1 has 3 steps, so program 100 sits at 412; program 100 has 255 steps, so program 200 sits at 412
// + 1020. An absent program's offset is 0.
TEST(ImageLayout, StepRepeatOffsetsCountFromTheSection) {
  auto p = test::VariedProject();
  const Bytes b = Write(*p);
  const std::uint32_t rep = At32(b, header::kCxRep);
  auto offset = [&](int program) { return (b[rep + 2u * (program - 1)] << 8) | b[rep + 2u * (program - 1) + 1]; };
  EXPECT_EQ(offset(1), 400);
  EXPECT_EQ(offset(2), 0);
  EXPECT_EQ(offset(100), 400 + 4 * 3);
  EXPECT_EQ(offset(200), 400 + 4 * 3 + 4 * 255);
  // Program 1, step 3: back count 2, repeat count 4.
  EXPECT_EQ(Bytes(b.begin() + rep + 400 + 8, b.begin() + rep + 400 + 12), (Bytes{2, 4, 0, 0}));
}

// Writes that differ only in minutes and seconds are identical; moving from 09 to 10 changes both
// hour digits and nothing else.
TEST(ImageLayout, SameProjectGivesSameImageWithinTheHour) {
  auto p = test::VariedProject();
  const Bytes nine = Write(*p, {2022, 9, 7, 9, 5, 30});
  EXPECT_EQ(Write(*p, {2022, 9, 7, 9, 59, 59}), nine);
  const Bytes ten = Write(*p, {2022, 9, 7, 10, 0, 0});
  ASSERT_EQ(ten.size(), nine.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < ten.size(); ++i) differing += ten[i] != nine[i];
  EXPECT_EQ(differing, 2u);  // the two hour digits
}

// A fresh project has all six reserved offsets zero; words planted at header positions 12 and 40
// are kept by the load and written back unchanged.
TEST(ImageLayout, ReservedOffsetsRepeatTheLastImageRead) {
  Project fresh;
  EXPECT_EQ(fresh.reservedOffsets, (std::array<std::uint32_t, 6>{}));
  Bytes b = Write(fresh);
  Put32(b, 12, 0x11);
  Put32(b, 40, 0x7000000);
  Project loaded;
  ASSERT_EQ(LoadImage(loaded, b), ImageVerdict::kAccepted);
  const Bytes again = Write(loaded);
  EXPECT_EQ(At32(again, 12), 0x11u);
  EXPECT_EQ(At32(again, 40), 0x7000000u);
}

// Each case spoils one field of a fresh varied project and expects the error kind, the field path
// reported and an empty image.
TEST(ImageWriter, RefusesWhatDoesNotFitAndProducesNoImage) {
  struct Case {
    const char* name;
    void (*spoil)(Project&);
    WriteError error;
    std::string field;
  };
  // For the repeat-offset case, program i's offset is 400 plus 1020 for each earlier 255-step
  // program. Program 33 gets 400 + 32 × 1020 = 33040, past 32767, while program 32 gets 32020.
  const Case cases[] = {
      {"byte", [](Project& p) { p.scenes[4].micEffect = 256; }, WriteError::kValueRange, "scenes[4].micEffect"},
      {"negative byte", [](Project& p) { p.wallPanelToVodScene[2] = -1; }, WriteError::kValueRange,
       "wallPanelToVodScene[2]"},
      {"channel mark", [](Project& p) { p.MaterialAt(1, 3).channelUsed[2] = 300; }, WriteError::kValueRange,
       "materials[1][3].channelUsed[2]"},
      {"setting", [](Project& p) { p.settings.smokeMachine = 256; }, WriteError::kValueRange, "settings"},
      {"text", [](Project& p) { p.fixtures[2].name = Text(256, u'x'); }, WriteError::kTextLength, "fixtures[2].name"},
      {"material name", [](Project& p) { p.MaterialAt(5, 6).name = Text(300, u'x'); }, WriteError::kTextLength,
       "materials[5][6].name"},
      {"addresses",
       [](Project& p) {
         p.fixtures[5].channelCount = 21;
         p.fixtures[5].unitCount = 20;
         for (int ch = 1; ch <= 21; ++ch) p.MaterialAt(5, 2).channelUsed[static_cast<std::size_t>(ch)] = 1;
       },
       WriteError::kAddressCount, "materials[5][2].addressCount"},
      {"unit address", [](Project& p) { p.fixtures[1].unitAddress[3] = 32768; }, WriteError::kWordRange,
       "fixtures[1].unitAddress[3]"},
      {"address list", [](Project& p) { p.fixtures[20].unitAddress[20] = 32767; }, WriteError::kWordRange,
       "materials[20][40].addressList[40]"},
      {"repeat offset",
       [](Project& p) {
         for (int i = 1; i <= 33; ++i) p.programs[static_cast<std::size_t>(i)].stepCount = 255;
       },
       WriteError::kWordRange, "programs[33].stepCount (step repeat offset)"},
      {"too many channels", [](Project& p) { p.fixtures[9].channelCount = 41; }, WriteError::kValueRange,
       "fixtures[9].channelCount"},
      {"too many steps", [](Project& p) { p.MaterialAt(1, 1).stepCount = 351; }, WriteError::kValueRange,
       "materials[1][1].stepCount"},
      {"too many program steps", [](Project& p) { p.programs[7].stepCount = 256; }, WriteError::kValueRange,
       "programs[7].stepCount"},
      {"image too large",
       [](Project& p) {
         for (int f = 4; f <= 9; ++f) {
           p.fixtures[static_cast<std::size_t>(f)].channelCount = 20;
           p.fixtures[static_cast<std::size_t>(f)].unitCount = 20;
           for (int m = 1; m <= 3; ++m) {
             Material& mat = p.MaterialAt(f, m);
             for (int ch = 1; ch <= 20; ++ch) mat.channelUsed[static_cast<std::size_t>(ch)] = 1;
             mat.stepCount = 350;
           }
         }
       },
       WriteError::kTooLarge, "image"},
  };
  // A new project per case keeps each spoil from leaking into the next.
  for (const Case& c : cases) {
    auto p = test::VariedProject();
    c.spoil(*p);
    const WriteResult r = WriteImage(*p, ImageStamp{u"/x", kMorning});
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.field, c.field) << c.name;
    EXPECT_TRUE(r.image.empty()) << c.name;
  }
  // 32 programs of 255 steps still fit: the 33rd present program is the first one whose
  // offset passes 32767.
  auto p = test::VariedProject();
  // Programs 100 and 200 are emptied so no present program lies after program 32; the largest
  // offset stays 32020.
  for (int i = 1; i <= 32; ++i) p->programs[static_cast<std::size_t>(i)].stepCount = 255;
  p->programs[100].stepCount = 0;
  p->programs[200].stepCount = 0;
  EXPECT_TRUE(WriteImage(*p, ImageStamp{u"/x", kMorning}).ok());
}

// The third argument lends storage for the image. A buffer larger than the image and filled with
// 0xAB still yields the same bytes as a fresh write, and a large image's storage reused for a
// small project yields the small image.
TEST(ImageWriter, LentStorageChangesNothingInTheImage) {
  auto p = test::LargeProject(1'500'000);
  const Bytes fresh = Write(*p);
  WriteResult again = WriteImage(*p, ImageStamp{u"/opt/v860", kMorning}, Bytes(3'000'000, 0xAB));
  EXPECT_EQ(again.image, fresh);
  auto small = test::VariedProject();
  EXPECT_EQ(WriteImage(*small, ImageStamp{u"/opt/v860", kMorning}, std::move(again.image)).image, Write(*small));
}

// ---- Reader ----

struct Identity {
  std::string own, other;
};

// Sets the passwords the stored one is checked against, then loads.
ImageVerdict LoadWith(Project& p, const Bytes& b, const Identity& id) {
  p.identity.parameterPassword = id.own;
  p.identity.otherPassword = id.other;
  return LoadImage(p, b);
}

// The fixture name lets a test see whether the body was read after the password check.
Bytes ImageWithPassword(const std::string& stored) {
  Project p;
  p.identity.parameterPassword = stored;
  p.fixtures[1].name = u"新";
  return Write(p);
}

// The stored password is accepted when it equals the own or the other password exactly, or when it
// is the default "67AB"; a prefix or a different letter case is refused.
TEST(ImageReader, PasswordRules) {
  struct Case {
    std::string stored;
    Identity id;
    ImageVerdict verdict;
  };
  const Case cases[] = {
      {"0061", {"0061", ""}, ImageVerdict::kAccepted},
      {"67AB", {"0061", ""}, ImageVerdict::kAccepted},  // the default password passes everywhere
      {"0062", {"0061", "0062"}, ImageVerdict::kAccepted},
      {"0062", {"0061", "0063"}, ImageVerdict::kWrongPassword},
      {"0061", {"006", ""}, ImageVerdict::kWrongPassword},
      {"67ab", {"0061", ""}, ImageVerdict::kWrongPassword},  // exact, case-sensitive
  };
  for (const Case& c : cases) {
    Project p;
    EXPECT_EQ(LoadWith(p, ImageWithPassword(c.stored), c.id), c.verdict) << c.stored;
  }
  // Without the marker 17 03 03 no password is asked for.
  Bytes b = ImageWithPassword("0062");
  b[417] = 0x18;
  Project p;
  EXPECT_EQ(LoadWith(p, b, {"0061", ""}), ImageVerdict::kAccepted);
  EXPECT_EQ(p.fixtures[1].name, u"新");
  EXPECT_STREQ(RefusalMessage(ImageVerdict::kWrongPassword), "参数密码不符！请查看[set.ini]文件 [参数密码] 选项");
  EXPECT_STREQ(RefusalMessage(ImageVerdict::kNotAnImage), " 文件非法！");
}

// Three refusals: a password mismatch, an image with a changed header byte and an image shorter
// than the header. After each, the project, its reserved offsets and its material values are what
// they were before the load.
TEST(ImageReader, RefusedImageLeavesTheProjectUntouched) {
  auto before = test::VariedProject();
  Write(*before);
  before->identity.parameterPassword = "0061";
  Bytes other = ImageWithPassword("0062");
  Put32(other, 12, 77);  // a reserved offset that must not be taken

  Bytes notAnImage = other;
  notAnImage[3] = 0x25;
  const Bytes tiny = {0x20, 0x16, 0x05};
  for (const Bytes* b : std::initializer_list<const Bytes*>{&other, &notAnImage, &tiny}) {
    Project p = *before;
    const ImageVerdict v = LoadImage(p, *b);
    EXPECT_NE(v, ImageVerdict::kAccepted);
    EXPECT_TRUE(p == *before);
    EXPECT_EQ(p.reservedOffsets, before->reservedOffsets);
    EXPECT_EQ(p.MaterialAt(1, 1).Value(1, 1, 1), before->MaterialAt(1, 1).Value(1, 1, 1));
  }
}

// Only step times above 250 change: 251 and 255 read as 250, and 250 stays 250. The times start 4
// bytes into the body, as the layout test shows.
TEST(ImageReader, StepTimesAboveTwoHundredFiftyReadAsTwoHundredFifty) {
  Project p;
  p.fixtures[1].channelCount = 1;
  p.fixtures[1].unitCount = 1;
  p.MaterialAt(1, 1).channelUsed[1] = 1;
  p.MaterialAt(1, 1).stepCount = 3;
  Bytes b = Write(p);
  const std::size_t times = MaterialEntry(b, 1, 1) + 4;
  b[times] = 251;
  b[times + 1] = 255;
  b[times + 2] = 250;
  Project q;
  ASSERT_EQ(LoadImage(q, b), ImageVerdict::kAccepted);
  EXPECT_EQ(q.MaterialAt(1, 1).StepTime(1), 250);
  EXPECT_EQ(q.MaterialAt(1, 1).StepTime(2), 250);
  EXPECT_EQ(q.MaterialAt(1, 1).StepTime(3), 250);
}

// Each patch breaks the tag or marker of one later section, so the reader treats that section as
// absent and uses its default, while the rest of the image still loads.
TEST(ImageReader, OlderImagesWithoutLaterSectionsGetDefaults) {
  auto p = test::VariedProject();
  const Bytes good = Write(*p);

  // No "cxrep01": every back and repeat count is 0.
  Bytes b = good;
  // Renaming the tag's first byte hides the repeat section; the step counts and run times come
  // from the program bodies and are unaffected.
  b[Find(b, "cxrep01")] = 'X';
  Project q;
  ASSERT_EQ(LoadImage(q, b), ImageVerdict::kAccepted);
  EXPECT_EQ(q.programs[1].stepCount, 3);
  EXPECT_EQ(q.programs[1].BackCount(3), 0);
  EXPECT_EQ(q.programs[100].RepeatCount(255), 0);
  EXPECT_EQ(q.programs[100].RunTime(255), 255);

  // No scene mapping: wall-panel scene i goes with VOD scene i.
  b = good;
  // Zeroing the mapping's first byte gives the identity mapping and overrides the 40 the project
  // held before the load.
  b[At32(b, header::kDuiYing)] = 0;
  Project r;
  r.wallPanelToVodScene[3] = 40;
  ASSERT_EQ(LoadImage(r, b), ImageVerdict::kAccepted);
  for (int s = 1; s <= kScenes; ++s) EXPECT_EQ(r.wallPanelToVodScene[static_cast<std::size_t>(s)], s);

  // No scene outputs: all zero.
  b = good;
  // `r` is reused; the load resets its scene outputs before the unreadable section would have
  // filled them.
  b[At32(b, header::kChangJingjdq) + 2] = 0;
  ASSERT_EQ(LoadImage(r, b), ImageVerdict::kAccepted);
  EXPECT_EQ(r.scenes[2].relayLevels[18], 0);
  EXPECT_EQ(r.scenes[3].micEffect, 0);
}

// The current section holds 50 × 23 bytes of scene choices, a 6-byte marker, 200 bytes of
// fast-beat slots and 8 blocks of 256 bytes. The older copy keeps the choices, puts zeros where
// the marker stands, drops the 200 slot bytes and keeps the 8 blocks.
TEST(ImageReader, MissingFastBeatMarkerStillReadsTheBlocksAfterIt) {
  auto p = test::VariedProject();
  const Bytes good = Write(*p);
  // Rebuild the section as an older console wrote it: without the fast-beat marker and slots.
  const std::uint32_t cx = At32(good, header::kChangJingCX);
  Bytes b(good.begin(), good.begin() + cx + 50 * 23);
  b.insert(b.end(), {0, 0, 0, 0, 0, 0});  // six bytes where the marker would stand
  b.insert(b.end(), good.begin() + cx + 50 * 23 + 6 + 200, good.begin() + cx + 50 * 23 + 6 + 200 + 8 * 256);
  // The later sections stay where they are: point nothing else at the shortened copy.
  Bytes image = good;
  // The shortened section is appended at the image's end and the header is pointed at it, with the
  // length word updated so the load does not count it as cut.
  const std::uint32_t moved = static_cast<std::uint32_t>(image.size());
  image.insert(image.end(), b.begin() + cx, b.end());
  Put32(image, header::kChangJingCX, moved);
  Put32(image, header::kLength, static_cast<std::uint32_t>(image.size()));

  Project q;
  ASSERT_EQ(LoadImage(q, image), ImageVerdict::kAccepted);
  for (int s = 1; s <= kScenes; ++s) {
    const Scene& got = q.scenes[static_cast<std::size_t>(s)];
    const Scene& want = p->scenes[static_cast<std::size_t>(s)];
    EXPECT_EQ(got.fastBeatPrograms, (std::array<int, 5>{})) << s;
    EXPECT_EQ(got.vodVideoProgram, want.vodVideoProgram) << s;
    EXPECT_EQ(got.smokeProgram, want.smokeProgram) << s;
    EXPECT_EQ(got.holdBassProgram, want.holdBassProgram) << s;
    EXPECT_EQ(got.micShakeProgram, want.micShakeProgram) << s;
  }

  // A missing block marker clears hold-bass and step mode but keeps the block's program.
  Bytes lastMissing = good;
  // The byte zeroed is the first of the eighth block.
  lastMissing[cx + 50 * 23 + 6 + 200 + 7 * 256] = 0;
  Project r;
  r.scenes[5].vodVideoProgram = 99;
  ASSERT_EQ(LoadImage(r, lastMissing), ImageVerdict::kAccepted);
  // 99 was set before the load, so its survival shows the reader leaves this program as it was
  // when the block's marker is missing.
  EXPECT_EQ(r.scenes[5].vodVideoProgram, 99);
  EXPECT_EQ(r.scenes[5].holdBassProgram, 0);
  EXPECT_EQ(r.scenes[5].smokeProgram, p->scenes[5].smokeProgram);
}

// An image cut short, as a copy broken off or a download saved half-way leaves it: refused
// whole, the project as it was. The header's length says so; with the length made to agree
// the sections running past the end say so.
TEST(ImageReader, ImageCutShortIsRefusedAndChangesNothing) {
  auto p = test::VariedProject();
  const Bytes good = Write(*p);
  auto before = test::VariedProject();
  before->fixtures[1].name = u"现有";
  before->reservedOffsets[0] = 5;
  std::vector<std::size_t> lengths;
  // Lengths cover large fractions, a few bytes short of the end, and sizes around the header
  // itself.
  for (std::size_t percent : {30, 50, 70, 90, 99}) lengths.push_back(good.size() * percent / 100);
  for (std::size_t shortBy : {1, 3, 40}) lengths.push_back(good.size() - shortBy);
  for (std::size_t length : {std::size_t{10}, kHeaderSize - 1, kHeaderSize}) lengths.push_back(length);
  for (std::size_t length : lengths) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    for (bool lengthAgrees : {false, true}) {
      // A header shorter than kHeaderSize has no length word to patch, so those lengths are tried
      // only with the length the writer stored.
      if (lengthAgrees && length >= kHeaderSize) Put32(cut, header::kLength, static_cast<std::uint32_t>(length));
      // The starting project differs from the image in a name and a reserved offset, so any
      // partial load would show in the comparison.
      Project q = *before;
      EXPECT_EQ(LoadImage(q, cut), ImageVerdict::kCutShort) << length << (lengthAgrees ? " length agrees" : "");
      EXPECT_TRUE(q == *before) << length;
    }
  }
  EXPECT_STREQ(RefusalMessage(ImageVerdict::kCutShort), " 文件非法！文件不完整，可能被截断。");

  // Bytes after the declared end (the padding of an upload's last block) are no part of it.
  Bytes padded = good;
  padded.insert(padded.end(), 254, 0xEE);
  Project r;
  ASSERT_EQ(LoadImage(r, padded), ImageVerdict::kAccepted);
  EXPECT_EQ(r.fixtures[2], p->fixtures[2]);
}

// Each bad value here affects only its own part: an index entry that is not an offset, a step
// count of 0x0180 = 384, beyond the 350 the writer allows, a program index that is not an offset,
// and a settings offset that is not an offset. In these tests every value treated as no offset has
// its top bit set.
TEST(ImageReader, OutOfRangeOffsetsAndCountsSkipOnlyTheirOwnPart) {
  auto p = test::VariedProject();
  Bytes b = Write(*p);
  const std::uint32_t index = At32(b, header::kScSuoYin);
  Put32(b, index + 4 * 39, 0x90000000);  // material 1/40: not an offset at all
  const std::uint32_t m27 = MaterialEntry(b, 2, 7);
  b[m27] = 0x01;  // material 2/7: 384 steps, beyond the capacity
  b[m27 + 1] = 0x80;
  Put32(b, header::kProgramIndex, 0xFFFFFFFF);  // no program index at all
  Put32(b, header::kQuanJu, 0x80000000);        // no settings section

  Project q;
  q.settings.smokeMachine = 33;
  q.programs[1].stepCount = 2;
  ASSERT_EQ(LoadImage(q, b), ImageVerdict::kAccepted);
  // Unreadable material entries read as absent materials.
  EXPECT_EQ(q.MaterialAt(1, 40).stepCount, 0);
  EXPECT_EQ(q.MaterialAt(2, 7).stepCount, 0);
  EXPECT_EQ(q.MaterialAt(20, 40), p->MaterialAt(20, 40));  // the rest is read
  EXPECT_EQ(q.settings.smokeMachine, 33);                  // kept: the section could not be read
  EXPECT_EQ(q.programs[1].stepCount, 0);                   // cleared by the reset, not read
  EXPECT_EQ(q.fixtures[2], p->fixtures[2]);
  EXPECT_EQ(q.scenes[7].relayLevels, p->scenes[7].relayLevels);

  // Pointing past the image's end is a cut, not a part to skip: nothing is taken.
  const Bytes good = Write(*p);
  // Each case points one header word or index entry at or past the end, or close enough that its
  // section runs past it; unlike the values above, 0x7FFFFFF0 counts as a cut. The load is refused
  // whole, and `r`, a copy of the last loaded project, must stay equal to it.
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"material entry", At32(good, header::kScSuoYin), 0x7FFFFFF0},
      {"program entry", At32(good, header::kProgramIndex) + 4, static_cast<std::uint32_t>(good.size())},
      {"settings", header::kQuanJu, static_cast<std::uint32_t>(good.size() - 100)},
      {"fixtures", header::kScDengJu, static_cast<std::uint32_t>(good.size() - 200)},
      {"scene mapping", header::kDuiYing, static_cast<std::uint32_t>(good.size() + 1)},
      {"material index", header::kScSuoYin, static_cast<std::uint32_t>(good.size() - 8)},
      {"scene choices", header::kChangJingCX, static_cast<std::uint32_t>(good.size() - 100)},
  };
  for (const Case& c : cases) {
    Bytes past = good;
    Put32(past, c.at, c.value);
    Project r = q;
    EXPECT_EQ(LoadImage(r, past), ImageVerdict::kCutShort) << c.what;
    EXPECT_TRUE(r == q) << c.what;
  }
}

// Index entries for programs 2, 3 and 150 point at program 100's 255-step body, and two
// neighbouring entries get the same non-offset value.
TEST(ImageReader, ProgramIndexEntriesSharingABodyReadTheSame) {
  auto p = test::VariedProject();
  Bytes b = Write(*p);
  const std::uint32_t index = At32(b, header::kProgramIndex);
  const std::uint32_t body = At32(b, index + 4 * 99);  // program 100: 255 steps
  for (int i : {2, 3, 150}) Put32(b, index + 4u * static_cast<std::uint32_t>(i - 1), body);
  Put32(b, index + 4 * 3, 0x90000000);  // program 4: not an offset, twice
  Put32(b, index + 4 * 4, 0x90000000);
  Project q;
  q.programs[4].stepCount = 9;
  q.programs[5].stepCount = 9;
  ASSERT_EQ(LoadImage(q, b), ImageVerdict::kAccepted);
  // Repeat counts come from each program's own entry in the repeat section: none here.
  Program want = p->programs[100];
  want.SetRepeatCount(255, 0);
  for (int i : {2, 3, 150}) EXPECT_EQ(q.programs[static_cast<std::size_t>(i)], want) << i;
  EXPECT_EQ(q.programs[100], p->programs[100]);
  // Both entries with the non-offset value read as absent, so the 9 set before the load is reset.
  EXPECT_EQ(q.programs[4].stepCount, 0);  // cleared by the reset, not read
  EXPECT_EQ(q.programs[5].stepCount, 0);
}

// The old-layout request of 读取古老文件 does not spoil an image that shows its own layout:
// its fixture records end right at the material bodies' tag.
TEST(ImageReader, LayoutTheImageShowsWinsOverTheOneAskedFor) {
  auto p = test::VariedProject();
  const Bytes good = Write(*p);
  EXPECT_EQ(LayoutOf(good), ImageLayout::kCurrent);
  Project q;
  // Copying the identity makes the password check pass.
  q.identity = p->identity;
  ASSERT_EQ(LoadImage(q, good, ImageLayout::kOld), ImageVerdict::kAccepted);
  EXPECT_EQ(q.fixtures[1].name, p->fixtures[1].name);
  EXPECT_EQ(Write(q), good);
}

// In the old fixture record, each fixture starts with 61 length bytes: the name, 20 channel
// descriptions and 40 material names. The texts follow in UTF-16 high byte first, then the channel
// and unit counts, 20 unit address words and one channel mark per channel for each of the 40
// materials.
TEST(ImageReader, OldFixtureLayoutHasTwentyDescriptions) {
  Project p;
  Bytes b = Write(p);
  // The fixture section as older consoles wrote it, appended and pointed at.
  Bytes old;
  auto text = [&](const Text& t) {
    for (char16_t c : t) {
      old.push_back(static_cast<std::uint8_t>(c >> 8));
      old.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
  };
  for (int f = 1; f <= kFixtures; ++f) {
    if (f == 1) {
      old.push_back(2);                                              // name
      for (int k = 1; k <= 20; ++k) old.push_back(k == 20 ? 1 : 0);  // descriptions 1..20
      for (int m = 1; m <= 40; ++m) old.push_back(m == 2 ? 3 : 0);   // material names
      text(u"老灯");
      text(u"Z");
      text(u"abc");
      // Two channels and one unit, then unit 1's address as the word 00 05; the 38 zero bytes fill
      // the other 19 address words.
      old.insert(old.end(), {2, 1, 0, 5});  // channels, units, unit 1 at 5
      old.insert(old.end(), 38, 0);
      // Two marks per material because the fixture has 2 channels: material 2 marks channel 1 and
      // no other.
      for (int m = 1; m <= 40; ++m) old.insert(old.end(), {static_cast<std::uint8_t>(m == 2), 0});
    } else {
      // A fixture with no channels has no mark bytes: 61 length bytes, 2 counts and 40 address
      // bytes, 103 in all.
      old.insert(old.end(), 61 + 2 + 40, 0);
    }
  }
  // The record is appended at the image's end and the header's fixture offset and length are
  // pointed at it.
  Put32(b, header::kScDengJu, static_cast<std::uint32_t>(b.size()));
  b.insert(b.end(), old.begin(), old.end());
  Put32(b, header::kLength, static_cast<std::uint32_t>(b.size()));

  Project q;
  q.fixtures[1].channelDescription[30] = u"上一个工程";
  ASSERT_EQ(LoadImage(q, b, ImageLayout::kOld), ImageVerdict::kAccepted);
  EXPECT_EQ(q.fixtures[1].name, u"老灯");
  EXPECT_EQ(q.fixtures[1].channelDescription[20], u"Z");
  // The old layout carries only 20 descriptions, so description 30 is cleared by the reset, not
  // read.
  EXPECT_EQ(q.fixtures[1].channelDescription[30], u"");  // the old layout does not carry it
  EXPECT_EQ(q.MaterialAt(1, 2).name, u"abc");
  EXPECT_EQ(q.fixtures[1].channelCount, 2);
  EXPECT_EQ(q.fixtures[1].unitAddress[1], 5);
  EXPECT_EQ(q.MaterialAt(1, 2).channelUsed[1], 1);
  EXPECT_EQ(q.MaterialAt(1, 1).channelUsed[1], 0);
}

}  // namespace
}  // namespace v860
