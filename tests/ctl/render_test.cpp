// render draws what preview plays: its pixels against preview's printed frames.
#include <gtest/gtest.h>

#include <QImage>
#include <sstream>

#include "ctl_rig.h"
#include "preview/room_colours.h"

namespace v860 {
namespace {

using Result = test::CtlResult;
using Rig = test::CtlRig;

// Fixture 1 "帕灯": R G B on units at 1 and 4; fixture 2 has no channels; fixture 3 "摇头":
// pan only, at 10. Material 2 of fixture 1 steps red, green, blue, one tick each; program 5
// plays it globally, with the pan of fixture 3 rising step by step.
std::unique_ptr<Project> SmallRoom() {
  auto p = std::make_unique<Project>();
  p->identity.parameterPassword = "67AB";
  Fixture& par = p->fixtures[1];
  par.name = u"帕灯";
  par.channelCount = 3;
  par.unitCount = 2;
  par.unitAddress = {0, 1, 4};
  par.channelDescription = {u"", u"R", u"G", u"B"};
  p->fixtures[2].unitCount = 1;
  p->fixtures[2].unitAddress[1] = 30;
  Fixture& head = p->fixtures[3];
  head.name = u"摇头";
  head.channelCount = 1;
  head.unitCount = 1;
  head.unitAddress[1] = 10;
  head.channelDescription[1] = u"pan";
  Material& m = p->MaterialAt(1, 2);
  m.stepCount = 3;
  for (int c = 1; c <= 3; ++c) m.channelUsed[c] = 1;
  for (int s = 1; s <= 3; ++s) {
    m.SetStepTime(s, 1);
    m.SetValue(s, 1, s, 255);
    m.SetValue(s, 2, s, 100);
  }
  Material& pan = p->MaterialAt(3, 1);
  pan.stepCount = 3;
  pan.channelUsed[1] = 1;
  for (int s = 1; s <= 3; ++s) {
    pan.SetStepTime(s, 1);
    pan.SetValue(s, 1, 1, static_cast<std::uint8_t>(60 * s));
  }
  Program& prog = p->programs[5];
  prog.stepCount = 1;
  prog.SetRunTime(1, 30);
  prog.globalMaterialSlot[1][1] = 2;
  prog.globalMaterialSlot[3][1] = 1;
  return p;
}

// The frames of preview's lines ("t HEX" or "t STEP TIME HEX").
std::vector<RoomFrame> Frames(const std::string& out) {
  std::vector<RoomFrame> frames;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const std::string hex = line.substr(line.rfind(' ') + 1);
    RoomFrame f{};
    EXPECT_EQ(hex.size(), 2 * f.size());
    for (std::size_t i = 0; i < f.size() && 2 * i + 1 < hex.size(); ++i)
      f[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    frames.push_back(f);
  }
  return frames;
}

// Every cell of a grid-only picture against the lamps' colours in `frames`.
void ExpectGrid(const QImage& image, const Project& project, const std::vector<RoomFrame>& frames, int cell) {
  const RoomLayout layout = LayoutOf(project);
  ASSERT_EQ(image.width(), static_cast<int>(frames.size()) * cell);
  ASSERT_EQ(image.height(), static_cast<int>(layout.lamps.size()) * cell);
  std::vector<LampColour> colours;
  for (std::size_t x = 0; x < frames.size(); ++x) {
    LampColours(layout, frames[x], colours);
    for (std::size_t y = 0; y < colours.size(); ++y)
      for (const QPoint corner : {QPoint(0, 0), QPoint(cell - 1, cell - 1)}) {
        const QPoint at = QPoint(static_cast<int>(x) * cell, static_cast<int>(y) * cell) + corner;
        EXPECT_EQ(image.pixel(at), qRgb(colours[y].r, colours[y].g, colours[y].b)) << "column " << x << " lamp " << y;
      }
  }
}

TEST(Render, GridCellsAreTheLampsOfPreviewsFrames) {
  Rig rig;
  auto p = SmallRoom();
  rig.WriteProject("room.V01", *p);
  const std::vector<std::string> play = {rig.P("room.V01"), "--program", "5", "--script", "tttbt"};

  std::vector<std::string> preview = {"preview"}, render = {"render"};
  preview.insert(preview.end(), play.begin(), play.end());
  render.insert(render.end(), play.begin(), play.end());
  render.insert(render.end(), {"--out", rig.P("room.png"), "--cell", "3", "--grid-only"});
  const Result printed = rig.Run(preview);
  ASSERT_EQ(printed.code, 0) << printed.err;
  const Result drawn = rig.Run(render);
  ASSERT_EQ(drawn.code, 0) << drawn.err;
  EXPECT_TRUE(drawn.out.empty());

  const QImage image(QString::fromStdString(rig.P("room.png")), "PNG");
  ASSERT_FALSE(image.isNull());
  ExpectGrid(image, *p, Frames(printed.out), 3);
  // Rows: 帕灯 1, 帕灯 2, 摇头 1 (fixture 2 has no channels). By hand, the first two columns:
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(0, 3), qRgb(100, 0, 0));
  EXPECT_EQ(image.pixel(0, 6), qRgb(60, 60, 60));
  EXPECT_EQ(image.pixel(3, 0), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(3, 6), qRgb(120, 120, 120));

  // A material as the DMX512 demo plays it: n (跳下一步) sends nothing, its column shows
  // the frame still standing.
  const Result material = rig.Run({"preview", rig.P("room.V01"), "--material", "1:2", "--script", "tntt"});
  ASSERT_EQ(material.code, 0) << material.err;
  std::vector<RoomFrame> frames = Frames(material.out);
  ASSERT_EQ(frames.size(), 3u);
  frames.insert(frames.begin() + 1, frames[0]);
  ASSERT_EQ(rig.Run({"render", rig.P("room.V01"), "--material", "1:2", "--script", "tntt", "--out",
                     rig.P("m.png"), "--grid-only"})
                .code,
            0);
  ExpectGrid(QImage(QString::fromStdString(rig.P("m.png")), "PNG"), *p, frames, 8);
}

TEST(Render, BassBeatsComeBetweenTheLettersAndTheDefaultPictureIsLabelled) {
  Rig rig;
  auto p = SmallRoom();
  rig.WriteProject("room.V01", *p);
  // Eight letters, one per 110 ms tier, from 110 to 880 ms; a beat on the 500 ms tier.
  ASSERT_EQ(rig.Run({"render", rig.P("room.V01"), "--program", "5", "--script", "tttttttt", "--bass", "--out",
                     rig.P("bass.png"), "--grid-only", "--cell", "1"})
                .code,
            0);
  EXPECT_EQ(QImage(QString::fromStdString(rig.P("bass.png"))).size(), QSize(9, 3));

  const Result labelled =
      rig.Run({"render", rig.P("room.V01"), "--program", "5", "--script", "ttt", "--out", rig.P("full.png")});
  ASSERT_EQ(labelled.code, 0) << labelled.err;
  const QImage full(QString::fromStdString(rig.P("full.png")));
  ASSERT_FALSE(full.isNull());
  // Names on the left, the axis below: larger than the 24 x 24 grid, the grid inside it.
  EXPECT_GT(full.width(), 24 + 20);
  EXPECT_GT(full.height(), 24 + 10);
  int red = 0;
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x) red += full.pixel(x, y) == qRgb(255, 0, 0);
  EXPECT_EQ(red, 8 * 8);  // lamp 1 in column 1
}

TEST(Render, RefusalsWriteNothing) {
  Rig rig;
  auto p = SmallRoom();
  rig.WriteProject("room.V01", *p);
  Project dark;
  dark.identity.parameterPassword = "67AB";
  dark.fixtures[1].channelCount = 3;  // no units
  rig.WriteProject("dark.V01", dark);
  rig.dir.Write("kept.png", "old");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const std::string room = rig.P("room.V01"), out = rig.P("kept.png");
  const Case cases[] = {
      {{"render", room, "--program", "5"}, 2, "--out"},
      {{"render", room, "--program", "5", "--out", out, "--cell", "0"}, 2, "--cell"},
      {{"render", room, "--program", "5", "--out", out, "--cell", "65"}, 2, "--cell"},
      {{"render", room, "--out", out}, 2, "--program"},
      {{"render", room, "--program", "5", "--script", "tn", "--out", out}, 2, "--script"},
      {{"render", room, "--material", "1:2", "--bass", "--out", out}, 2, "--program"},
      {{"render", room, "--program", "5", "--step", "2", "--out", out}, 1, "1 steps"},
      {{"render", rig.P("missing.V01"), "--program", "5", "--out", out}, 1, "missing.V01"},
      {{"render", rig.P("dark.V01"), "--program", "5", "--out", out}, 1, "no lamps"},
      {{"render", room, "--program", "5", "--script", std::string(5000, 't'), "--cell", "8", "--out", out},
       1,
       "larger"},
      {{"render", room, "--program", "5", "--out", rig.P("no/such/folder.png")}, 1, "保存失败"},
  };
  for (const Case& c : cases) {
    const Result r = rig.Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(rig.dir.Read("kept.png"), "old");
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "no"));
}

}  // namespace
}  // namespace v860

namespace v860 {
namespace {

// 20 fixtures of 20 single-channel units: 400 lamps.
std::unique_ptr<Project> BigRoom() {
  auto p = std::make_unique<Project>();
  p->identity.parameterPassword = "67AB";
  for (int f = 1; f <= 20; ++f) {
    Fixture& fixture = p->fixtures[static_cast<std::size_t>(f)];
    fixture.name = u"灯具";
    fixture.channelCount = 1;
    fixture.unitCount = 20;
    for (int u = 1; u <= 20; ++u) fixture.unitAddress[static_cast<std::size_t>(u)] = (f - 1) * 20 + u;
  }
  p->programs[5].stepCount = 1;
  p->programs[5].SetRunTime(1, 30);
  return p;
}

// The whole picture is bounded, labels included, before anything is played or drawn; the
// refusal names the size that was asked.
TEST(Render, TheWholePictureIsBoundedBeforeItIsDrawn) {
  Rig rig;
  rig.WriteProject("small.V01", *SmallRoom());
  rig.WriteProject("big.V01", *BigRoom());
  struct Case {
    const char* name;
    std::string project;
    std::size_t letters;
    std::vector<std::string> options;
    int code;
    std::string asked;  // in the refusal
  };
  const Case cases[] = {
      // 4095 letters of 8 pixels: the grid alone fits, the labels push it past the limit.
      {"grid alone fits", "small.V01", 4095, {"--grid-only"}, 0, ""},
      {"labels past a side", "small.V01", 4095, {}, 1, "the picture asked for is 3"},
      {"every side fits, too many pixels", "big.V01", 511, {"--cell", "64", "--grid-only"}, 1,
       "32704 x 25600 pixels (837 million pixels, 6387 MB to draw)"},
      {"labelled, too many pixels", "big.V01", 511, {"--cell", "64"}, 1, " x 25"},
      {"a side in letters", "small.V01", 5000, {"--grid-only"}, 1, "40000 x 24 pixels"},
      // 3000 letters and the beats between them: 3000 + 660 columns of 9 pixels pass the side.
      {"beats counted", "small.V01", 3000, {"--bass", "--cell", "9", "--grid-only"}, 1, "32958 x 27 pixels"},
      {"big room, small picture", "big.V01", 20, {"--cell", "2", "--grid-only"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(rig.dir / "out.png");
    std::vector<std::string> args{"render", rig.P(c.project), "--program", "5", "--script",
                                  std::string(c.letters, 't'), "--out", rig.P("out.png")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = rig.Run(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(std::filesystem::exists(rig.dir / "out.png"), c.code == 0);
    if (c.code == 0) {
      QImage image(QString::fromStdString(rig.P("out.png")));
      EXPECT_LE(std::max(image.width(), image.height()), 32767);
      continue;
    }
    EXPECT_NE(r.err.find(c.asked), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("larger than 32767 pixels a side and 64 million pixels"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace v860
