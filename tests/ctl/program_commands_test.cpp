/*
 * Tests program get and put, and preview of a program, through CtlRig on the image built by
 * DemoProject. get writes one program as a .cx10 file whose bytes must equal WriteProgramFile. put
 * stores such a file in another program slot and writes the whole project to a new path. preview
 * prints one line per frame: a letter, a space, then 533 bytes in hex. Every refusal exits 1 or 2
 * with nothing on stdout.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ctl.h"
#include "ctl_rig.h"
#include "programs/program_demo.h"
#include "programs/program_file.h"
#include "project/image_reader.h"
#include "project/image_writer.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

using Result = test::CtlResult;
using Rig = test::CtlRig;

// Fixture 1 at address 1 with one channel; program 5 calls material 2 globally: a ramp 10,
// 20, 30 of one tick per step, its step 2 marked to wait for a beat.
std::unique_ptr<Project> DemoProject() {
  auto p = std::make_unique<Project>();
  p->identity.parameterPassword = "67AB";
  Fixture& fx = p->fixtures[1];
  fx.name = u"帕灯";
  fx.channelCount = 1;
  fx.unitCount = 1;
  fx.unitAddress[1] = 1;
  Material& m = p->MaterialAt(1, 2);
  m.name = u"渐变";
  m.stepCount = 3;
  m.callMode = 3;
  m.channelUsed[1] = 1;
  for (int s = 1; s <= 3; ++s) {
    m.SetStepTime(s, 1);
    // The levels 10, 20 and 30 show in the preview lines below as hex 0A, 14 and 1E.
    m.SetValue(s, 1, 1, static_cast<std::uint8_t>(10 * s));
  }
  m.SetStepSeparator(2, 1);
  Program& prog = p->programs[5];
  prog.stepCount = 2;
  prog.globalMaterialSlot[1][1] = 2;
  prog.SetRunTime(1, 30);
  prog.SetRunTime(2, 40);
  prog.SetBackCount(2, 1);
  return p;
}

TEST(ProgramCommands, GetAndPutMoveOneProgram) {
  Rig rig;
  auto p = DemoProject();
  rig.WriteProject("room.V01", *p);
  const Result got = rig.Run({"program", "get", rig.P("room.V01"), "5", rig.P("p5.cx10")});
  ASSERT_EQ(got.code, 0) << got.err;
  const std::string file = rig.dir.Read("p5.cx10");
  // The file is compared byte for byte with the library's own writer.
  EXPECT_EQ(Bytes(file.begin(), file.end()), WriteProgramFile(p->programs[5]));

  const Result put = rig.Run({"program", "put", rig.P("room.V01"), "9", rig.P("p5.cx10"), rig.P("out.V01")});
  ASSERT_EQ(put.code, 0) << put.err;
  auto out = rig.Load("out.V01");
  // Slot 9 gets the copy, and slot 5 stays as it was.
  EXPECT_EQ(out->programs[9], p->programs[5]);
  EXPECT_EQ(out->programs[5], p->programs[5]);

  // Refused and wrong inputs: exit 1 or 2, nothing written.
  rig.dir.Write("bad.cx10", "junk");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // Exit 1 covers a bad or missing program file and a missing project. Exit 2 covers a number
  // outside 1..200, an unknown action, and get given an extra path.
  const Case cases[] = {
      {{"program", "put", rig.P("room.V01"), "9", rig.P("bad.cx10"), rig.P("no.V01")}, 1, "文件版本不符！！！"},
      {{"program", "put", rig.P("room.V01"), "9", rig.P("none.cx10"), rig.P("no.V01")}, 1, "none.cx10"},
      {{"program", "get", rig.P("missing.V01"), "9", rig.P("no.cx10")}, 1, "missing.V01"},
      {{"program", "get", rig.P("room.V01"), "201", rig.P("no.cx10")}, 2, "1..200"},
      {{"program", "get", rig.P("room.V01"), "0", rig.P("no.cx10")}, 2, "1..200"},
      {{"program", "take", rig.P("room.V01"), "1", rig.P("no.cx10")}, 2, "get or put"},
      {{"program", "get", rig.P("room.V01"), "1", rig.P("no.cx10"), rig.P("no.V01")}, 2, "program get"},
  };
  for (const Case& c : cases) {
    const Result r = rig.Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[1] << " " << c.args[4];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Checked once, after all the cases have run.
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "no.V01"));
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "no.cx10"));
}

TEST(ProgramCommands, PreviewPrintsOneFramePerScriptLetter) {
  Rig rig;
  auto p = DemoProject();
  rig.WriteProject("room.V01", *p);
  // Relay settings in CRLF lines, read from the --data-dir that the rig passes.
  rig.dir.Write("set.ini", "3继电器常开=1\r\n4继电器常开=0\r\n");

  const Result defaults = rig.Run({"preview", rig.P("room.V01"), "--program", "5"});
  ASSERT_EQ(defaults.code, 0) << defaults.err;
  std::istringstream lines(defaults.out);
  std::vector<std::string> frames;
  for (std::string line; std::getline(lines, line);) frames.push_back(line);
  // Without a script the run prints 20 frames.
  ASSERT_EQ(frames.size(), 20u);
  for (const std::string& f : frames) {
    // "t " plus 533 bytes at two hex characters each makes 1068 characters.
    ASSERT_EQ(f.size(), 2u + 533u * 2u);
    EXPECT_EQ(f.substr(0, 2), "t ");
    // Bytes 514 and 515 of the frame start at character 2 + 1028; FF follows the =1 setting and 00
    // the =0.
    EXPECT_EQ(f.substr(2 + 514 * 2, 4), "FF00");  // relay 3 kept on, relay 4 not
  }
  // The ramp holds on its marked step 2 until the beat.
  const Result scripted = rig.Run({"preview", rig.P("room.V01"), "--program=5", "--step", "2", "--script", "tttbt"});
  ASSERT_EQ(scripted.code, 0) << scripted.err;
  std::string levels;
  std::istringstream s(scripted.out);
  // Keeps each line's letter and its first data byte, channel 1, where fixture 1 sits at address
  // 1.
  for (std::string line; std::getline(s, line);) levels += line.substr(0, 2) + line.substr(2, 2) + " ";
  // The tick after 14 still shows 14. The b frame then moves on to 1E, and the next tick wraps
  // back to 0A.
  EXPECT_EQ(levels, "t 0A t 14 t 14 b 1E t 0A ");

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // Exit 2 covers a missing or out-of-range --program, a bad script letter, --step 0, --bass
  // without --link, an --ola outside 1..65535, --program together with --material, material 41, b
  // in a material script, and --step with --material. Exit 1 covers step 3 of a two-step program
  // and a missing project.
  const Case cases[] = {
      {{"preview", rig.P("room.V01")}, 2, "--program"},
      {{"preview", rig.P("room.V01"), "--program", "201"}, 2, "--program"},
      {{"preview", rig.P("room.V01"), "--program", "5", "--script", "tx"}, 2, "--script"},
      {{"preview", rig.P("room.V01"), "--program", "5", "--step", "0"}, 2, "--step"},
      {{"preview", rig.P("room.V01"), "--program", "5", "--step", "3"}, 1, "2 steps"},
      {{"preview", rig.P("room.V01"), "--program", "5", "--bass"}, 2, "--link"},
      {{"preview", rig.P("room.V01"), "--program", "5", "--ola", "0"}, 2, "--ola takes an OLA universe 1..65535"},
      {{"preview", rig.P("room.V01"), "--material", "1:2", "--ola", "65536"}, 2, "--ola takes"},
      {{"preview", rig.P("room.V01"), "--program", "5", "--material", "1:2"}, 2, "one of"},
      {{"preview", rig.P("room.V01"), "--material", "1:41"}, 2, "F:M"},
      {{"preview", rig.P("room.V01"), "--material", "1:2", "--script", "tb"}, 2, "--script"},
      {{"preview", rig.P("room.V01"), "--material", "1:2", "--step", "2"}, 2, "--program"},
      {{"preview", rig.P("nothing.V01"), "--program", "5"}, 1, "nothing.V01"},
  };
  for (const Case& c : cases) {
    const Result r = rig.Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // No refused run may print any frame.
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
}  // namespace v860
