/*
 * Tests the modes, import and library actions of the fixture command through CtlRig. Each written
 * .dj10 file is read back with LoadFixtureFile into slot 1 of a fresh Project. import turns one
 * mode of a definition into a file with a single fixture. library walks a folder tree, writes one
 * file per mode under maker-named folders, and reports every refusal on stderr. A refused import
 * must leave no output file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ctl_rig.h"
#include "fixtures/fixture_file.h"
#include "support/definition_samples.h"

namespace v860 {
namespace {

using test::CtlRig;

// Splits text at each '\n'. Any text after the last newline is dropped, so "a\nb" gives only "a",
// and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// An empty string from LoadFixtureFile means the load succeeded. On any other result the test
// fails, but the project is still returned so the caller's checks can run.
std::unique_ptr<Project> LoadSlot(const std::filesystem::path& file) {
  auto project = std::make_unique<Project>();
  EXPECT_EQ(LoadFixtureFile(file, *project, 1, FixtureLayout::kCurrent), "") << file;
  return project;
}

TEST(CtlFixture, ModesListNumberChannelsAndNameOfEveryMode) {
  CtlRig rig;
  rig.dir.Write("bar.qxf", test::CurrentFormDefinition());
  // Each line holds the mode number, channel count and name, separated by tabs. Modes that import
  // refuses (Broken, the 41-channel Wide) and the repeated name "4 Channel" are still listed.
  const auto r = rig.Run({"fixture", "modes", rig.P("bar.qxf")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "1\t4\t4 Channel\n2\t9\tHeads\n3\t2\tBroken\n4\t41\tWide\n5\t1\t4 Channel\n");
}

TEST(CtlFixture, ImportWritesOneModeAsAFixtureFileWithOneUnitAtAddressOne) {
  CtlRig rig;
  rig.dir.Write("bar.qxf", test::CurrentFormDefinition());
  rig.dir.Write("scan.qxf", test::OlderFormDefinition());
  // A mode can be picked by name or by its 1-based number; both must give the same file.
  for (const std::string mode : {"Heads", "2"}) {
    const auto r = rig.Run({"fixture", "import", rig.P("bar.qxf"), "--mode", mode, "--out", rig.P("heads.dj10")});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto p = LoadSlot(rig.dir / "heads.dj10");
    const Fixture& f = p->fixtures[1];
    // The fixture name joins manufacturer, model and mode in parentheses; the "/" in the model is
    // kept here.
    EXPECT_EQ(f.name, u"Acme & Sons Bar/2 LED (Heads)");
    EXPECT_EQ(f.channelCount, 9);
    // Channel descriptions are indexed from 1; index 8 keeps its text as written in the
    // definition.
    EXPECT_EQ(f.channelDescription[1], u"总调光");
    EXPECT_EQ(f.channelDescription[4], u"蓝");
    EXPECT_EQ(f.channelDescription[8], u"Programs");
    EXPECT_EQ(f.channelDescription[9], u"水平微调");
    EXPECT_EQ(f.unitCount, 1);
    EXPECT_EQ(f.unitAddress[1], 1);
    // Import leaves every material of the fixture empty.
    for (int m = 1; m <= kMaterialsPerFixture; ++m) EXPECT_EQ(p->MaterialAt(1, m).stepCount, 0);
  }
  // Options also accept the --name=value form, and the older definition form imports the same way.
  const auto old = rig.Run({"fixture", "import", rig.P("scan.qxf"), "--mode=Standard", "--out=" + rig.P("s.dj10")});
  ASSERT_EQ(old.code, 0) << old.err;
  EXPECT_EQ(LoadSlot(rig.dir / "s.dj10")->fixtures[1].channelDescription[2], u"水平微调");
}

TEST(CtlFixture, ImportRefusalsNameTheReasonAndWriteNothing) {
  CtlRig rig;
  rig.dir.Write("bar.qxf", test::CurrentFormDefinition());
  rig.dir.Write("bomb.qxf", test::EntityBombDefinition());
  const std::string out = rig.P("out.dj10");
  // Each case gives the arguments, the expected exit code and a fragment stderr must contain. Exit
  // 1 covers content refusals: too many channels, a name shared by modes 1 and 5, an unknown
  // number, a missing channel, an entity declaration and an unreadable file. Exit 2 covers usage
  // errors.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"fixture", "import", rig.P("bar.qxf"), "--mode", "Wide", "--out", out}, 1, "有41个通道，灯具最多40个通道"},
      {{"fixture", "import", rig.P("bar.qxf"), "--mode", "4 Channel", "--out", out}, 1, "请用编号 1 5"},
      {{"fixture", "import", rig.P("bar.qxf"), "--mode", "9", "--out", out}, 1, "没有模式“9”（共5个模式）"},
      {{"fixture", "import", rig.P("bar.qxf"), "--mode", "3", "--out", out}, 1, "“Amber”在定义中不存在"},
      {{"fixture", "import", rig.P("bomb.qxf"), "--mode", "1", "--out", out}, 1, "bomb.qxf: 含有实体声明"},
      {{"fixture", "import", rig.P("none.qxf"), "--mode", "1", "--out", out}, 1, "none.qxf: 无法读取"},
      {{"fixture", "import", rig.P("bar.qxf"), "--out", out}, 2, "needs --mode and --out"},
      {{"fixture", "import", rig.P("bar.qxf"), "--mode", "1"}, 2, "needs --mode and --out"},
      {{"fixture", "modes", rig.P("bar.qxf"), "--out", out}, 2, "takes only FILE.qxf"},
      {{"fixture", "show", rig.P("bar.qxf")}, 2, "unknown action 'show'"},
      {{"fixture", "modes"}, 2, "fixture takes"},
  };
  for (const auto& c : cases) {
    const auto r = rig.Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[3] << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // No case, whatever its exit code, may leave out.dj10 behind.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(CtlFixture, LibraryConvertsEveryModeIntoMakerFoldersAndListsEveryRefusal) {
  CtlRig rig;
  std::filesystem::create_directories(rig.dir / "defs" / "Acme");
  std::filesystem::create_directories(rig.dir / "defs" / "Old");
  rig.dir.Write("defs/Acme/bar.qxf", test::CurrentFormDefinition());
  // The upper-case .QXF extension is still picked up; notes.txt is passed over without counting as
  // a refusal.
  rig.dir.Write("defs/Old/scan.QXF", test::OlderFormDefinition());
  rig.dir.Write("defs/Old/bomb.qxf", test::EntityBombDefinition());
  rig.dir.Write("defs/Old/notes.txt", "not a definition");
  // A definition with no modes counts as a refused file.
  rig.dir.Write("defs/empty.qxf", "<FixtureDefinition><Manufacturer>M</Manufacturer><Model>X</Model></FixtureDefinition>");
  const auto r = rig.Run({"fixture", "library", rig.P("defs"), "--out", rig.P("灯库")});
  EXPECT_EQ(r.code, 0) << r.err;

  const std::vector<std::string> out = Lines(r.out);
  ASSERT_FALSE(out.empty());
  // The summary counts 4 modes written (bar's 1, 2 and 5, plus scan's Standard), 2 modes refused
  // (Broken, Wide) and 2 files refused (bomb, empty).
  EXPECT_EQ(out.back(), "转换4个模式，拒绝2个模式、2个文件");
  // The shared mode name gets a file of its own; "/" in the model is made safe.
  const std::vector<std::string> written(out.begin(), out.end() - 1);
  // Paths are relative to --out. Maker folders come from the manufacturer, not the source folder:
  // defs/Old gives "Old Works".
  EXPECT_EQ(written, (std::vector<std::string>{"Acme & Sons/Bar_2 LED (4 Channel).dj10",
                                               "Acme & Sons/Bar_2 LED (Heads).dj10",
                                               "Acme & Sons/Bar_2 LED (4 Channel) 2.dj10",
                                               "Old Works/Scan 1 (Standard).dj10"}));
  EXPECT_EQ(LoadSlot(rig.dir / "灯库/Acme & Sons/Bar_2 LED (4 Channel).dj10")->fixtures[1].channelCount, 4);
  // One channel shows that the " 2" file holds mode 5.
  EXPECT_EQ(LoadSlot(rig.dir / "灯库/Acme & Sons/Bar_2 LED (4 Channel) 2.dj10")->fixtures[1].channelCount, 1);
  EXPECT_EQ(LoadSlot(rig.dir / "灯库/Old Works/Scan 1 (Standard).dj10")->fixtures[1].channelDescription[3], u"红");

  const std::vector<std::string> err = Lines(r.err);
  // There is exactly one stderr line per refusal: two modes and two files.
  ASSERT_EQ(err.size(), 4u) << r.err;
  EXPECT_NE(r.err.find("bar.qxf: 模式“Broken”的第2通道“Amber”在定义中不存在"), std::string::npos);
  EXPECT_NE(r.err.find("bar.qxf: 模式“Wide”有41个通道"), std::string::npos);
  EXPECT_NE(r.err.find("bomb.qxf: 含有实体声明"), std::string::npos);
  EXPECT_NE(r.err.find("empty.qxf: 没有模式"), std::string::npos);
}

TEST(CtlFixture, LibraryWithoutDefinitionsOrWithoutOutIsRefused) {
  CtlRig rig;
  std::filesystem::create_directories(rig.dir / "nothing");
  // An empty folder is refused with exit 1. A path that does not exist is reported as 不是文件夹. A
  // missing --out is a usage error. None of these runs creates lib.
  auto r = rig.Run({"fixture", "library", rig.P("nothing"), "--out", rig.P("lib")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("没有找到灯具定义"), std::string::npos) << r.err;
  r = rig.Run({"fixture", "library", rig.P("missing"), "--out", rig.P("lib")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("missing: 不是文件夹"), std::string::npos) << r.err;
  r = rig.Run({"fixture", "library", rig.P("nothing")});
  EXPECT_EQ(r.code, 2);
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "lib"));
}

}  // namespace
}  // namespace v860
