#include "materials/material_file.h"

#include <gtest/gtest.h>

#include "support/hex_bytes.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

using test::Name;
using test::Word;

Fixture Shape(int channels, int units) {
  Fixture fx;
  fx.channelCount = channels;
  fx.unitCount = units;
  return fx;
}

// Steps 1..2 with distinct values in every unit and channel.
Material TwoSteps() {
  Material m;
  m.name = u"跑马";
  m.stepCount = 2;
  m.triggerMode = 4;
  m.callMode = 2;
  for (int c = 1; c <= 40; c += 3) m.channelUsed[c] = 1;
  for (int s = 1; s <= 2; ++s) {
    m.SetStepTime(s, static_cast<std::uint8_t>(s * 5));
    m.SetStepSeparator(s, static_cast<std::uint8_t>(s - 1));
    for (int u = 1; u <= 20; ++u)
      for (int c = 1; c <= 40; ++c) {
        m.SetValue(s, u, c, static_cast<std::uint8_t>((s * 31 + u * 7 + c) % 256));
        m.SetFade(s, u, c, static_cast<std::uint8_t>((u + c + s) % 2));
      }
  }
  return m;
}

TEST(MaterialFile, TwoStepsWriteTheStatedSizeAndReadBack) {
  Fixture fx = Shape(12, 3);
  fx.channelDescription[1] = u"X";
  fx.channelDescription[40] = u"调光";
  const Material m = TwoSteps();
  const MaterialFileWrite w = WriteMaterialFile(m, fx);
  ASSERT_TRUE(w.ok()) << w.error;
  const std::size_t L = 2, bodies = 2 * (1 + 2);
  EXPECT_EQ(w.bytes.size(), 3 + 1 + 2 * L + 2 + 1 + 1 + 6 + 40 + 2 * 1602 + 3 + 40 + bodies);
  EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + 3), (Bytes{0x17, 0x03, 0x30}));
  // Step 1 starts after the 40 channel flags: time, separator, unit 1 channel 1 value, fade.
  const std::size_t step1 = 3 + 1 + 2 * L + 2 + 8 + 40;
  EXPECT_EQ(w.bytes[step1], 5);
  EXPECT_EQ(w.bytes[step1 + 2], (31 + 7 + 1) % 256);
  EXPECT_EQ(Bytes(w.bytes.end() - 6 - 43, w.bytes.end() - 6 - 40), (Bytes{0x17, 0x04, 0x12}));

  Material back;
  EXPECT_EQ(ReadMaterialFile(w.bytes, back, Shape(1, 1), {}), "");
  EXPECT_TRUE(back == m);

  // An empty material: header, name, two zero bytes, trailer; it reads back empty.
  Material empty;
  empty.name = u"空";
  const MaterialFileWrite e = WriteMaterialFile(empty, Shape(0, 0));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e.bytes.size(), 3u + 1 + 2 + 2 + 3 + 40);
  Material into = TwoSteps();
  EXPECT_EQ(ReadMaterialFile(e.bytes, into, Shape(4, 4), {}), "");
  EXPECT_EQ(into.stepCount, 0);
  EXPECT_EQ(into.name, u"空");
}

TEST(MaterialFile, WritingRefusesTextsOverTheLengthByte) {
  Material m = TwoSteps();
  m.name = Text(256, u'a');
  EXPECT_EQ(WriteMaterialFile(m, Shape(1, 1)).error, "素材名称有256个字符，超过255个字符，不能保存！");
  m.name = Text(255, u'a');
  Fixture fx = Shape(1, 1);
  fx.channelDescription[7] = Text(300, u'b');
  EXPECT_EQ(WriteMaterialFile(m, fx).error, "通道7的备注超过255个字符，不能保存！");
  fx.channelDescription[7].resize(255);
  EXPECT_TRUE(WriteMaterialFile(m, fx).ok());
}

TEST(MaterialFile, Layout161120TakesTheFixturesShape) {
  // 6 channels, 4 units: 6 flags, then per step 4 x (flagged channels) pairs.
  Bytes b = {0x16, 0x11, 0x20};
  Name(b, u"旧");
  Word(b, 2);
  b.insert(b.end(), {3, 1, 0, 0, 0, 0, 0, 0});
  b.insert(b.end(), {1, 0, 1, 0, 0, 2});  // channels 1, 3, 6 flagged
  for (int s = 1; s <= 2; ++s) {
    b.push_back(static_cast<std::uint8_t>(20 + s));
    b.push_back(static_cast<std::uint8_t>(s == 2));
    for (int u = 1; u <= 4; ++u)
      for (int c : {1, 3, 6}) {
        b.push_back(static_cast<std::uint8_t>(s * 100 + u * 10 + c));
        b.push_back(c == 6 ? 1 : 0);
      }
  }
  Material m;
  m.channelUsed[2] = 1;     // cleared: the file's flags replace 1..40
  m.channelUsed[30] = 1;    // cleared too
  m.SetValue(1, 5, 1, 77);  // unit 5 is outside the file's shape: kept
  m.SetValue(1, 1, 2, 66);  // channel 2 is not flagged in the file: kept
  m.SetValue(3, 1, 1, 55);  // beyond the step count: kept
  EXPECT_EQ(ReadMaterialFile(b, m, Shape(6, 4), {}), "");
  EXPECT_EQ(m.name, u"旧");
  EXPECT_EQ(m.stepCount, 2);
  EXPECT_EQ(m.triggerMode, 3);
  EXPECT_EQ(m.callMode, 1);
  EXPECT_EQ(m.channelUsed[1], 1);
  EXPECT_EQ(m.channelUsed[2], 0);
  EXPECT_EQ(m.channelUsed[6], 2);
  EXPECT_EQ(m.channelUsed[30], 0);
  EXPECT_EQ(m.StepTime(2), 22);
  EXPECT_EQ(m.StepSeparator(2), 1);
  EXPECT_EQ(m.Value(2, 4, 6), 246);
  EXPECT_EQ(m.Fade(2, 4, 6), 1);
  EXPECT_EQ(m.Value(1, 3, 3), 133);
  EXPECT_EQ(m.Value(1, 5, 1), 77);
  EXPECT_EQ(m.Value(1, 1, 2), 66);
  EXPECT_EQ(m.Value(3, 1, 1), 55);

  // The same bytes into a bigger fixture need more than the file holds: refused.
  const Material before = m;
  EXPECT_EQ(ReadMaterialFile(b, m, Shape(6, 5), {}), kShortMaterialMessage);
  EXPECT_TRUE(m == before);
}

TEST(MaterialFile, Legacy20ReadsTwentyChannels) {
  Bytes b = {0x17, 0x03, 0x30};
  Name(b, u"");
  Word(b, 1);
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  for (int c = 1; c <= 20; ++c) b.push_back(c % 2);
  b.push_back(15);
  b.push_back(0);
  for (int u = 1; u <= 20; ++u)
    for (int c = 1; c <= 20; ++c) {
      b.push_back(static_cast<std::uint8_t>(u + c));
      b.push_back(0);
    }
  Material m;
  m.channelUsed[25] = 1;  // not carried by the variant: kept
  m.SetValue(1, 1, 21, 9);
  EXPECT_EQ(ReadMaterialFile(b, m, Shape(40, 20), {.legacy20 = true}), "");
  EXPECT_EQ(m.channelUsed[19], 1);
  EXPECT_EQ(m.channelUsed[20], 0);
  EXPECT_EQ(m.channelUsed[25], 1);
  EXPECT_EQ(m.StepTime(1), 15);
  EXPECT_EQ(m.Value(1, 20, 20), 40);
  EXPECT_EQ(m.Value(1, 1, 21), 9);
  // Read as a full 170330 file, the same bytes are too short.
  Material full;
  EXPECT_EQ(ReadMaterialFile(b, full, Shape(40, 20), {}), kShortMaterialMessage);
}

// A step is read whole: the file's zeros clear what the material held there, a step of zeros
// is not stored, and a step takes room only for the cells that hold something.
TEST(MaterialFile, ReadStepsReplaceOldCellsAndStaySparse) {
  Material file;
  file.stepCount = 4;
  for (int s = 1; s <= 3; ++s) file.SetValue(s, 20, 40, static_cast<std::uint8_t>(s));
  file.SetFade(2, 20, 40, 1);
  const Bytes bytes = WriteMaterialFile(file, Shape(40, 20)).bytes;

  Material m;
  m.SetValue(1, 3, 7, 99);  // stored, and zero in the file
  m.SetFade(2, 1, 1, 1);
  m.SetValue(5, 1, 1, 8);   // above the file's count: kept
  const Material held = m;  // shares its steps with m until the read
  EXPECT_EQ(ReadMaterialFile(bytes, m, Shape(1, 1), {}), "");
  EXPECT_EQ(m.Value(1, 3, 7), 0);
  EXPECT_EQ(m.Fade(2, 1, 1), 0);
  EXPECT_EQ(m.Value(3, 20, 40), 3);
  EXPECT_EQ(m.Fade(2, 20, 40), 1);
  EXPECT_EQ(m.Value(5, 1, 1), 8);
  EXPECT_EQ(held.Value(1, 3, 7), 99);  // the copy it shared steps with is untouched

  Material fresh;
  EXPECT_EQ(ReadMaterialFile(bytes, fresh, Shape(1, 1), {}), "");
  EXPECT_EQ(fresh.StoredSteps(), 3u);  // step 4 holds only zeros
  // Channel 40 of units 1..20: one column, not the whole 20 x 40 block.
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(fresh.FindStep(s)->StoredCells(), 20u) << s;
}

TEST(MaterialFile, RefusedFilesLeaveTheMaterialAsItWas) {
  const Bytes good = WriteMaterialFile(TwoSteps(), Shape(4, 4)).bytes;
  Bytes over = {0x17, 0x03, 0x30};
  Name(over, u"大");
  Word(over, 351);
  const struct {
    const char* what;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"wrong header", Bytes{0x17, 0x03, 0x31, 0, 0, 0}, kWrongVersionMessage},
      {"two bytes", Bytes{0x17, 0x03}, kWrongVersionMessage},
      {"351 steps", over, kStepCountMessage},
      {"cut in the name", Bytes(good.begin(), good.begin() + 6), kShortMaterialMessage},
      {"cut in the modes", Bytes(good.begin(), good.begin() + 10), kShortMaterialMessage},
      {"cut in the last step", Bytes(good.begin(), good.begin() + 60 + 1602 + 1500), kShortMaterialMessage},
  };
  for (const auto& c : cases) {
    Material m;
    m.name = u"原来";
    m.stepCount = 1;
    m.SetValue(1, 2, 3, 4);
    const Material before = m;
    EXPECT_EQ(ReadMaterialFile(c.bytes, m, Shape(4, 4), {}), c.message) << c.what;
    EXPECT_TRUE(m == before) << c.what;
  }
  // The trailer is not needed to read the material.
  Material m;
  EXPECT_EQ(ReadMaterialFile(Bytes(good.begin(), good.begin() + 60 + 2 * 1602), m, Shape(4, 4), {}), "");
  EXPECT_TRUE(m == TwoSteps());
}

TEST(MaterialFile, FilesOnDisk) {
  test::TempFolder dir;
  const Material m = TwoSteps();
  ASSERT_EQ(SaveMaterialFile(dir / "m.sc10", m, Shape(4, 4)), "");
  Material back;
  EXPECT_EQ(LoadMaterialFile(dir / "m.sc10", back, Shape(4, 4), {}), "");
  EXPECT_TRUE(back == m);
  EXPECT_NE(LoadMaterialFile(dir / "missing.sc10", back, Shape(4, 4), {}), "");
  EXPECT_TRUE(back == m);
}

}  // namespace
}  // namespace v860
