/*
 * Tests for the project model and the bounded image buffer. Material steps are stored only once
 * written, and copies share them until one copy changes. `KeptForLoad` clears only what a load
 * replaces. `SettingsToItems` and `ItemsToSettings` convert between settings and the item table,
 * clamping on the way out and back. Address lists are rebuilt from fixture units and the channels
 * a material uses. Every `ImageBuffer` write stays inside its capacity and is all or nothing.
 */
#include "project/project.h"

#include <gtest/gtest.h>

#include <memory>

#include "project/image_buffer.h"

namespace v860 {
namespace {

TEST(ProjectModel, FreshProjectIsSmallAndStepsAllocateOnUse) {
  auto p = std::make_unique<Project>();
  // A fresh project stays under 1 MiB because material steps are not allocated until used.
  EXPECT_LT(sizeof(Project), 1u << 20);
  EXPECT_EQ(p->wallPanelToVodScene[1], 1);
  EXPECT_EQ(p->wallPanelToVodScene[50], 50);
  Material& m = p->MaterialAt(3, 7);
  // Reading a far step returns 0 and allocates nothing.
  EXPECT_EQ(m.Value(350, 20, 40), 0);
  EXPECT_EQ(m.StoredSteps(), 0u);
  m.SetValue(2, 20, 40, 99);
  // Writing step 2 stores steps 1 and 2, so storage grows up to the touched step.
  EXPECT_EQ(m.StoredSteps(), 2u);
  EXPECT_EQ(m.Value(2, 20, 40), 99);
  // Both writes fall outside the capacity (step 351, unit 21), so they are dropped and the stored
  // count stays 2.
  m.SetValue(351, 1, 1, 5);  // beyond the capacity: ignored
  m.SetValue(1, 21, 1, 5);
  EXPECT_EQ(m.StoredSteps(), 2u);
  // Stored zero steps do not make records differ.
  Material other = m;
  other.SetValue(9, 1, 1, 0);
  other.StepAt(9);
  // Equality ignores storage that holds only zeros, whether it was made by a zero write or by
  // `StepAt`.
  EXPECT_EQ(other, m);
}

TEST(ProjectModel, KeptForLoadKeepsAllButMaterialsProgramsAndItems) {
  auto p = std::make_unique<Project>();
  p->fixtures[1].name = u"帕灯";
  p->fixtures[1].channelCount = 3;
  p->fixtures[20].unitAddress[20] = 400;
  p->MaterialAt(1, 1).stepCount = 4;
  p->MaterialAt(1, 1).SetValue(1, 1, 1, 7);
  p->MaterialAt(20, 40).name = u"m";
  p->programs[5].stepCount = 2;
  p->programs[5].SetRunTime(2, 9);
  p->programs[5].bassStep = 1;
  p->programs[200].bassStep = 1;
  p->scenes[2].micEffect = 3;
  p->wallPanelToVodScene[3] = 9;
  p->settings.powerOnScene = 4;
  p->settings.infraredCode[2] = "1A 2B 3C 4D";
  p->items[200] = 9;
  p->identity.parameterPassword = "0061";
  p->identity.oldFormatRead = true;
  p->reservedOffsets[5] = 77;

  // The copy with only what a load replaces cleared: every other field must come across.
  auto want = std::make_unique<Project>(*p);
  // The expectation is built by hand: materials emptied, each program reset except `bassStep`, and
  // items zeroed.
  for (auto& row : want->materials) row.fill(Material{});
  for (auto& program : want->programs) {
    const int bass = program.bassStep;
    program = Program{};
    program.bassStep = bass;
  }
  want->items.fill(0);
  const Project before = *p;
  const Project kept = p->KeptForLoad();
  EXPECT_TRUE(kept == *want);
  EXPECT_EQ(kept.programs[5].bassStep, 1);
  EXPECT_EQ(kept.fixtures[1].channelCount, 3);
  // `KeptForLoad` returns a new project and leaves the source untouched.
  EXPECT_TRUE(*p == before);
}

TEST(ItemTable, ClampsOnTheWayOutAndBack) {
  Project p;
  // All-zero items read back as defaults, for example a duration of 0 becomes 20 and the fast-beat
  // exit level becomes 128.
  p.ItemsToSettings();  // a fresh project read back
  EXPECT_EQ(p.settings.voiceDuration, 20);
  EXPECT_EQ(p.settings.climaxDuration, 20);
  EXPECT_EQ(p.settings.fastBeatEnterLevel, 21);
  EXPECT_EQ(p.settings.fastBeatExitLevel, 128);
  EXPECT_EQ(p.scenes[1].voiceControlDuration, 20);
  EXPECT_EQ(p.scenes[50].voiceControlDuration, 20);

  struct Case {
    int GlobalSettings::*field;
    int in, out, item;
  };
  // `out` is both the item value written and the setting read back. Out-of-range inputs become 0
  // or a default: micShakeTime 251 gives 0, voiceDuration 256 gives 20, and valve860T keeps 2 but
  // turns 3 into 0.
  const Case cases[] = {
      {&GlobalSettings::micShakeTime, 251, 0, 1},        {&GlobalSettings::micShakeTime, 250, 250, 1},
      {&GlobalSettings::micShakeMode, 2, 0, 2},          {&GlobalSettings::powerOnScene, 50, 0, 3},
      {&GlobalSettings::powerOnScene, 49, 49, 3},        {&GlobalSettings::voiceDuration, 0, 20, 4},
      {&GlobalSettings::voiceDuration, 256, 20, 4},      {&GlobalSettings::climaxDuration, 255, 255, 5},
      {&GlobalSettings::sceneIndependentTime, 2, 0, 81}, {&GlobalSettings::fastBeatEnabled, 5, 0, 132},
      {&GlobalSettings::valve860T, 2, 2, 137},           {&GlobalSettings::valve860T, 3, 0, 137},
      {&GlobalSettings::exhaust860T, 2, 0, 138},         {&GlobalSettings::smokeMachine, 77, 77, 139},
  };
  for (const Case& c : cases) {
    Project q;
    q.settings.*c.field = c.in;
    ASSERT_TRUE(q.SettingsToItems());
    EXPECT_EQ(q.items[static_cast<std::size_t>(c.item)], c.out) << "item " << c.item << " in " << c.in;
    // Settings are cleared so the read-back value can only come from the items.
    q.settings = GlobalSettings{};
    q.ItemsToSettings();
    EXPECT_EQ(q.settings.*c.field, c.out) << "item " << c.item;
  }
  Project q;
  q.settings.exhaustFan1Channel = 300;  // not a byte: refused, never truncated
  q.items[77] = 5;
  EXPECT_FALSE(q.SettingsToItems());
  // After the refusal, item 77 still holds its earlier 5.
  EXPECT_EQ(q.items[77], 5);
}

TEST(ItemTable, InfraredCodes) {
  Project p;
  p.settings.infraredCode[1] = "1A 2B 3C 4D";
  p.settings.infraredCode[2] = "1A2B3C4";        // seven digits
  p.settings.infraredCode[3] = "1A 2B 3C 4D 5";  // nine digits
  p.settings.infraredCode[14] = "ab cd ef 01";
  p.items[140] = 33;
  ASSERT_TRUE(p.SettingsToItems());
  // Each code takes five items from 6 + 5 × (n − 1): a byte count, then four bytes. Code 1 uses
  // items 6 to 10 and code 14 uses 71 to 75.
  EXPECT_EQ((std::vector<int>{p.items[6], p.items[7], p.items[8], p.items[9], p.items[10]}),
            (std::vector<int>{4, 0x1A, 0x2B, 0x3C, 0x4D}));
  // The seven-digit and nine-digit codes are refused, so items 11 to 20 stay 0.
  for (int i = 11; i <= 20; ++i) EXPECT_EQ(p.items[static_cast<std::size_t>(i)], 0);
  EXPECT_EQ(p.items[71], 4);
  EXPECT_EQ(p.items[140], 33);  // reserved items are left as they are
  p.ItemsToSettings();
  // Codes read back in upper-case hex with a space after every byte, and refused codes read back
  // empty.
  EXPECT_EQ(p.settings.infraredCode[1], "1A 2B 3C 4D ");
  EXPECT_EQ(p.settings.infraredCode[2], "");
  EXPECT_EQ(p.settings.infraredCode[3], "");
  EXPECT_EQ(p.settings.infraredCode[14], "AB CD EF 01 ");
}

TEST(ProjectModel, AddressListRebuild) {
  Project p;
  Fixture& f = p.fixtures[2];
  f.channelCount = 3;
  f.unitCount = 2;
  f.unitAddress[1] = 1;
  f.unitAddress[2] = 101;
  Material& m = p.MaterialAt(2, 1);
  m.channelUsed[1] = 1;
  m.channelUsed[3] = 2;
  ASSERT_TRUE(p.RebuildAddressList(2, 1));
  EXPECT_EQ(m.addressCount, 4);
  // Each address is the unit address plus channel − 1, counting every channel with a nonzero
  // `channelUsed`. Unit 101 with channels 1 and 3 gives 101 and 103.
  EXPECT_EQ(m.addressList, (std::vector<int>{1, 3, 101, 103}));  // units outer, channels inner

  f.unitCount = 0;
  // With no units the list is empty, but the rebuild still succeeds.
  ASSERT_TRUE(p.RebuildAddressList(2, 1));
  EXPECT_EQ(m.addressCount, 0);

  f.channelCount = 40;
  f.unitCount = 20;
  for (int ch = 1; ch <= 21; ++ch) m.channelUsed[static_cast<std::size_t>(ch)] = 1;
  EXPECT_FALSE(p.RebuildAddressList(2, 1));  // 420 addresses
}

TEST(ImageBuffer, BoundedOperations) {
  ImageBuffer b;
  EXPECT_TRUE(b.AppendByte(255));
  EXPECT_FALSE(b.AppendByte(256));
  EXPECT_FALSE(b.AppendByte(-1));
  // Each UTF-16 unit becomes two bytes, high byte first: 'A' gives 00 41 and U+706F gives 70 6F.
  EXPECT_TRUE(b.AppendTextBytes(u"A灯"));
  EXPECT_EQ(b.Image(), (Bytes{0xFF, 0x00, 0x41, 0x70, 0x6F}));
  EXPECT_TRUE(b.Write32At(10, 0x20160524));
  EXPECT_EQ(b.writePosition, 5u);  // not moved
  EXPECT_EQ(b.Read32At(10), 0x20160524u);
  // Only bytes 10 to 13 exist, so reading four bytes from 12 falls off the end.
  EXPECT_FALSE(b.Read32At(12).has_value());  // runs past the end
  b.readPosition = 1;
  // The length counts UTF-16 units, so 2 reads four bytes starting at index 1.
  EXPECT_EQ(b.ReadTextBytes(2), Text(u"A灯"));
  EXPECT_FALSE(b.ReadTextBytes(100).has_value());
  EXPECT_TRUE(b.Write32At(0, 0x80000000u));
  // A value whose top byte is 0x80 or more is written but not read back.
  EXPECT_FALSE(b.Read32At(0).has_value());  // first byte 0x80 or more
  // Only three bytes remain before the capacity, too few for a 32-bit value.
  EXPECT_FALSE(b.Write32At(ImageBuffer::kCapacity - 3, 1));

  ImageBuffer full;
  full.writePosition = ImageBuffer::kLastPosition;
  EXPECT_TRUE(full.AppendByte(1));
  // `kLastPosition` takes exactly one more byte, after which the buffer is full at `kCapacity`.
  EXPECT_FALSE(full.AppendByte(1));
  EXPECT_EQ(full.size(), ImageBuffer::kCapacity);
}

TEST(ImageBuffer, RunsAreAllOrNothingAndGapsReadZero) {
  const std::uint8_t three[] = {1, 2, 3};
  ImageBuffer b;
  b.writePosition = 2;
  EXPECT_TRUE(b.AppendFill(2, 7));
  EXPECT_TRUE(b.AppendBytes(three));
  // Bytes skipped by moving `writePosition` read back as zeros.
  EXPECT_EQ(b.Image(), (Bytes{0, 0, 7, 7, 1, 2, 3}));
  b.writePosition = 5;  // over what is there and past it
  EXPECT_TRUE(b.AppendBytes(three));
  EXPECT_TRUE(b.AppendFill(1, 9));
  // Writing from 5 overwrites the old byte 5 and extends the image.
  EXPECT_EQ(b.Image(), (Bytes{0, 0, 7, 7, 1, 1, 2, 3, 9}));

  ImageBuffer full;
  full.writePosition = ImageBuffer::kCapacity - 2;
  EXPECT_FALSE(full.AppendFill(3, 1));
  EXPECT_FALSE(full.AppendBytes(three));
  EXPECT_FALSE(full.AppendTextBytes(u"AB"));
  // Runs that do not fit write no part of themselves, and `writePosition` does not move.
  EXPECT_EQ(full.size(), 0u);  // nothing written
  EXPECT_EQ(full.writePosition, ImageBuffer::kCapacity - 2);
  EXPECT_TRUE(full.AppendTextBytes(u"A"));
  // A zero-length fill succeeds even with no room left.
  EXPECT_TRUE(full.AppendFill(0, 1));
  EXPECT_FALSE(full.AppendFill(1, 1));
  EXPECT_EQ(full.size(), ImageBuffer::kCapacity);
}

}  // namespace
}  // namespace v860

namespace v860 {
namespace {

TEST(MaterialStepStorage, GrowsToTheTouchedBlockAndKeepsValues) {
  MaterialStep st;
  st.SetValueAt(0, 0);  // zero outside the stored block stores nothing
  EXPECT_EQ(st.StoredCells(), 0u);
  // The cell index is unit × kChannels + channel. One value plus one fade gives 3 cells, a block
  // of units 1 to 3 in one channel column.
  st.SetValueAt(2 * kChannels + 0, 7);  // unit 3, channel 1
  st.SetFadeAt(2 * kChannels + 0, 1);
  EXPECT_EQ(st.StoredCells(), 3u);
  // Channel 5 adds a second column, not five, giving 3 units × 2 columns = 6 cells.
  st.SetValueAt(0 * kChannels + 4, 9);  // unit 1, channel 5: one more channel column
  EXPECT_EQ(st.StoredCells(), 6u);
  EXPECT_EQ(st.ValueAt(2 * kChannels + 0), 7);
  EXPECT_EQ(st.FadeAt(2 * kChannels + 0), 1);
  EXPECT_EQ(st.ValueAt(4), 9);
  EXPECT_EQ(st.FadeAt(4), 0);
  EXPECT_EQ(st.ValueAt(19 * kChannels + 39), 0);

  MaterialStep same;
  same.Reserve(20, 40);
  same.SetValueAt(4, 9);
  same.SetValueAt(2 * kChannels, 7);
  same.SetFadeAt(2 * kChannels, 1);
  // Equality compares cell contents, not how much storage each step reserved.
  EXPECT_EQ(same, st);  // equal whatever block each has stored
  same.SetFadeAt(4, 1);
  EXPECT_FALSE(same == st);

  // Channel 40 of all twenty units: twenty cells, not a 20 x 40 block.
  MaterialStep last;
  for (int u = 0; u < kUnits; ++u) last.SetValueAt(static_cast<std::size_t>(u) * kChannels + 39, 200);
  // Twenty units in the single touched column make 20 cells.
  EXPECT_EQ(last.StoredCells(), 20u);
  last.SetValueAt(19 * kChannels + 0, 1);  // channel 1 added later keeps channel 40's values
  EXPECT_EQ(last.ValueAt(5 * kChannels + 39), 200);
  EXPECT_EQ(last.ValueAt(19 * kChannels + 0), 1);
  // Channel 1 adds a second column, so 20 × 2 = 40 cells, and the column 40 values survive the
  // regrowth.
  EXPECT_EQ(last.StoredCells(), 40u);
}

TEST(MaterialStepStorage, CopiesShareStepsUntilOneChanges) {
  Material a;
  a.SetValue(3, 2, 5, 77);
  Material b = a;
  // A copied material points at the same step storage, and writing through `b` gives it its own
  // copy.
  EXPECT_EQ(&*a.FindStep(3), &*b.FindStep(3));  // one copy of the steps
  b.SetValue(3, 2, 5, 78);
  EXPECT_EQ(a.Value(3, 2, 5), 77);
  EXPECT_EQ(b.Value(3, 2, 5), 78);
  EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace v860
