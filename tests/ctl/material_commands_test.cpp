/*
 * Tests material get and put, which copy one material between a project image (.V01) and a
 * material file (.sc10). get writes the material at a fixture and material slot. put reads a
 * material file into another slot and saves the whole project to a new path. Refusals exit 1 and
 * usage errors exit 2, and in both cases no output file may appear. MaterialRig narrows CtlRig's
 * result to the exit code, keeping stderr for the checks.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ctl.h"
#include "ctl_rig.h"
#include "materials/material_file.h"
#include "project/image_reader.h"
#include "project/image_writer.h"
#include "project/sample_project.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

// The exit status, with what the command said on its error stream kept in `err`.
struct MaterialRig : test::CtlRig {
  // Stdout is dropped; stderr is kept in err until the next Run.
  int Run(std::vector<std::string> args) {
    const test::CtlResult r = CtlRig::Run(std::move(args));
    err = r.err;
    return r.code;
  }
  std::string err;
};

TEST(CtlMaterial, GetThenPutIntoAnotherSlot) {
  MaterialRig rig;
  auto p = test::VariedProject();
  p->MaterialAt(1, 1).callMode = 12;  // entering the editor makes it 0
  rig.WriteProject("in.V01", *p);

  ASSERT_EQ(rig.Run({"material", "get", rig.P("in.V01"), "1", "1", rig.P("m.sc10")}), 0) << rig.err;
  const std::string file = rig.dir.Read("m.sc10");
  // For this three-step material the terms add up to 5209 bytes.
  EXPECT_EQ(file.size(), 3 + 1 + 4 + 2 + 8 + 40 + 3 * 1602 + 3 + 40 + 2 * (2 * 40 + 71));

  // Into material 5 of the same fixture, as the window reads it and enters the editor.
  ASSERT_EQ(rig.Run({"material", "put", rig.P("in.V01"), "1", "5", rig.P("m.sc10"), rig.P("out.V01")}), 0) << rig.err;
  auto out = rig.Load("out.V01");
  const Material& got = out->MaterialAt(1, 5);
  const Material& source = p->MaterialAt(1, 1);
  EXPECT_EQ(got.name, source.name);
  EXPECT_EQ(got.stepCount, 3);
  // The callMode of 12 comes back as 0, while triggerMode is copied unchanged.
  EXPECT_EQ(got.callMode, 0);
  EXPECT_EQ(got.triggerMode, source.triggerMode);
  for (int s = 1; s <= 3; ++s)
    for (int u = 1; u <= 4; ++u)
      for (int c : {1, 2, 5, 8}) ASSERT_EQ(got.Value(s, u, c), source.Value(s, u, c));
  EXPECT_EQ(got.Fade(3, 2, 5), 1);
  // Everything else of the project is as it was.
  EXPECT_TRUE(out->MaterialAt(1, 40) == rig.Load("in.V01")->MaterialAt(1, 40));
  EXPECT_TRUE(out->fixtures == rig.Load("in.V01")->fixtures);
}

TEST(CtlMaterial, RefusalsAndUsage) {
  MaterialRig rig;
  auto p = test::VariedProject();
  rig.WriteProject("in.V01", *p);
  // A header alone, which put refuses as a version mismatch.
  rig.dir.Write("bad.sc10", std::string("\x17\x03\x31", 3));

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;  // start of stderr
  };
  // Exit 1 cases are a bad file, fixture 3 as a target, an output folder that does not exist, and
  // a missing project. Exit 2 cases are fixture 21, material 0, an unknown action, --legacy20 on
  // get, and put without its output path; each of them starts stderr with v860ctl.
  const Case cases[] = {
      {{"material", "put", rig.P("in.V01"), "1", "1", rig.P("bad.sc10"), rig.P("out.V01")}, 1, "文件版本不符！！！"},
      {{"material", "put", rig.P("in.V01"), "3", "1", rig.P("bad.sc10"), rig.P("out.V01")},
       1,
       "请先在灯具界面选择有通道和灯的灯具及其素材！"},
      {{"material", "get", rig.P("in.V01"), "1", "2", rig.P("no/such/folder.sc10")}, 1, "无法写入文件(文件或文件夹不存在)："},
      {{"material", "get", rig.P("missing.V01"), "1", "2", rig.P("out.sc10")}, 1, "读取失败！"},
      {{"material", "get", rig.P("in.V01"), "21", "1", rig.P("out.sc10")}, 2, "v860ctl"},
      {{"material", "get", rig.P("in.V01"), "1", "0", rig.P("out.sc10")}, 2, "v860ctl"},
      {{"material", "list", rig.P("in.V01"), "1", "1", rig.P("out.sc10")}, 2, "v860ctl"},
      {{"material", "get", rig.P("in.V01"), "1", "1", rig.P("out.sc10"), "--legacy20"}, 2, "v860ctl"},
      {{"material", "put", rig.P("in.V01"), "1", "1", rig.P("out.sc10")}, 2, "v860ctl"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rig.Run(c.args), c.code) << c.args[1] << " " << c.args[3];
    // rfind at position 0 checks that stderr begins with the message.
    EXPECT_EQ(rig.err.rfind(c.message, 0), 0u) << rig.err;
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "out.V01"));
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "out.sc10"));
  }
}

TEST(CtlMaterial, PutLegacy20) {
  MaterialRig rig;
  auto p = test::VariedProject();
  rig.WriteProject("in.V01", *p);
  // A 20-channel file: one step, channel 2 used, value 9 on every unit.
  Bytes b = {0x17, 0x03, 0x30, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  // One channel-used byte per channel, with only channel 2 set.
  for (int c = 1; c <= 20; ++c) b.push_back(c == 2);
  // Read back below as StepTime(1) == 20.
  b.push_back(20);
  b.push_back(0);
  // Twenty units by twenty channels, each a value byte followed by a zero byte; channel 2 gets 9
  // everywhere.
  for (int u = 1; u <= 20; ++u)
    for (int c = 1; c <= 20; ++c) {
      b.push_back(c == 2 ? 9 : 0);
      b.push_back(0);
    }
  rig.dir.Write("old.sc10", std::string(b.begin(), b.end()));
  // Without --legacy20 the 20-channel file is refused with exit 1 and kShortMaterialMessage as the
  // whole of stderr.
  EXPECT_EQ(rig.Run({"material", "put", rig.P("in.V01"), "1", "3", rig.P("old.sc10"), rig.P("x.V01")}), 1);
  EXPECT_EQ(rig.err, std::string(kShortMaterialMessage) + "\n");
  ASSERT_EQ(rig.Run({"material", "put", rig.P("in.V01"), "1", "3", rig.P("old.sc10"), rig.P("out.V01"), "--legacy20"}),
            0)
      << rig.err;
  const auto out = rig.Load("out.V01");
  const Material& got = out->MaterialAt(1, 3);
  EXPECT_EQ(got.stepCount, 1);
  EXPECT_EQ(got.channelUsed[2], 1);
  // Unit 4 carries the 9 that every unit was given.
  EXPECT_EQ(got.Value(1, 4, 2), 9);
  EXPECT_EQ(got.StepTime(1), 20);
}

}  // namespace
}  // namespace v860
