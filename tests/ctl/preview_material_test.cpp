// preview --material: the DMX512 demo of one material from a script, printed.
#include <gtest/gtest.h>

#include <sstream>

#include "ctl.h"
#include "project/image_writer.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

// Writes a project where fixture 3 sits at address 4 with two channels and one unit. Its material
// 5 has two steps, lasting 2 and 3 ticks. Step 1 sets channel 1 to 7 and step 2 sets channel 2 to
// 255.
struct Preview : ::testing::Test {
  Preview() {
    Project p;
    Fixture& f = p.fixtures[3];
    f.name = Text(u"头灯");
    f.channelCount = 2;
    f.unitCount = 1;
    f.unitAddress[1] = 4;
    Material& m = p.MaterialAt(3, 5);
    m.name = Text(u"走");
    m.channelUsed[1] = m.channelUsed[2] = 1;
    m.stepCount = 2;
    m.SetStepTime(1, 2);
    m.SetStepTime(2, 3);
    m.SetValue(1, 1, 1, 7);
    m.SetValue(2, 1, 2, 255);
    // The stamp only feeds WriteImage; the tests never look at it.
    const WriteResult r = WriteImage(p, ImageStamp{u"/x", {2022, 9, 7, 9, 5, 30}});
    EXPECT_TRUE(r.ok());
    dir.Write("p.V01", std::string(r.image.begin(), r.image.end()));
  }
  std::pair<int, std::string> Run(std::vector<std::string> args, std::string* err = nullptr) {
    args.insert(args.begin(), {"--data-dir", dir.path().string(), "preview", (dir / "p.V01").string()});
    std::ostringstream out, e;
    const int code = ctl::Run(args, out, e);
    if (err) *err = e.str();
    return {code, out.str()};
  }
  // One expected line: "t", the step as k/n, the tick within the step, then 533 bytes in hex. All
  // bytes are "00" except hex characters 6 to 9, which are bytes 3 and 4: the fixture's two
  // channels at address 4.
  static std::string Line(const std::string& step, const std::string& time, int ch4, int ch5) {
    std::string bytes(2 * 533, '0');
    bytes.replace(6, 2, HexByte(ch4));
    bytes.replace(8, 2, HexByte(ch5));
    return "t " + step + " " + time + " " + bytes + "\n";
  }
  test::TempFolder dir;
};

TEST_F(Preview, TicksAndSkipsFromTheScript) {
  std::string err;
  // Five letters give four lines, so n prints no frame. After it, playback is back in step 1 at
  // tick 1 of 2.
  const auto [code, out] = Run({"--material", "3:5", "--script", "ttntt"}, &err);
  ASSERT_EQ(code, 0) << err;
  EXPECT_EQ(
      out, Line("1/2", "2/2", 7, 0) + Line("2/2", "1/3", 0, 255) + Line("1/2", "1/2", 7, 0) + Line("1/2", "2/2", 7, 0));
}

TEST_F(Preview, WithoutAScriptPlaysOnePass) {
  const auto [code, out] = Run({"--material", "3:5"});
  ASSERT_EQ(code, 0);
  // With no script, one pass prints 2 + 3 = 5 frames, one per tick of the two steps.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
}

// Fixture 21, a material number left out, material 41, no --material at all, and an unknown script
// letter must each exit 2 and say something on stderr.
TEST_F(Preview, RefusesBadOperands) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--material", "21:1"},
                                               {"--material", "3"},
                                               {"--material", "3:41"},
                                               {},
                                               {"--material", "3:5", "--script", "tx"}}) {
    std::string err;
    EXPECT_EQ(Run(args, &err).first, 2) << err;
    EXPECT_FALSE(err.empty());
  }
}

}  // namespace
}  // namespace v860
