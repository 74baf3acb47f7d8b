/*
 * Tests v860ctl in-process through CtlRig. They cover export, import and resave round trips, and
 * refused inputs that give exit 1, a reason on stderr and no output file. They also cover usage
 * errors with exit 2, help that follows each command's usage line, and commands failing when
 * stdout cannot be written.
 */
#include "ctl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "ctl_rig.h"
#include "project/image_reader.h"
#include "project/image_writer.h"
#include "project/project_files.h"
#include "project/sample_project.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

using Result = test::CtlResult;
using Rig = test::CtlRig;

TEST(Ctl, ExportImportAndResaveKeepTheProject) {
  Rig rig;
  auto p = test::VariedProject();
  p->fixtures[5].name = Text(u"lone \xD800 surrogate \"quoted\"\n");
  rig.WriteProject("in.V01", *p);

  const Result exported = rig.Run({"export", rig.P("in.V01")});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_NE(exported.out.find("\"name\": \"帕灯\""), std::string::npos);
  rig.dir.Write("in.json", exported.out);

  const Result imported = rig.Run({"import", rig.P("in.json"), rig.P("out.V01")});
  ASSERT_EQ(imported.code, 0) << imported.err;
  const Result resaved = rig.Run({"resave", rig.P("in.V01"), rig.P("again.V01")});
  ASSERT_EQ(resaved.code, 0) << resaved.err;

  auto in = rig.Load("in.V01");
  for (const char* name : {"out.V01", "again.V01"}) {
    auto got = rig.Load(name);
    // Identity is copied over first, so the equality compares everything else in the project.
    got->identity = in->identity;
    EXPECT_TRUE(*got == *in) << name;
  }
  EXPECT_EQ(rig.Load("out.V01")->fixtures[5].name, p->fixtures[5].name);
  // Exporting the imported image gives the same JSON text, byte for byte.
  EXPECT_EQ(rig.Run({"export", rig.P("out.V01")}).out, exported.out);
}

TEST(Ctl, RefusedInputsSayWhyAndWriteNothing) {
  Rig rig;
  Project theirs;
  // Written for a password other than the rig's default 67AB, so loading it fails the password
  // check.
  theirs.identity.parameterPassword = "0031";
  rig.WriteProject("theirs.V01", theirs);
  rig.dir.Write("junk.V01", "junk");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"resave", rig.P("theirs.V01"), rig.P("out.V01")}, "参数密码不符！请查看[set.ini]文件 [参数密码] 选项\n"},
      {{"export", rig.P("junk.V01")}, " 文件非法！\n"},
      {{"resave", rig.P("missing.V01"), rig.P("out.V01")},
       "读取失败！文件或文件夹不存在：" + rig.P("missing.V01") + "\n"},
  };
  for (const Case& c : cases) {
    const Result r = rig.Run(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0];
    EXPECT_EQ(r.err, c.message);
    EXPECT_TRUE(r.out.empty());
  }
  // None of the refused commands created the output file.
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "out.V01"));

  // The password comes from set.ini in the data folder, as in the console.
  rig.dir.Write("set.ini", "参数密码=1\r\n");
  // "1" in set.ini gives 0031, matching the image, so the same file now exports.
  EXPECT_EQ(rig.Run({"export", rig.P("theirs.V01")}).code, 0);
}

// A project image cut short is refused by every command that reads one: exit 1, the reason
// on stderr, nothing written.
TEST(Ctl, CutImagesAreRefused) {
  Rig rig;
  auto p = test::VariedProject();
  rig.WriteProject("whole.V01", *p);
  const std::string whole = rig.dir.Read("whole.V01");
  std::vector<std::size_t> lengths;
  // Lengths are truncated by integer division, for example a 1000-byte image cut at 30% keeps 300
  // bytes; the last cut stops 17 bytes short of the end.
  for (std::size_t percent : {30, 50, 70, 90, 99}) lengths.push_back(whole.size() * percent / 100);
  lengths.push_back(whole.size() - 17);
  for (std::size_t length : lengths) {
    rig.dir.Write("cut.V01", whole.substr(0, length));
    for (const char* command : {"export", "resave"}) {
      std::vector<std::string> args = {command, rig.P("cut.V01")};
      // Only resave takes an output path.
      if (std::string(command) == "resave") args.push_back(rig.P("out.V01"));
      const Result r = rig.Run(args);
      EXPECT_EQ(r.code, 1) << command << " " << length;
      // Every cut point, early or late, gives the same message.
      EXPECT_EQ(r.err, std::string(kCutShortMessage) + "\n") << command << " " << length;
      EXPECT_TRUE(r.out.empty());
    }
  }
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "out.V01"));
  EXPECT_EQ(rig.Run({"export", rig.P("whole.V01")}).code, 0);
}

// What is at the paths: pipes (set.ini, IN, OUT) neither block nor get replaced, a link as
// OUT is written through to its target, and the target keeps its mode.
TEST(Ctl, SpecialFilesAndLinksAtThePaths) {
  Rig rig;
  Project p;
  p.identity.parameterPassword = "67AB";
  rig.WriteProject("in.V01", p);
  // Opening a FIFO to read would block with no writer, so set.ini as a pipe tests that the tool
  // does not hang on it.
  ASSERT_EQ(::mkfifo(rig.P("set.ini").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(rig.P("pipe.V01").c_str(), 0644), 0);

  Result r = rig.Run({"resave", rig.P("pipe.V01"), rig.P("out.V01")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "读取失败！不是普通文件：" + rig.P("pipe.V01") + "\n");
  r = rig.Run({"resave", rig.P("in.V01"), rig.P("pipe.V01")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "保存失败！不是普通文件：" + rig.P("pipe.V01") + "\n");
  struct stat st {};
  // The refused save left the pipe in place, still a FIFO.
  ASSERT_EQ(::lstat(rig.P("pipe.V01").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  rig.dir.Write("target.V01", "old");
  ASSERT_EQ(::chmod(rig.P("target.V01").c_str(), 0600), 0);
  // A relative link target resolves inside the rig's folder.
  std::filesystem::create_symlink("target.V01", rig.dir / "link.V01");
  r = rig.Run({"resave", rig.P("in.V01"), rig.P("link.V01")});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(::lstat(rig.P("link.V01").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(rig.P("target.V01").c_str(), &st), 0);
  // After the write through the link, the target keeps its 0600 mode.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The old content was replaced by a written image.
  EXPECT_EQ(rig.dir.Read("target.V01").substr(0, 4), std::string("\x20\x16\x05\x24", 4));
}

TEST(Ctl, BadJsonNamesTheFieldAndWritesNothing) {
  Rig rig;
  struct Case {
    std::string json, message;
  };
  // Messages follow the JSON path with 1-based indexes: an entry is named by its fixture number
  // when that number is valid, as in fixtures[3], and by its position otherwise, as in
  // fixtures[entry 1]. unitAddress[2] is the second element, and its 32768 is one past 32767.
  const Case cases[] = {
      {"{\"format\": \"v860-project\",\n \"scenes\": [}", "line 2, column 13: unexpected character"},
      {"{}", "format: expected \"v860-project\""},
      {R"({"format": "v860-project", "fixtures": [{"fixture": 3, "unitAddress": [1, 32768]}]})",
       "fixtures[3].unitAddress[2]: 32768 is outside 0..32767"},
      {R"({"format": "v860-project", "fixtures": [{"fixture": 21}]})",
       "fixtures[entry 1].fixture: 21 is outside 1..20"},
      {R"({"format": "v860-project", "fixtures": [{"fixture": 2, "nmae": "x"}]})", "fixtures[2].nmae: unknown field"},
      {R"({"format": "v860-project", "materials": [{"fixture": 1, "material": 2, "steps": [{"value": [[1, 300]]}]}]})",
       "materials[1][2].steps[1].value[1][2]: 300 is outside 0..255"},
      {R"({"format": "v860-project", "materials": [{"fixture": 1, "material": 2, "stepCount": 351}]})",
       "materials[1][2].stepCount: 351 is outside 0..350"},
      {R"({"format": "v860-project", "programs": [{"program": 4, "steps": [{"runTime": "5"}]}]})",
       "programs[4].steps[1].runTime: expected an integer"},
      {R"({"format": "v860-project", "settings": {"powerOnScene": 1.5}})",
       "settings.powerOnScene: expected an integer"},
      {R"({"format": "v860-project", "scenes": [{"scene": 1}, {"scene": 1}]})", "scenes[1]: listed twice"},
  };
  // The same p.json is overwritten for each case, and no case may leave out.V01 behind.
  for (const Case& c : cases) {
    rig.dir.Write("p.json", c.json);
    const Result r = rig.Run({"import", rig.P("p.json"), rig.P("out.V01")});
    EXPECT_EQ(r.code, 1) << c.json;
    EXPECT_EQ(r.err, rig.P("p.json") + ": " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "out.V01"));
  }
  // Valid JSON whose project cannot become an image: 21 used channels on 20 units.
  rig.dir.Write("p.json", R"({"format": "v860-project",
    "fixtures": [{"fixture": 1, "channelCount": 21, "unitCount": 20}],
    "materials": [{"fixture": 1, "material": 1, "channelUsed": [1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]}]})");
  // This JSON parses, but the image writer refuses it, naming the material's address count.
  const Result r = rig.Run({"import", rig.P("p.json"), rig.P("out.V01")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("materials[1][1].addressCount"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "out.V01"));
}

TEST(Ctl, UsageErrors) {
  Rig rig;
  // No arguments, an unknown command, a missing operand, an extra operand, an unknown option and
  // an option without its value each give exit 2 and a usage text.
  const std::vector<std::string> cases[] = {
      {},
      {"frobnicate"},
      {"resave", "a.V01"},
      {"export", "a", "b"},
      {"import", "--old-format", "a", "b"},
      {"export", "--data-dir"},
  };
  for (const auto& args : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(ctl::Run(args, out, err), 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(err.str().find("usage: v860ctl"), std::string::npos);
  }
  std::ostringstream out, err;
  // --help alone succeeds and writes to stdout.
  EXPECT_EQ(ctl::Run({"--help"}, out, err), 0);
  EXPECT_NE(out.str().find("resave"), std::string::npos);
}

// The usage line of a command reads like its manual: optional parts in brackets, each value
// named, and the parser takes exactly those options.
TEST(Ctl, OptionsComeFromTheUsageLine) {
  const ctl::Command* preview = nullptr;
  for (const ctl::Command& c : ctl::Commands())
    if (std::string(c.name) == "preview") preview = &c;
  ASSERT_NE(preview, nullptr);
  std::string shown;
  // Options print in usage-line order; flags that take no value print without "=".
  for (const ctl::OptionSpec& o : ctl::OptionsOf(*preview)) shown += o.name + (o.value.empty() ? "" : "=" + o.value) + " ";
  EXPECT_EQ(shown, "--program=P --step=S --bass --song=SONG --seconds=N --material=F:M --script=LETTERS --link=LINK --ola=UNIVERSE ");
}

// COMMAND --help: the usage line, one line per option, an example; a usage error shows that
// command's usage line, not the whole help.
TEST(Ctl, EachCommandExplainsItself) {
  for (const ctl::Command& c : ctl::Commands()) {
    SCOPED_TRACE(c.name);
    std::ostringstream out, err;
    ASSERT_EQ(ctl::Run({c.name, "--help"}, out, err), 0);
    const std::string help = out.str();
    // rfind from position 0 tests that the help begins with the usage line.
    EXPECT_EQ(help.rfind(std::string("usage: v860ctl ") + c.name + " " + c.synopsis + "\n", 0), 0u) << help;
    for (const ctl::OptionSpec& o : ctl::OptionsOf(c)) {
      EXPECT_FALSE(ctl::OptionHelp(o.name).empty()) << o.name;
      EXPECT_NE(help.find("  " + o.name), std::string::npos) << o.name;
    }
    EXPECT_NE(help.find(std::string("example:\n  v860ctl ") + c.name + " "), std::string::npos) << help;
    // No generic VALUE placeholder, so each option names its value.
    EXPECT_EQ(help.find("VALUE"), std::string::npos);

    std::ostringstream out2, err2;
    EXPECT_EQ(ctl::Run({c.name, "--no-such-option"}, out2, err2), 2);
    EXPECT_NE(err2.str().find(std::string("usage: v860ctl ") + c.name + " "), std::string::npos) << err2.str();
    // A usage error prints that command's line only, not the list of all commands.
    EXPECT_EQ(err2.str().find("commands:"), std::string::npos) << err2.str();
  }
  // Missing values and operands name the command's usage too.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"preview", "a.V01", "--program"}, std::vector<std::string>{"resave", "a.V01"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(ctl::Run(args, out, err), 2);
    EXPECT_NE(err.str().find("usage: v860ctl " + args[0] + " "), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace v860

namespace v860 {
namespace {

// Output that cannot be written, as on /dev/full: every write fails.
class FullBuffer : public std::streambuf {
 protected:
  // Every write fails, so the stream's bad bit is set on the first output.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Every command that prints fails when what it prints cannot be written.
TEST(Ctl, OutputThatCannotBeWrittenFailsEveryCommandThatPrints) {
  test::CtlRig rig;
  Project project;
  project.identity.parameterPassword = "67AB";
  // One fixture with one channel and one unit, plus a one-step program 5, gives both previews
  // something to print.
  project.fixtures[1].channelCount = 1;
  project.fixtures[1].unitCount = 1;
  project.fixtures[1].unitAddress[1] = 1;
  project.programs[5].stepCount = 1;
  rig.WriteProject("p.V01", project);
  // Makes d.bin for the doorplate show case below.
  ASSERT_EQ(rig.Run({"doorplate", "write", "1", "2", "3", "4", "5", rig.P("d.bin")}).code, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"export", rig.P("p.V01")},
      {"doorplate", "show", rig.P("d.bin")},
      {"doorplate", "write", "1", "2", "3", "4", "5", rig.P("e.bin")},
      {"preview", rig.P("p.V01"), "--program", "5"},
      {"preview", rig.P("p.V01"), "--material", "1:1"},
  };
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : std::string()));
    // What it prints when it can.
    const test::CtlResult fine = rig.Run(args);
    ASSERT_EQ(fine.code, 0) << fine.err;
    ASSERT_FALSE(fine.out.empty());
    FullBuffer full;
    std::ostream out(&full);
    std::ostringstream err;
    // ctl::Run is called directly to pass the failing stream, so --data-dir is added by hand, as
    // CtlRig::Run does.
    args.insert(args.begin(), {"--data-dir", rig.dir.path().string()});
    EXPECT_EQ(ctl::Run(args, out, err), 1);
    EXPECT_NE(err.str().find("the output cannot be written"), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace v860
