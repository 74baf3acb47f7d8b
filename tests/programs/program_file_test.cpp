#include "programs/program_file.h"

#include <gtest/gtest.h>

#include <memory>

#include "programs/program_editor.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

Program Sample(int steps) {
  Program p;
  p.stepCount = steps;
  p.bassStep = 1;
  for (int f = 1; f <= kFixtures; ++f) p.globalMaterialSlot[f][(f % 10) + 1] = static_cast<std::uint8_t>(f);
  for (int s = 1; s <= steps; ++s) {
    p.SetRunTime(s, static_cast<std::uint8_t>(s));
    p.SetBackCount(s, static_cast<std::uint8_t>(s % 11));
    p.SetRepeatCount(s, static_cast<std::uint8_t>(s % 91));
    p.SetStepMaterialSlot(s, (s % 20) + 1, (s % 10) + 1, static_cast<std::uint8_t>(s % 41));
    p.SetStepMaterialSlot(s, 20, 10, 40);
  }
  return p;
}

// The old layout: 201-byte steps without back count and repeat count.
Bytes OldLayout(const Program& p) {
  const Bytes current = WriteProgramFile(p);
  Bytes old(current.begin(), current.begin() + kProgramHeaderBytes);
  old[0] = 0x16, old[1] = 0x11, old[2] = 0x19;
  for (int s = 0; s < p.stepCount; ++s) {
    const auto at = current.begin() + static_cast<std::ptrdiff_t>(kProgramHeaderBytes + kProgramStepBytes * s);
    old.insert(old.end(), at, at + kOldProgramStepBytes);
  }
  return old;
}

TEST(ProgramFile, EmptyProgramIs213Bytes) {
  Program p;
  p.globalMaterialSlot[1][1] = 5;
  p.globalMaterialSlot[20][10] = 40;
  const Bytes bytes = WriteProgramFile(p);
  ASSERT_EQ(bytes.size(), 213u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 13), (Bytes{0x17, 0x01, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes[13], 5);
  EXPECT_EQ(bytes[212], 40);
}

TEST(ProgramFile, SaveLoadSaveIsByteIdentical) {
  const Program original = Sample(250);
  const Bytes bytes = WriteProgramFile(original);
  ASSERT_EQ(bytes.size(), 213u + 203u * 250u);  // 50,963
  // Step records: run time, 200 slots fixture-major, back count, repeat count.
  EXPECT_EQ(bytes[213], 1);
  EXPECT_EQ(bytes[213 + 1 + 19 * 10 + 9], 40);
  EXPECT_EQ(bytes[213 + 201], 1);
  EXPECT_EQ(bytes[213 + 202], 1);

  Program loaded;
  ASSERT_EQ(ReadProgramFile(bytes, loaded), "");
  EXPECT_EQ(WriteProgramFile(loaded), bytes);
  Program expected = original;
  expected.bassStep = 0;  // not in the file
  EXPECT_EQ(loaded, expected);
}

TEST(ProgramFile, OldLayoutLoadsWithoutBackAndRepeat) {
  const Program original = Sample(7);
  Program loaded = Sample(7);  // back and repeat counts already set: the old file clears them
  ASSERT_EQ(ReadProgramFile(OldLayout(original), loaded), "");
  for (int s = 1; s <= 7; ++s) {
    EXPECT_EQ(loaded.BackCount(s), 0);
    EXPECT_EQ(loaded.RepeatCount(s), 0);
    EXPECT_EQ(loaded.RunTime(s), s);
    EXPECT_EQ(loaded.StepMaterialSlot(s, 20, 10), 40);
  }
}

TEST(ProgramFile, OnlyTheFieldsOfTheFileChange) {
  Program target = Sample(9);
  target.bassStep = 1;
  const Program before = target;
  ASSERT_EQ(ReadProgramFile(WriteProgramFile(Sample(255)), target), "");
  EXPECT_EQ(target.stepCount, 255);  // loaded unchanged, above the editor's 250
  EXPECT_EQ(target.bassStep, 1);

  target = before;
  ASSERT_EQ(ReadProgramFile(WriteProgramFile(Program{}), target), "");
  EXPECT_EQ(target.stepCount, 0);
  EXPECT_EQ(*target.FindStep(3), *before.FindStep(3));  // steps after N keep what they held
}

TEST(ProgramFile, RefusedFilesChangeNothing) {
  const Program sample = Sample(4);
  const Bytes good = WriteProgramFile(sample);
  const Bytes old = OldLayout(sample);
  Bytes badTag = good;
  badTag[2] = 0x15;
  const Bytes cases[] = {
      badTag,
      Bytes(good.begin(), good.end() - 1),      // last step cut short
      Bytes(good.begin(), good.begin() + 212),  // header cut short
      Bytes{0x17, 0x01},                        // not even a tag
      Bytes{},                                  //
      Bytes(old.begin(), old.end() - 1),        // old layout cut short
  };
  for (const Bytes& bytes : cases) {
    Program target = Sample(9);
    const Program before = target;
    EXPECT_EQ(ReadProgramFile(bytes, target), "文件版本不符！！！") << bytes.size();
    EXPECT_EQ(target, before) << bytes.size();
  }
  // Bytes after the last step are ignored.
  Bytes longer = good;
  longer.push_back(0xEE);
  Program target;
  EXPECT_EQ(ReadProgramFile(longer, target), "");
  EXPECT_EQ(target, [&] {
    Program p = sample;
    p.bassStep = 0;
    return p;
  }());
}

TEST(ProgramFile, EditorSavesAndLoadsThroughTheDialogs) {
  test::TempFolder dir;
  FakeClock clock;
  ScriptedDialogs dialogs;
  auto console = std::make_unique<Console>(clock, dialogs, dir.path());
  ProgramEditor editor(*console);
  editor.Load();
  console->project.programs[12] = Sample(5);
  editor.Open(12, u"");
  editor.NextStep();

  dialogs.files = {std::nullopt, (dir / "跑马.cx10").string()};
  EXPECT_FALSE(editor.SaveFile());  // cancelled
  EXPECT_TRUE(editor.SaveFile());
  EXPECT_EQ(dialogs.fileRequests.back().filter, "文件 (*.cx10)");
  const std::string saved = dir.Read("跑马.cx10");
  EXPECT_EQ(Bytes(saved.begin(), saved.end()), WriteProgramFile(console->project.programs[12]));

  // Loading into another program: step 1 current, a demo beat; the editor shows it.
  editor.Open(13, u"");
  console->link.ClearLink();
  dialogs.files = {(dir / "跑马.cx10").string()};
  EXPECT_TRUE(editor.LoadFile());
  EXPECT_EQ(console->project.programs[13].stepCount, 5);
  EXPECT_EQ(editor.CurrentStep(), 1);
  EXPECT_EQ(console->link.Queue().size(), 1u);

  // A refused file: told, and the program is exactly as it was.
  dir.Write("bad.cx10", "not a program");
  const Program before = console->project.programs[13];
  dialogs.files = {(dir / "bad.cx10").string()};
  EXPECT_FALSE(editor.LoadFile());
  EXPECT_EQ(dialogs.informed.back(), "文件版本不符！！！");
  EXPECT_EQ(console->project.programs[13], before);

  // An empty program file leaves the step box at 0.
  dir.Write("empty.cx10", std::string(reinterpret_cast<const char*>(WriteProgramFile(Program{}).data()), 213));
  dialogs.files = {(dir / "empty.cx10").string()};
  EXPECT_TRUE(editor.LoadFile());
  EXPECT_EQ(editor.CurrentStep(), 0);
  EXPECT_EQ(editor.StepBoxText(), "0");
}

}  // namespace
}  // namespace v860
