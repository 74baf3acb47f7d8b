// Projects that use every field the image carries, for tests, benchmarks and fuzz seeds.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "project/project.h"

namespace v860::test {

// Fixtures of different shapes, materials with fades and separators, programs with repeats,
// scenes and settings with every field set. Only what the image carries is set.
inline std::unique_ptr<Project> VariedProject() {
  // Every index used below starts at 1, so slot 0 of each array is left at its default, as it is
  // in every loop of this file.
  auto p = std::make_unique<Project>();
  p->identity.parameterPassword = "67AB";

  auto& f1 = p->fixtures[1];
  f1.name = u"帕灯";
  f1.channelCount = 8;
  f1.unitCount = 4;
  for (int ch = 1; ch <= 40; ++ch)
    f1.channelDescription[static_cast<std::size_t>(ch)] = u"通道" + Utf16(std::to_string(ch));
  // Units sit back to back, eight addresses apart: 1, 9, 17, 25.
  for (int u = 1; u <= 4; ++u) f1.unitAddress[static_cast<std::size_t>(u)] = 1 + (u - 1) * 8;

  auto& f2 = p->fixtures[2];
  f2.name = u"Moving head";
  f2.channelCount = 40;
  f2.unitCount = 10;
  // Ten units of 40 channels, from 100 in steps of 40; the last starts at 460.
  for (int u = 1; u <= 10; ++u) f2.unitAddress[static_cast<std::size_t>(u)] = 100 + (u - 1) * 40;

  auto& f20 = p->fixtures[20];
  f20.name = u"Strobe";
  f20.channelCount = 3;
  f20.unitCount = 20;
  // Addresses run 32003, 32006, …, 32060, near the top of the address range.
  for (int u = 1; u <= 20; ++u) f20.unitAddress[static_cast<std::size_t>(u)] = 32000 + u * 3;

  // A fixture without units: its materials are never written.
  p->fixtures[3].name = u"空";
  p->fixtures[3].channelCount = 5;

  {
    Material& m = p->MaterialAt(1, 1);
    m.name = u"渐变";
    for (int ch : {1, 2, 5, 8}) m.channelUsed[static_cast<std::size_t>(ch)] = 1;
    m.stepCount = 3;
    m.triggerMode = 2;
    m.callMode = 1;
    for (int s = 1; s <= 3; ++s) {
      m.SetStepTime(s, static_cast<std::uint8_t>(10 * s));
      m.SetStepSeparator(s, static_cast<std::uint8_t>(s == 2));
      for (int u = 1; u <= 4; ++u)
        for (int ch : {1, 2, 5, 8}) m.SetValue(s, u, ch, static_cast<std::uint8_t>((s * 37 + u * 11 + ch) % 256));
    }
    // Overrides the formula's value for one cell with the maximum byte.
    m.SetValue(1, 2, 5, 255);
    m.SetFade(3, 2, 5, 1);  // last step: fades towards step 1
    // A second fade, on the first step, last unit and last used channel.
    m.SetFade(1, 4, 8, 1);
  }
  {
    Material& m = p->MaterialAt(1, 40);
    m.name = u"last";
    // A channel mark other than 1 is set on purpose, to check that the mark's value is carried and
    // not only whether it is set.
    m.channelUsed[3] = 2;
    m.stepCount = 1;
    m.SetStepTime(1, 250);
    // One step with four values: unit u holds u on channel 3.
    for (int u = 1; u <= 4; ++u) m.SetValue(1, u, 3, static_cast<std::uint8_t>(u));
  }
  {
    Material& m = p->MaterialAt(2, 7);
    m.name = u"满";
    for (int ch = 1; ch <= 40; ++ch) m.channelUsed[static_cast<std::size_t>(ch)] = 1;  // 400 addresses
    m.stepCount = 5;
    for (int s = 1; s <= 5; ++s) {
      m.SetStepTime(s, 5);
      for (int u = 1; u <= 10; ++u)
        for (int ch = 1; ch <= 40; ++ch) m.SetValue(s, u, ch, static_cast<std::uint8_t>(s + u + ch));
    }
  }
  {
    Material& m = p->MaterialAt(20, 40);
    m.channelUsed[1] = 1;
    m.channelUsed[3] = 1;
    // 350 steps, the same count LargeProject caps a material at.
    m.stepCount = 350;
    // Only every seventh step, 1, 8, …, 344, gets a value: 50 sparse steps among otherwise zero
    // ones.
    for (int s = 1; s <= 350; s += 7) m.SetValue(s, 20, 3, 200);
    // A separator value above 1 on the last step.
    m.SetStepSeparator(350, 3);
  }
  // Names and channel marks travel even for an empty material.
  p->MaterialAt(2, 1).name = u"未用";
  p->MaterialAt(2, 1).channelUsed[40] = 1;

  {
    Program& g = p->programs[1];
    g.stepCount = 3;
    g.bassStep = 1;
    g.globalMaterialSlot[1][1] = 1;
    // Fills the far corner of the global material slots.
    g.globalMaterialSlot[20][5] = 40;
    for (int s = 1; s <= 3; ++s) {
      g.SetRunTime(s, static_cast<std::uint8_t>(s * 3));
      g.SetStepMaterialSlot(s, 2, s, 7);
    }
    g.SetBackCount(3, 2);
    g.SetRepeatCount(3, 4);
  }
  {
    Program& g = p->programs[100];
    g.stepCount = 255;
    // Run time equals the step number, 1 to 255, and fits a byte without wrapping.
    for (int s = 1; s <= 255; ++s) g.SetRunTime(s, static_cast<std::uint8_t>(s));
    g.SetRepeatCount(255, 9);
    // The last step points at the last material (40) of fixture 20's fifth slot, which ties the
    // program to a material set above.
    g.SetStepMaterialSlot(255, 20, 5, 40);
  }
  p->programs[200].stepCount = 1;
  // A one-step program whose back count is set while its run time stays zero.
  p->programs[200].SetBackCount(1, 1);

  for (int s = 1; s <= kScenes; ++s) {
    Scene& sc = p->scenes[static_cast<std::size_t>(s)];
    // Each scene gets distinct values derived from s, so a scene written to the wrong index is
    // detected. For example, scene 1 gets noBass[10] = 50 and scene 50 gets 1.
    sc.noBassPrograms[1] = s;
    sc.noBassPrograms[10] = 50 - s + 1;
    sc.bassPrograms[2] = 50 + s;
    sc.micShakeProgram = 101 + s % 5;
    sc.cheeringProgram = 106 + s % 5;
    sc.booingProgram = 111 + s % 5;
    sc.fastBeatPrograms[4] = 116 + s % 20;
    sc.smokeProgram = 136 + s % 2;
    sc.djAudioProgram = 138;
    sc.vodAudioProgram = 141;
    sc.boxAudioProgram = 142;
    sc.lineAudioProgram = 145;
    sc.pipVideoProgram = 146;
    sc.boxVideoProgram = 149;
    sc.vodVideoProgram = 150 + s % 2;
    sc.holdBassProgram = s % 2;
    sc.programStepMode = s % 3;
    sc.dmxControl = 1 - s % 2;
    // (s*k)%256 keeps every relay level within a byte.
    for (int k = 1; k <= kRelayLevels; ++k) sc.relayLevels[static_cast<std::size_t>(k)] = (s * k) % 256;
    sc.micEffect = s % 7;
    sc.audioSource = s % 5;
    sc.videoSource = s % 4;
    sc.voiceControlDuration = s + 5;
    // A reverse mapping: scene 1 goes to 50 and scene 50 to 1.
    p->wallPanelToVodScene[static_cast<std::size_t>(s)] = 51 - s;
  }

  GlobalSettings& g = p->settings;
  g.micShakeTime = 250;
  g.micShakeMode = 1;
  g.powerOnScene = 49;
  g.voiceDuration = 255;
  g.climaxDuration = 7;
  // Codes are stored as hexadecimal text with a trailing space; only two of the slots are set.
  g.infraredCode[1] = "1A 2B 3C 4D ";
  g.infraredCode[14] = "FF 00 FF 01 ";
  g.exhaustFan1PowerOn = 1;
  g.exhaustFan1Channel = 12;
  g.exhaustFan2PowerOn = 1;
  g.exhaustFan2Channel = 3;
  g.clearManualRelays = 1;
  g.sceneIndependentTime = 1;
  g.fastBeatEnabled = 1;
  g.fastBeatEnterLevel = 30;
  g.fastBeatExitLevel = 200;
  g.airConSelection = 4;
  g.airCon860T = 1;
  g.valve860T = 2;
  g.exhaust860T = 1;
  g.smokeMachine = 9;
  // Only items from 140 up are set, each to its own index narrowed to a byte.
  for (int i = 140; i <= kItems; ++i) p->items[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  // Includes 0x7FFFFFFF, the largest signed 32-bit value, and a zero.
  p->reservedOffsets = {1, 2, 0x7FFFFFFF, 0, 5, 6};
  return p;
}

// Full fixtures (20 units x 20 used channels) with as many materials as keep the image just
// under `limit` bytes; every step holds values and every other step fades.
inline std::unique_ptr<Project> LargeProject(std::size_t limit) {
  // Starts from the varied project, so the fixtures it set keep their contents unless the loop
  // below reaches their index.
  auto p = VariedProject();
  // A material of S steps takes S x 400 values, as many fade targets, and its header.
  const std::size_t perStep = 2 + 2 * 400;
  // fixed is 807 bytes per material, whatever its step count.
  const std::size_t fixed = 2 + 1 + 1 + 2 + 400 * 2 + 1;
  // A limit of 64000 or less leaves no budget, so nothing is added.
  std::size_t budget = limit > 64000 ? limit - 64000 : 0;  // the rest of the image
  // Stops as soon as the budget cannot hold a material of at least one step, i.e. 1609 bytes.
  for (int f = 4; f <= kFixtures && budget > fixed + perStep; ++f) {
    Fixture& fx = p->fixtures[static_cast<std::size_t>(f)];
    fx.name = u"Fixture " + Utf16(std::to_string(f));
    fx.channelCount = 20;
    fx.unitCount = 20;
    for (int u = 1; u <= 20; ++u) fx.unitAddress[static_cast<std::size_t>(u)] = (u - 1) * 20 + 1;
    for (int mi = 1; mi <= kMaterialsPerFixture && budget > fixed + perStep; ++mi) {
      // For example, a budget of 100000 gives (100000−807)/802 = 123 steps. That uses 807+123×802
      // = 99453 bytes and leaves 547, which ends both loops.
      const int steps = static_cast<int>(std::min<std::size_t>(350, (budget - fixed) / perStep));
      budget -= fixed + static_cast<std::size_t>(steps) * perStep;
      Material& m = p->MaterialAt(f, mi);
      m.name = u"M" + Utf16(std::to_string(mi));
      for (int ch = 1; ch <= 20; ++ch) m.channelUsed[static_cast<std::size_t>(ch)] = 1;
      m.stepCount = steps;
      for (int s = 1; s <= steps; ++s) {
        MaterialStep& st = m.StepAt(s);
        // Step times cycle through 1 to 250 and are never 0.
        st.stepTime = static_cast<std::uint8_t>(s % 250 + 1);
        for (int u = 1; u <= 20; ++u)
          for (int ch = 1; ch <= 20; ++ch) {
            // Cells are indexed with a stride of kChannels per unit, not with the 20 channels in
            // use.
            const std::size_t cell = static_cast<std::size_t>((u - 1) * kChannels + ch - 1);
            st.SetValueAt(cell, static_cast<std::uint8_t>(s * 7 + u * 13 + ch * 3 + mi));
            // Odd steps fade and even steps do not.
            st.SetFadeAt(cell, static_cast<std::uint8_t>(s % 2));
          }
      }
    }
  }
  return p;
}

}  // namespace v860::test
