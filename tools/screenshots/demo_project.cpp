/*
 * Builds the demo project in memory and writes its fixture files. DemoRoom puts the table's
 * fixture types into fixture slots 1 to 5 in table order, with channel names and consecutive unit
 * addresses. Fill then writes each material from a small value function, the program lambda writes
 * programs whose steps pick a material for each fixture, and every scene calls those programs.
 * WriteDemoLibrary builds the same project and saves fixture f for each table row f, so the slot
 * numbers used in DemoRoom depend on the table order.
 */
#include "demo_project.h"

#include <string>

#include "fixtures/fixture_file.h"
#include "fixtures/fixture_library.h"

namespace v860::demo {

namespace {

// One table row: channels[0] names channel 1, because the project counts channels from 1, and
// firstAddress is the address of unit 1.
struct FixtureType {
  const char* name;
  int units;
  int firstAddress;
  std::vector<const char*> channels;
};

// Slot order is the order of the fixture buttons.
const FixtureType kFixtures[] = {
    {"LED帕灯", 8, 1, {"红", "绿", "蓝", "白", "总亮度", "频闪"}},
    {"摇头灯", 4, 49, {"水平", "水平微调", "垂直", "垂直微调", "速度", "调光", "频闪", "颜色", "图案", "棱镜"}},
    {"激光灯", 2, 89, {"模式", "图案", "X 位置", "Y 位置", "缩放", "颜色"}},
    {"频闪灯", 2, 101, {"亮度", "频率"}},
    {"LED灯带", 12, 121, {"红", "绿", "蓝"}},
};

// Marks each listed channel as used and gives every step the same step time. It then stores
// value(step, unit, channel) for every step, unit and listed channel, all counted from 1; channels
// that are not listed get no values.
void Fill(Material& m, const char* name, int units, const std::vector<int>& channels, int steps, int time,
          int (*value)(int step, int unit, int channel)) {
  m.name = Utf16(name);
  for (int ch : channels) m.channelUsed[static_cast<std::size_t>(ch)] = 1;
  m.stepCount = steps;
  for (int s = 1; s <= steps; ++s) {
    m.SetStepTime(s, static_cast<std::uint8_t>(time));
    for (int u = 1; u <= units; ++u)
      for (int ch : channels) m.SetValue(s, u, ch, static_cast<std::uint8_t>(value(s, u, ch)));
  }
}

}  // namespace

std::unique_ptr<Project> DemoRoom() {
  auto p = std::make_unique<Project>();
  int slot = 1;
  for (const FixtureType& type : kFixtures) {
    Fixture& f = p->fixtures[static_cast<std::size_t>(slot)];
    f.name = Utf16(type.name);
    f.channelCount = static_cast<int>(type.channels.size());
    f.unitCount = type.units;
    for (int ch = 1; ch <= f.channelCount; ++ch)
      f.channelDescription[static_cast<std::size_t>(ch)] = Utf16(type.channels[static_cast<std::size_t>(ch - 1)]);
    for (int u = 1; u <= type.units; ++u)
      f.unitAddress[static_cast<std::size_t>(u)] = type.firstAddress + (u - 1) * f.channelCount;
    ++slot;
  }

  // LED par: a colour chase, a slow rainbow with fades, a warm white wash.
  Fill(p->MaterialAt(1, 1), "红绿蓝追逐", 8, {1, 2, 3, 5}, 6, 5, [](int s, int u, int ch) {
    // Channel 5 (total brightness) stays full, and each unit lights one colour channel, the one
    // where (s + u) % 3 == ch - 1. So step 1 gives unit 1 blue and unit 2 red, and the colour
    // moves one unit on with each step.
    if (ch == 5) return 255;
    return ((s + u) % 3 == ch - 1) ? 255 : 0;
  });
  Fill(p->MaterialAt(1, 2), "七彩渐变", 8, {1, 2, 3, 5}, 7, 20, [](int s, int u, int ch) {
    static const int kRainbow[7][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {0, 255, 0},
                                       {0, 255, 255}, {0, 0, 255},   {160, 0, 255}};
    // Index (s + u - 2) % 7 gives unit 1 red on step 1, and each further step or unit moves one
    // colour along the rainbow.
    return ch == 5 ? 255 : kRainbow[(s + u - 2) % 7][ch - 1];
  });
  // Only the red, green and blue channels fade; the brightness channel jumps.
  for (int s = 1; s <= 7; ++s)
    for (int u = 1; u <= 8; ++u)
      for (int ch = 1; ch <= 3; ++ch) p->MaterialAt(1, 2).SetFade(s, u, ch, 1);
  Fill(p->MaterialAt(1, 3), "暖白常亮", 8, {1, 2, 4, 5}, 1, 50,
       [](int, int, int ch) { return ch == 1 ? 255 : ch == 2 ? 140 : ch == 4 ? 200 : 255; });
  Fill(p->MaterialAt(1, 4), "生日快乐", 8, {1, 2, 3, 5, 6}, 4, 8, [](int s, int u, int ch) {
    // Channel 6 (strobe) is 0 on odd steps and 180 on even ones. Red is always full, and green is
    // full only on odd units. Otherwise the value is 40 * s, so blue and the even units' green
    // brighten from 40 to 160 over the four steps.
    if (ch == 6) return s % 2 ? 0 : 180;
    if (ch == 5) return 255;
    return (ch == 1 || (ch == 2 && u % 2)) ? 255 : 40 * s;
  });
  p->MaterialAt(1, 2).SetStepSeparator(7, 1);

  // Moving heads: a circle, a fan and a sweep over the audience.
  Fill(p->MaterialAt(2, 1), "画圆", 4, {1, 3, 5, 6, 8}, 8, 3, [](int s, int u, int ch) {
    // Pan (channel 1) and tilt (channel 3) read the same eight-sample table two samples apart, and
    // u * 2 shifts each head by two more. Step 1 on unit 1 gives pan kSin[2] = 255 and tilt
    // kSin[4] = 128.
    static const int kSin[8] = {128, 218, 255, 218, 128, 38, 0, 38};
    switch (ch) {
      case 1: return kSin[(s + u * 2 - 1) % 8];
      case 3: return kSin[(s + u * 2 + 1) % 8];
      case 5: return 40;
      case 6: return 255;
      // Reached only by channel 8, which gives each unit its own value of 16 * u.
      default: return 16 * u;
    }
  });
  Fill(p->MaterialAt(2, 2), "扇形展开", 4, {1, 3, 6, 8, 9}, 4, 10,
       [](int s, int u, int ch) { return ch == 1 ? 64 + (u - 1) * s * 10 : ch == 3 ? 90 : ch == 6 ? 255 : 32 * s; });
  Fill(p->MaterialAt(2, 3), "观众扫射", 4, {1, 3, 6, 7}, 2, 15,
       [](int s, int u, int ch) { return ch == 1 ? (s == 1 ? 40 : 210) : ch == 3 ? 150 + 5 * u : ch == 6 ? 255 : 0; });

  Fill(p->MaterialAt(3, 1), "满天星", 2, {1, 2, 5, 6}, 4, 10,
       [](int s, int u, int ch) { return ch == 1 ? 200 : ch == 2 ? 30 * s + u : ch == 5 ? 128 : 60 * s; });
  Fill(p->MaterialAt(4, 1), "高潮爆闪", 2, {1, 2}, 1, 20, [](int, int, int ch) { return ch == 1 ? 255 : 230; });
  Fill(p->MaterialAt(5, 1), "流水灯", 12, {1, 2, 3}, 12, 2,
       [](int s, int u, int ch) { return u == s ? (ch == 3 ? 255 : 80) : 0; });

  // Programs: slow songs, fast songs, birthday, cheering.
  struct Step {
    int time;
    std::vector<std::pair<int, int>> fixtureMaterials;
  };
  // Sets the program's step count from the list and each step's run time. For every (fixture,
  // material) pair it assigns that material to the step. Every pair used below names a material
  // filled above.
  const auto program = [&p](int number, const std::vector<Step>& steps) {
    Program& g = p->programs[static_cast<std::size_t>(number)];
    g.stepCount = static_cast<int>(steps.size());
    for (int s = 1; s <= g.stepCount; ++s) {
      const Step& step = steps[static_cast<std::size_t>(s - 1)];
      g.SetRunTime(s, static_cast<std::uint8_t>(step.time));
      for (const auto& [fixture, material] : step.fixtureMaterials)
        g.SetStepMaterialSlot(s, fixture, 1, static_cast<std::uint8_t>(material));
    }
  };
  program(1, {{80, {{1, 2}, {5, 1}}}, {60, {{1, 3}, {2, 1}}}, {60, {{1, 2}, {2, 3}}}});
  program(51, {{30, {{1, 1}, {2, 2}, {3, 1}}}, {30, {{1, 1}, {2, 1}, {5, 1}}}, {20, {{4, 1}, {2, 3}}}});
  program(101, {{50, {{1, 4}, {5, 1}}}, {50, {{1, 4}, {3, 1}}}});
  program(106, {{40, {{4, 1}, {2, 2}, {1, 1}}}});
  p->programs[51].bassStep = 1;
  p->programs[51].SetRepeatCount(3, 4);
  p->programs[51].SetBackCount(3, 2);

  // All scenes share the same four programs. Relay 1 is always on, relay 2 is on only in
  // odd-numbered scenes, and wall-panel scene s maps to VOD scene s.
  for (int s = 1; s <= kScenes; ++s) {
    Scene& sc = p->scenes[static_cast<std::size_t>(s)];
    sc.noBassPrograms[1] = 1;
    sc.bassPrograms[1] = 51;
    sc.micShakeProgram = 101;
    sc.cheeringProgram = 106;
    sc.relayLevels[1] = 255;
    sc.relayLevels[2] = s % 2 ? 255 : 0;
    sc.voiceControlDuration = 30;
    p->wallPanelToVodScene[static_cast<std::size_t>(s)] = s;
  }
  GlobalSettings& g = p->settings;
  g.powerOnScene = 1;
  g.micShakeTime = 30;
  g.voiceDuration = 50;
  g.climaxDuration = 30;
  g.exhaustFan1PowerOn = 1;
  g.exhaustFan1Channel = 3;
  g.fastBeatEnabled = 1;
  g.fastBeatEnterLevel = 40;
  g.fastBeatExitLevel = 120;
  return p;
}

// Saves the demo fixtures as <name>.dj10 files under LibraryRoot(programFolder) / 演示灯具, ignoring
// the result of each save.
void WriteDemoLibrary(const std::filesystem::path& programFolder) {
  const auto project = DemoRoom();
  const std::filesystem::path folder = LibraryRoot(programFolder) / "演示灯具";
  std::filesystem::create_directories(folder);
  for (int f = 1; f <= static_cast<int>(std::size(kFixtures)); ++f)
    (void)SaveFixtureFile(folder / (std::string(kFixtures[f - 1].name) + ".dj10"), *project, f);
}

}  // namespace v860::demo
