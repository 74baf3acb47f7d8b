#include "materials/quick_call.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/hex_bytes.h"
#include "support/offline_console.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

using test::Name;
using test::Word;

void Trailer(Bytes& b, const std::vector<Text>& remarks, int count) {
  b.insert(b.end(), {0x17, 0x04, 0x12});
  for (int c = 1; c <= count; ++c)
    b.push_back(static_cast<std::uint8_t>(c <= static_cast<int>(remarks.size()) ? remarks[c - 1].size() : 0));
  for (int c = 1; c <= count && c <= static_cast<int>(remarks.size()); ++c)
    for (char16_t ch : remarks[c - 1]) Word(b, ch);
}

Fixture WithDescriptions(const std::vector<Text>& descriptions, int units = 4) {
  Fixture fx;
  fx.channelCount = static_cast<int>(descriptions.size());
  fx.unitCount = units;
  for (std::size_t c = 0; c < descriptions.size(); ++c) fx.channelDescription[c + 1] = descriptions[c];
  return fx;
}

int Source(int step, int unit, int channel) { return (step * 53 + unit * 11 + channel) % 256; }

// A library effect: `steps` steps, flagged channels as given, every unit and channel set.
Material Effect(const std::vector<int>& flagged, int steps = 2) {
  Material m;
  m.name = u"蓝色闪烁";
  m.stepCount = steps;
  m.triggerMode = 4;
  m.callMode = 2;
  for (int c : flagged) m.channelUsed[static_cast<std::size_t>(c)] = 1;
  for (int s = 1; s <= steps; ++s) {
    m.SetStepTime(s, static_cast<std::uint8_t>(5 * s));
    m.SetStepSeparator(s, static_cast<std::uint8_t>(s % 2));
    for (int u = 1; u <= kUnits; ++u)
      for (int c = 1; c <= kChannels; ++c) {
        m.SetValue(s, u, c, static_cast<std::uint8_t>(Source(s, u, c)));
        m.SetFade(s, u, c, static_cast<std::uint8_t>((s + u + c) % 2));
      }
  }
  return m;
}

// The effect as the library holds it: the remarks are the descriptions of the fixture it
// was written for.
Bytes EffectFile(const Material& m, const std::vector<Text>& remarks) {
  const MaterialFileWrite w = WriteMaterialFile(m, WithDescriptions(remarks));
  EXPECT_TRUE(w.ok()) << w.error;
  return w.bytes;
}

QuickMaterial Loaded(const Material& m, const std::vector<Text>& remarks) {
  QuickMaterial q;
  q.material = m;
  q.loaded = true;
  for (std::size_t c = 0; c < remarks.size(); ++c) q.remarks[c + 1] = remarks[c];
  return q;
}

// ---- remark matching

TEST(QuickCallMatch, RemarksAgainstDescriptions) {
  const Fixture fx = WithDescriptions({u"红R", u"绿G", u"蓝B", u"X", u"Pan微调", u"", u"频闪"});
  struct Case {
    const char16_t* remark;
    int targets;
    int expected;
  };
  const Case cases[] = {
      {u"R", 7, 1},      {u"G", 7, 2},         {u"B", 7, 3},     // containment
      {u"[x]", 7, 4},    {u"x", 7, 4},         {u"X", 7, 4},     // brackets, case, equal
      {u"pan", 7, 5},    {u"[PAN微调]", 7, 5}, {u"微调", 7, 5},  // case in the description
      {u"r", 7, 1},      {u"频闪", 7, 7},      {u"频闪", 6, 0},  // only the offered targets
      {u"", 7, 0},       {u"[]", 7, 0},        {u"Z", 7, 0},     // empty and unknown
      {u"红R绿G", 7, 0}, {u"ｐａｎ", 7, 0},                      // longer than any; full-width
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchRemark(c.remark, fx, c.targets), c.expected) << Utf8(c.remark) << " / " << c.targets;
  EXPECT_EQ(RemarkKey(u"[ab]c[Ｄｅ]"), u"ABCＤＥ");
}

TEST(QuickCallMatch, TargetItems) {
  const Fixture fx = WithDescriptions({u"红R", u"绿G", u"蓝B"});
  EXPECT_EQ(TargetItems(fx, 3), (std::vector<Text>{u"无", u"[1]红R", u"[2]绿G", u"[3]蓝B"}));
  EXPECT_EQ(TargetItems(fx, 0), std::vector<Text>{u"无"});
}

// ---- rows

TEST(QuickCallRows, TwelveFlaggedChannelsGiveTenRows) {
  std::vector<int> flagged;
  std::vector<Text> remarks;
  for (int c = 1; c <= 40; ++c) remarks.push_back(u"s" + Utf16(std::to_string(c)));
  for (int c = 3; c <= 14; ++c) flagged.push_back(c);
  const QuickMaterial q = Loaded(Effect(flagged), remarks);
  QuickRows rows = RowsFor(q, 40);
  for (int i = 1; i <= kQuickRows; ++i) {
    EXPECT_TRUE(rows[i].shown);
    EXPECT_EQ(rows[i].source, i + 2);
    EXPECT_EQ(rows[i].remark, remarks[static_cast<std::size_t>(i + 1)]);
    EXPECT_EQ(rows[i].target, 0);
    rows[i].target = rows[i].source;  // each source onto the same channel
  }
  // Sources 13 and 14 have no row: their data is never written.
  const Material out = MapQuickMaterial(Material{}, q, rows, 40, 40);
  for (int c = 3; c <= 12; ++c) {
    EXPECT_EQ(out.channelUsed[c], 1) << c;
    EXPECT_EQ(out.Value(2, 7, c), Source(2, 7, c)) << c;
  }
  for (int c : {13, 14}) {
    EXPECT_EQ(out.channelUsed[c], 0);
    EXPECT_EQ(out.Value(2, 7, c), 0);
  }

  // Legacy mode looks at source channels 1..20 only.
  EXPECT_FALSE(RowsFor(Loaded(Effect({25}), remarks), 20)[1].shown);
  EXPECT_TRUE(RowsFor(Loaded(Effect({25}), remarks), 40)[1].shown);
  // Nothing loaded: no rows.
  QuickMaterial empty = Loaded(Effect({1}), remarks);
  empty.loaded = false;
  EXPECT_FALSE(RowsFor(empty, 40)[1].shown);
}

// ---- the write

QuickRows Rows(std::initializer_list<std::pair<int, int>> sourceToTarget) {
  QuickRows rows{};
  int i = 1;
  for (const auto& [source, target] : sourceToTarget) {
    rows[static_cast<std::size_t>(i)].shown = true;
    rows[static_cast<std::size_t>(i)].source = source;
    rows[static_cast<std::size_t>(i++)].target = target;
  }
  return rows;
}

// The edited material before the write: 3 steps with data everywhere.
Material Edited() {
  Material m;
  m.name = u"旧素材";
  m.stepCount = 3;
  m.triggerMode = 1;
  for (int c = 1; c <= 40; ++c) m.channelUsed[static_cast<std::size_t>(c)] = 1;
  for (int s = 1; s <= 3; ++s) {
    m.SetStepTime(s, 99);
    for (int u = 1; u <= kUnits; ++u)
      for (int c = 1; c <= kChannels; ++c) {
        m.SetValue(s, u, c, 200);
        m.SetFade(s, u, c, 1);
      }
  }
  return m;
}

TEST(QuickCallWrite, RemapsIntoTheEditedMaterial) {
  const QuickMaterial q = Loaded(Effect({1, 5, 7}), {});
  // Source 1 -> 3, source 5 -> 1, source 7 left at 无.
  const Material out = MapQuickMaterial(Edited(), q, Rows({{1, 3}, {5, 1}, {7, 0}}), 40, 12);

  // What the file of the result must hold, built cell by cell.
  Material expected = Edited();
  expected.name = u"蓝色闪烁";
  expected.stepCount = 2;
  expected.triggerMode = 4;
  expected.callMode = 2;
  for (int c = 1; c <= 40; ++c) expected.channelUsed[static_cast<std::size_t>(c)] = c == 1 || c == 3;
  for (int s = 1; s <= 2; ++s) {
    expected.SetStepTime(s, static_cast<std::uint8_t>(5 * s));
    expected.SetStepSeparator(s, static_cast<std::uint8_t>(s % 2));
    for (int u = 1; u <= kUnits; ++u)
      for (int c = 1; c <= kChannels; ++c) {
        const int from = c == 3 ? 1 : c == 1 ? 5 : 0;
        expected.SetValue(s, u, c, from ? static_cast<std::uint8_t>(Source(s, u, from)) : 0);
        expected.SetFade(s, u, c, from ? static_cast<std::uint8_t>((s + u + from) % 2) : 0);
      }
  }
  const Fixture fx = WithDescriptions({u"a"});
  EXPECT_EQ(WriteMaterialFile(out, fx).bytes, WriteMaterialFile(expected, fx).bytes);
  EXPECT_EQ(out.Value(2, 20, 3), Source(2, 20, 1));
  EXPECT_EQ(out.Value(1, 4, 1), Source(1, 4, 5));
  EXPECT_EQ(out.Value(1, 4, 7), 0);
  // Step 3 lies above the new count: kept as it was, as a file read keeps it.
  EXPECT_EQ(out.Value(3, 1, 1), 200);
}

TEST(QuickCallWrite, EdgeCases) {
  const QuickMaterial q = Loaded(Effect({1, 2, 5}), {});
  {
    // Two rows on target 4: the second row's source wins, the first is lost.
    const Material out = MapQuickMaterial(Material{}, q, Rows({{1, 4}, {2, 4}}), 40, 12);
    EXPECT_EQ(out.Value(1, 3, 4), Source(1, 3, 2));
    EXPECT_EQ(out.channelUsed[4], 1);
    EXPECT_EQ(out.channelUsed[1], 0);
  }
  {
    // Legacy mode writes channels 1..20; 21..40 keep their data and flags.
    const Material out = MapQuickMaterial(Edited(), q, Rows({{5, 2}}), 20, 20);
    EXPECT_EQ(out.Value(1, 1, 2), Source(1, 1, 5));
    EXPECT_EQ(out.Value(1, 1, 3), 0);
    EXPECT_EQ(out.channelUsed[3], 0);
    EXPECT_EQ(out.Value(1, 1, 30), 200);
    EXPECT_EQ(out.channelUsed[30], 1);
  }
  {
    // A target beyond the offered channels (the fixture shrank) is not written.
    const Material out = MapQuickMaterial(Material{}, q, Rows({{1, 9}}), 40, 8);
    EXPECT_EQ(out.channelUsed[9], 0);
    EXPECT_EQ(out.Value(1, 1, 9), 0);
  }
  {
    // An empty effect: name and count only.
    Material none;
    none.name = u"空";
    const Material out = MapQuickMaterial(Edited(), Loaded(none, {}), Rows({{1, 1}}), 40, 12);
    EXPECT_EQ(out.name, u"空");
    EXPECT_EQ(out.stepCount, 0);
    EXPECT_EQ(out.triggerMode, 1);
    EXPECT_EQ(out.channelUsed[1], 1);
  }
}

// ---- reading library files

TEST(QuickCallRead, TrailerRemarks) {
  const Fixture target = WithDescriptions({u"红R", u"绿G"});
  const Bytes file = EffectFile(Effect({1, 2, 3}), {u"R", u"G", u"B"});
  QuickMaterial q;
  ASSERT_EQ(ReadQuickMaterial(file, q, target, false), "");
  EXPECT_TRUE(q.loaded);
  EXPECT_EQ(q.material.stepCount, 2);
  EXPECT_EQ(q.remarks[1], u"R");
  EXPECT_EQ(q.remarks[3], u"B");
  EXPECT_EQ(q.remarks[4], u"");

  // Without a whole trailer, or with a wrong header, the material reads and no remark does.
  const std::size_t trailer = file.size() - 3 - 40 - 2 * 3;
  Bytes noTrailer(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(trailer));
  Bytes wrongHeader = file;
  wrongHeader[trailer + 2] = 0x13;
  Bytes shortBodies(file.begin(), file.end() - 1);
  for (const Bytes* b : {&noTrailer, &wrongHeader, &shortBodies}) {
    QuickMaterial r;
    ASSERT_EQ(ReadQuickMaterial(*b, r, target, false), "");
    EXPECT_EQ(r.material.Value(2, 20, 40), Source(2, 20, 40));
    for (int c = 1; c <= 40; ++c) EXPECT_EQ(r.remarks[c], u"");
  }

  // Legacy 20-channel files: 20 flags, 20 channels a unit, 20 remark lengths.
  Bytes legacy = {0x17, 0x03, 0x30};
  Name(legacy, u"老");
  Word(legacy, 1);
  legacy.insert(legacy.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  for (int c = 1; c <= 20; ++c) legacy.push_back(c == 20);
  legacy.insert(legacy.end(), {10, 0});
  for (int u = 1; u <= 20; ++u)
    for (int c = 1; c <= 20; ++c) legacy.insert(legacy.end(), {static_cast<std::uint8_t>(u + c), 0});
  Trailer(legacy, std::vector<Text>(20, u"W"), 20);
  ASSERT_EQ(ReadQuickMaterial(legacy, q, target, true), "");
  EXPECT_EQ(q.material.Value(1, 20, 20), 40);
  EXPECT_EQ(q.remarks[20], u"W");
  EXPECT_EQ(RowsFor(q, 20)[1].source, 20);
}

TEST(QuickCallRead, Layout161120TakesTheEditedFixturesShape) {
  // 6 channels, 4 units: 6 flags, then per step 4 x (flagged channels) pairs; the trailer
  // follows the body.
  Bytes b = {0x16, 0x11, 0x20};
  Name(b, u"旧");
  Word(b, 2);
  b.insert(b.end(), {3, 1, 0, 0, 0, 0, 0, 0});
  b.insert(b.end(), {1, 0, 1, 0, 0, 2});  // channels 1, 3, 6 flagged
  for (int s = 1; s <= 2; ++s) {
    b.insert(b.end(), {static_cast<std::uint8_t>(20 + s), static_cast<std::uint8_t>(s == 2)});
    for (int u = 1; u <= 4; ++u)
      for (int c : {1, 3, 6}) b.insert(b.end(), {static_cast<std::uint8_t>(s * 100 + u * 10 + c), 0});
  }
  Trailer(b, {u"R", u"", u"G", u"", u"", u"B"}, 40);
  const Fixture shape = WithDescriptions({u"红R", u"绿G", u"蓝B", u"4", u"5", u"6"}, 4);
  QuickMaterial q;
  ASSERT_EQ(ReadQuickMaterial(b, q, shape, false), "");
  EXPECT_EQ(q.material.Value(2, 4, 6), 246);
  EXPECT_EQ(q.material.Value(1, 3, 3), 133);
  EXPECT_EQ(q.material.Value(1, 5, 1), 0);  // outside the shape: nothing from an earlier file
  const QuickRows rows = RowsFor(q, 40);
  EXPECT_EQ(rows[1].source, 1);
  EXPECT_EQ(rows[2].source, 3);
  EXPECT_EQ(rows[3].source, 6);
  EXPECT_FALSE(rows[4].shown);
  EXPECT_EQ(MatchRemark(rows[3].remark, shape, 6), 3);

  // Into a fixture of 20 units the same bytes are short: refused, nothing kept.
  EXPECT_EQ(ReadQuickMaterial(b, q, WithDescriptions({u"1", u"2", u"3", u"4", u"5", u"6"}, 20), false),
            kShortMaterialMessage);
  EXPECT_FALSE(q.loaded);
  EXPECT_EQ(q.material.stepCount, 0);
}

TEST(QuickCallRead, OversizedAndTruncatedFilesNeverReadPastTheirBytes) {
  const Fixture fx = WithDescriptions({u"R", u"G"});
  const Bytes good = EffectFile(Effect({1, 2}), {u"R", u"G"});
  QuickMaterial before;
  ASSERT_EQ(ReadQuickMaterial(good, before, fx, false), "");

  // More steps than a material holds: refused before any step is read.
  for (const int steps : {351, 4000, 65535}) {
    Bytes b = {0x17, 0x03, 0x30};
    Name(b, u"大");
    Word(b, steps);
    b.insert(b.end(), 40, 1);
    QuickMaterial q = before;
    EXPECT_EQ(ReadQuickMaterial(b, q, fx, false), kStepCountMessage) << steps;
    EXPECT_FALSE(q.loaded);
  }
  // 350 declared, far fewer present.
  {
    Bytes b = {0x17, 0x03, 0x30};
    Name(b, u"短");
    Word(b, 350);
    b.insert(b.end(), 2000, 1);
    QuickMaterial q = before;
    EXPECT_EQ(ReadQuickMaterial(b, q, fx, false), kShortMaterialMessage);
    EXPECT_FALSE(q.loaded);
  }

  // Every prefix: refused up to the end of the body, read from there on; each prefix in a
  // buffer of its own size so that a read past it would be caught.
  const std::size_t bodyEnd = good.size() - 3 - 40 - 4;
  for (std::size_t n = 0; n <= good.size(); n += (n < 100 || n + 100 > bodyEnd) ? 1 : 97) {
    const Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    QuickMaterial q;
    const std::string error = ReadQuickMaterial(prefix, q, fx, false);
    EXPECT_EQ(error.empty(), n >= bodyEnd) << n;
    EXPECT_EQ(q.remarks[2] == u"G", n == good.size()) << n;
  }

  // Random damage: refused or read, never more than 350 steps nor more than ten rows.
  std::mt19937 random(860);
  for (int round = 0; round < 400; ++round) {
    Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(random() % good.size()));
    for (int k = 0; k < 4 && !b.empty(); ++k) b[random() % b.size()] = static_cast<std::uint8_t>(random());
    QuickMaterial q;
    for (const bool legacy : {false, true}) {
      if (!ReadQuickMaterial(b, q, fx, legacy).empty()) continue;
      EXPECT_LE(q.material.stepCount, kMaterialSteps);
      int shown = 0;
      for (const QuickRow& row : RowsFor(q, 40)) shown += row.shown;
      EXPECT_LE(shown, kQuickRows);
    }
  }
}

// ---- the library folder

void Touch(const std::filesystem::path& file, const Bytes& bytes = {}) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Names(const std::vector<std::filesystem::path>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(DisplayName(e));
  return names;
}

TEST(QuickCallLibrary, FoldersAndFiles) {
  test::TempFolder dir;
  const std::filesystem::path library = QuickLibrary(dir.path());
  EXPECT_EQ(DisplayName(library), "快速调用素材");
  EXPECT_TRUE(ListQuickFolders(library).empty());  // no library yet

  const std::filesystem::path colour = library / u8"彩色";
  std::filesystem::create_directories(colour);
  std::filesystem::create_directories(library / u8"摇头");
  std::filesystem::create_directories(library / ".svn");
  Touch(library / "readme.sc10");
  EXPECT_EQ(Names(ListQuickFolders(library)), (std::vector<std::string>{"彩色", "摇头"}));

  Touch(colour / "b.sc10");
  Touch(colour / "A.SC10");
  Touch(colour / u8"蓝色.sc10");
  Touch(colour / "c.txt");
  Touch(colour / "sc10");
  std::filesystem::create_directories(colour / "d.sc10");
  EXPECT_EQ(Names(ListQuickFiles(colour)), (std::vector<std::string>{"A.SC10", "b.sc10", "蓝色.sc10"}));
  EXPECT_TRUE(ListQuickFiles(library / "none").empty());
}

// ---- the window's model over the material editor

struct QuickCallFlow : ::testing::Test, test::OfflineConsole {
  MaterialEditor editor{*console};
  QuickCall quick{*console, editor};
  std::filesystem::path folder = QuickLibrary(dir.path()) / "rgb";

  void SetUp() override {
    project.fixtures[2] = WithDescriptions({u"红R", u"绿G", u"蓝B", u"X", u"Y"}, 3);
    console->selection.fixture = 2;
    console->selection.material = 3;
    project.MaterialAt(2, 3) = Edited();
    editor.Enter();
    std::filesystem::create_directories(folder);
    Touch(folder / "1 bad.sc10", {0x17, 0x03, 0x31, 0});
    Touch(folder / "2 rgb.sc10", EffectFile(Effect({1, 2, 3, 6}), {u"[b]", u"r", u"G", u"", u"", u"w"}));
    Bytes big = {0x17, 0x03, 0x30};
    Name(big, u"大");
    Word(big, 351);
    Touch(folder / "3 big.sc10", big);
  }
  Material& m() { return project.MaterialAt(2, 3); }
};

TEST_F(QuickCallFlow, ChooseMatchAndWrite) {
  quick.Load();
  ASSERT_EQ(Names(quick.Folders()), std::vector<std::string>{"rgb"});
  EXPECT_FALSE(quick.Write());
  EXPECT_EQ(dialogs.informed.back(), kChooseEffectMessage);

  quick.ChooseFolder(0);
  ASSERT_EQ(quick.Files().size(), 3u);
  quick.Enter();
  EXPECT_EQ(quick.Targets().size(), 6u);

  // A refused file chooses no effect.
  EXPECT_FALSE(quick.ChooseFile(0));
  EXPECT_EQ(dialogs.informed.back(), kWrongVersionMessage);
  EXPECT_FALSE(quick.Row(1).shown);
  EXPECT_FALSE(quick.Write());
  EXPECT_EQ(dialogs.informed.back(), kChooseEffectMessage);

  ASSERT_TRUE(quick.ChooseFile(1));
  EXPECT_EQ(quick.Row(1).remark, u"[b]");
  EXPECT_EQ(quick.Row(1).target, 3);
  EXPECT_EQ(quick.Row(2).target, 1);
  EXPECT_EQ(quick.Row(3).target, 2);
  EXPECT_EQ(quick.Row(4).source, 6);
  EXPECT_EQ(quick.Row(4).target, 0);  // "w": no description holds it
  quick.SetTarget(4, 5);
  quick.SetTarget(4, 6);  // not offered: ignored
  EXPECT_EQ(quick.Row(4).target, 5);

  // A file above 350 steps is refused and the rows go.
  EXPECT_FALSE(quick.ChooseFile(2));
  EXPECT_EQ(dialogs.informed.back(), kStepCountMessage);
  EXPECT_FALSE(quick.Row(1).shown);
  EXPECT_EQ(m(), Edited());

  ASSERT_TRUE(quick.ChooseFile(1));
  quick.SetTarget(4, 5);
  const std::size_t told = dialogs.informed.size();
  ASSERT_TRUE(quick.Write());
  EXPECT_EQ(dialogs.informed.size(), told);
  EXPECT_EQ(m().name, u"蓝色闪烁");
  EXPECT_EQ(m().stepCount, 2);
  EXPECT_EQ(m().Value(2, 3, 3), Source(2, 3, 1));
  EXPECT_EQ(m().Value(2, 3, 1), Source(2, 3, 2));
  EXPECT_EQ(m().Value(2, 3, 2), Source(2, 3, 3));
  EXPECT_EQ(m().Value(2, 3, 5), Source(2, 3, 6));
  EXPECT_EQ(m().Value(2, 3, 4), 0);
  EXPECT_EQ(m().channelUsed[4], 0);

  // Pouring an effect over the edited material is one undo step away.
  EXPECT_EQ(console->history.UndoDescription(), "快速调用素材");
  const Material written = m();
  ASSERT_TRUE(console->history.Undo());
  EXPECT_EQ(m(), Edited());
  ASSERT_TRUE(console->history.Redo());
  EXPECT_EQ(m(), written);

  // Entering again: every row back to its match.
  quick.Enter();
  EXPECT_EQ(quick.Row(4).target, 0);
  EXPECT_EQ(quick.Row(1).target, 3);
}

TEST_F(QuickCallFlow, EnteringAgainReadsTheFileForTheFixtureNowEdited) {
  // A 161120 effect of 1 step over channels 1..2 of a 5-channel, 3-unit fixture.
  Bytes b = {0x16, 0x11, 0x20};
  Name(b, u"旧");
  Word(b, 1);
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  b.insert(b.end(), {1, 1, 0, 0, 0});
  b.insert(b.end(), {10, 0});
  for (int u = 1; u <= 3; ++u)
    b.insert(b.end(), {static_cast<std::uint8_t>(u), 0, static_cast<std::uint8_t>(u + 100), 0});
  Touch(folder / "4 old.sc10", b);
  quick.Load();
  quick.ChooseFolder(0);
  quick.Enter();
  ASSERT_TRUE(quick.ChooseFile(3));
  EXPECT_EQ(quick.Buffer().material.Value(1, 3, 2), 103);
  EXPECT_TRUE(quick.Row(2).shown);

  // The window is left; the fixture gains units; the bytes no longer suffice.
  project.fixtures[2].unitCount = 8;
  quick.Enter();
  EXPECT_EQ(dialogs.informed.back(), kShortMaterialMessage);
  EXPECT_FALSE(quick.Row(1).shown);
}

TEST_F(QuickCallFlow, LegacyModeOffersTwentyChannels) {
  project.fixtures[2] = WithDescriptions(std::vector<Text>(30, u"R"), 3);
  quick.Load();
  quick.ChooseFolder(0);
  EXPECT_EQ(quick.TargetCount(), 30);
  editor.SetLegacy20(true);
  EXPECT_EQ(quick.TargetCount(), 20);
  quick.SetTarget(1, 25);
  EXPECT_EQ(quick.Row(1).target, 0);
}

}  // namespace
}  // namespace v860
