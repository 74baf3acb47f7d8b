#include "project/image_writer.h"

#include <algorithm>

namespace v860 {

namespace {

std::string Slot(const char* table, int i) { return std::string(table) + "[" + std::to_string(i) + "]"; }
std::string Slot(const char* table, int i, const char* field) { return Slot(table, i) + "." + field; }
std::string Slot(const char* table, int i, const char* field, int k) {
  return Slot(table, i, field) + "[" + std::to_string(k) + "]";
}
std::string MaterialSlot(int f, int m, const char* field) {
  return "materials[" + std::to_string(f) + "][" + std::to_string(m) + "]." + field;
}

// Appends at the write position. The first failure sticks: later writes do nothing, so the
// buffer never grows past the capacity and the first fault is the one reported.
class Writer {
 public:
  Writer() { out_.Reserve(kImageCapacity); }

  bool failed() const { return error_ != WriteError::kNone; }
  std::size_t position() const { return out_.writePosition; }

  void Fail(WriteError error, std::string field) {
    if (failed()) return;
    error_ = error;
    field_ = std::move(field);
  }

  void Raw(std::uint8_t v) {
    if (!out_.AppendByte(v)) Fail(WriteError::kTooLarge, "image");
  }
  template <std::size_t N>
  void Raw(const std::uint8_t (&bytes)[N]) {
    for (std::uint8_t b : bytes) Raw(b);
  }
  // A byte field: values are never truncated.
  template <typename Name>
  void Byte(long long v, Name&& name) {
    if (v < 0 || v > 255) return Fail(WriteError::kValueRange, name());
    Raw(static_cast<std::uint8_t>(v));
  }
  template <typename Name>
  void Word(long long v, Name&& name) {
    if (v < 0 || v > 32767) return Fail(WriteError::kWordRange, name());
    Raw(static_cast<std::uint8_t>(v >> 8));
    Raw(static_cast<std::uint8_t>(v & 0xFF));
  }
  void Long(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) Raw(static_cast<std::uint8_t>(v >> shift));
  }
  template <typename Name>
  void Length(std::size_t n, Name&& name) {
    if (n > 255) return Fail(WriteError::kTextLength, name());
    Raw(static_cast<std::uint8_t>(n));
  }
  void Units(const Text& text) {
    if (!out_.AppendTextBytes(text)) Fail(WriteError::kTooLarge, "image");
  }
  template <typename Name>
  void TextField(const Text& text, Name&& name) {
    Length(text.size(), name);
    Units(text);
  }
  template <typename Name>
  void AsciiField(const std::string& text, Name&& name) {
    Length(text.size(), name);
    for (char c : text) Raw(static_cast<std::uint8_t>(c));
  }
  void AsciiChars(std::string_view text) {
    for (char c : text) Raw(static_cast<std::uint8_t>(c));
  }
  // FF FF FF FF, the tag text, FF FF FF FF; returns the offset of the data after it.
  std::uint32_t Tag(std::string_view text) {
    for (int k = 0; k < 4; ++k) Raw(0xFF);
    AsciiChars(text);
    for (int k = 0; k < 4; ++k) Raw(0xFF);
    return static_cast<std::uint32_t>(out_.writePosition);
  }
  void Set32At(std::size_t position, std::uint32_t v) { out_.Write32At(position, v); }

  WriteResult Finish() {
    WriteResult r;
    r.error = error_;
    r.field = std::move(field_);
    if (!failed()) r.image = out_.TakeImage();
    return r;
  }

 private:
  ImageBuffer out_;
  WriteError error_ = WriteError::kNone;
  std::string field_;
};

std::string TwoDigits(int v) {
  v = ((v % 100) + 100) % 100;
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

void WriteIdentity(Writer& w, const Project& p, const ImageStamp& stamp) {
  const ProjectIdentity& id = p.identity;
  w.Raw(kPasswordMarker);
  w.AsciiField(id.parameterPassword, [] { return std::string("identity.parameterPassword"); });
  w.Raw(0x2D);
  w.AsciiField(id.versionText, [] { return std::string("identity.versionText"); });
  w.Raw({0x17, 0x03, 0x28, 0x2D});
  // Always eight characters; nothing reads them back.
  std::string ident = id.identificationText.substr(0, 8);
  ident.resize(8, ' ');
  w.AsciiChars(ident);
  w.Raw({0x17, 0x03, 0x30, 0x12, 0x16, 0x2D});
  Text path = stamp.folderPath.substr(0, 100);
  path += u" 文件名=";
  path += id.fileNameText.substr(0, 30);
  w.TextField(path, [] { return std::string("identity.fileNameText"); });
  w.Raw({0x17, 0x03, 0x30, 0x17, 0x12, 0x2D});
  // 20YY年MM月DD日HH点00分 in GB2312; the minutes are always 00.
  w.AsciiChars("20");
  w.AsciiChars(TwoDigits(stamp.now.year));
  w.Raw({0xC4, 0xEA});
  w.AsciiChars(TwoDigits(stamp.now.month));
  w.Raw({0xD4, 0xC2});
  w.AsciiChars(TwoDigits(stamp.now.day));
  w.Raw({0xC8, 0xD5});
  w.AsciiChars(TwoDigits(stamp.now.hour));
  w.Raw({0xB5, 0xE3});
  w.AsciiChars("00");
  w.Raw({0xB7, 0xD6});
}

void WriteFixtures(Writer& w, Project& p) {
  for (int f = 1; f <= kFixtures && !w.failed(); ++f) {
    const Fixture& fx = p.fixtures[static_cast<std::size_t>(f)];
    if (fx.channelCount < 0 || fx.channelCount > kChannels)
      return w.Fail(WriteError::kValueRange, Slot("fixtures", f, "channelCount"));
    if (fx.unitCount < 0 || fx.unitCount > kUnits)
      return w.Fail(WriteError::kValueRange, Slot("fixtures", f, "unitCount"));
    const auto& mats = p.materials[static_cast<std::size_t>(f)];
    w.Length(fx.name.size(), [&] { return Slot("fixtures", f, "name"); });
    for (int ch = 1; ch <= kChannels; ++ch)
      w.Length(fx.channelDescription[static_cast<std::size_t>(ch)].size(),
               [&] { return Slot("fixtures", f, "channelDescription", ch); });
    for (int m = 1; m <= kMaterialsPerFixture; ++m)
      w.Length(mats[static_cast<std::size_t>(m)].name.size(), [&] { return MaterialSlot(f, m, "name"); });
    w.Units(fx.name);
    for (int ch = 1; ch <= kChannels; ++ch) w.Units(fx.channelDescription[static_cast<std::size_t>(ch)]);
    for (int m = 1; m <= kMaterialsPerFixture; ++m) w.Units(mats[static_cast<std::size_t>(m)].name);
    w.Raw(static_cast<std::uint8_t>(fx.channelCount));
    w.Raw(static_cast<std::uint8_t>(fx.unitCount));
    for (int u = 1; u <= kUnits; ++u)
      w.Word(fx.unitAddress[static_cast<std::size_t>(u)], [&] { return Slot("fixtures", f, "unitAddress", u); });
    for (int m = 1; m <= kMaterialsPerFixture && !w.failed(); ++m) {
      if (!p.RebuildAddressList(f, m)) return w.Fail(WriteError::kAddressCount, MaterialSlot(f, m, "addressCount"));
      const Material& mat = mats[static_cast<std::size_t>(m)];
      for (int ch = 1; ch <= fx.channelCount; ++ch)
        w.Byte(mat.channelUsed[static_cast<std::size_t>(ch)],
               [&] { return MaterialSlot(f, m, "channelUsed") + "[" + std::to_string(ch) + "]"; });
    }
  }
}

// One present material body.
void WriteMaterial(Writer& w, const Fixture& fx, const Material& mat, int f, int m) {
  const int steps = mat.stepCount;
  if (steps > kMaterialSteps) return w.Fail(WriteError::kValueRange, MaterialSlot(f, m, "stepCount"));
  w.Word(steps, [] { return std::string(); });
  w.Byte(mat.triggerMode, [&] { return MaterialSlot(f, m, "triggerMode"); });
  w.Byte(mat.callMode, [&] { return MaterialSlot(f, m, "callMode"); });
  for (int s = 1; s <= steps; ++s) w.Raw(mat.StepTime(s));
  for (int s = 1; s <= steps; ++s) w.Raw(mat.StepSeparator(s));
  w.Word(mat.addressCount, [&] { return MaterialSlot(f, m, "addressCount"); });
  for (std::size_t k = 0; k < mat.addressList.size(); ++k)
    w.Word(mat.addressList[k], [&] { return MaterialSlot(f, m, "addressList") + "[" + std::to_string(k + 1) + "]"; });

  // Cells written per step: units outer, used channels inner.
  std::vector<std::size_t> cells;
  for (int u = 1; u <= fx.unitCount; ++u)
    for (int ch = 1; ch <= fx.channelCount; ++ch)
      if (mat.channelUsed[static_cast<std::size_t>(ch)] > 0)
        cells.push_back(static_cast<std::size_t>(u - 1) * kChannels + static_cast<std::size_t>(ch - 1));

  bool anyFade = false;
  for (int s = 1; s <= steps && !w.failed(); ++s) {
    const MaterialStep* st = mat.FindStep(s);
    for (std::size_t c : cells) {
      w.Raw(st ? st->ValueAt(c) : 0);
      if (st && st->FadeAt(c) != 0) anyFade = true;
    }
  }
  w.Raw(anyFade ? 1 : 0);
  if (!anyFade) return;
  for (int s = 1; s <= steps && !w.failed(); ++s) {
    const MaterialStep* st = mat.FindStep(s);
    const MaterialStep* next = mat.FindStep(s == steps ? 1 : s + 1);
    for (std::size_t c : cells) {
      if (st && st->FadeAt(c) != 0) {
        const std::uint8_t target = next ? next->ValueAt(c) : 0;
        w.Raw(target == 255 ? 254 : target);
      } else {
        w.Raw(255);
      }
    }
  }
}

void WriteProgram(Writer& w, const Program& prog, int p) {
  w.Byte(prog.stepCount, [&] { return Slot("programs", p, "stepCount"); });
  w.Byte(prog.bassStep, [&] { return Slot("programs", p, "bassStep"); });
  for (int f = 1; f <= kFixtures; ++f)
    for (int k = 1; k <= kProgramSlots; ++k)
      w.Raw(prog.globalMaterialSlot[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)]);
  for (int s = 1; s <= prog.stepCount && !w.failed(); ++s) {
    const ProgramStep* st = prog.FindStep(s);
    w.Raw(st ? st->runTime : 0);
    for (int f = 1; f <= kFixtures; ++f)
      for (int k = 1; k <= kProgramSlots; ++k)
        w.Raw(st ? st->materialSlot[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)] : 0);
  }
}

void WriteSceneChoices(Writer& w, const Project& p) {
  auto scene = [&](int s) -> const Scene& { return p.scenes[static_cast<std::size_t>(s)]; };
  for (int s = 1; s <= kScenes; ++s) {
    const Scene& sc = scene(s);
    for (int k = 1; k <= 10; ++k)
      w.Byte(sc.noBassPrograms[static_cast<std::size_t>(k)], [&] { return Slot("scenes", s, "noBassPrograms", k); });
    for (int k = 1; k <= 10; ++k)
      w.Byte(sc.bassPrograms[static_cast<std::size_t>(k)], [&] { return Slot("scenes", s, "bassPrograms", k); });
    w.Byte(sc.micShakeProgram, [&] { return Slot("scenes", s, "micShakeProgram"); });
    w.Byte(sc.cheeringProgram, [&] { return Slot("scenes", s, "cheeringProgram"); });
    w.Byte(sc.booingProgram, [&] { return Slot("scenes", s, "booingProgram"); });
  }
  w.Raw(kFastBeatMarker);
  for (int s = 1; s <= kScenes; ++s)
    for (int k = 1; k <= 4; ++k)
      w.Byte(scene(s).fastBeatPrograms[static_cast<std::size_t>(k)],
             [&] { return Slot("scenes", s, "fastBeatPrograms", k); });
  for (const SceneBlock& block : kSceneBlocks) {
    w.Raw(block.marker);
    for (int s = 1; s <= kScenes; ++s) {
      const Scene& sc = scene(s);
      w.Byte(sc.holdBassProgram, [&] { return Slot("scenes", s, "holdBassProgram"); });
      w.Byte(sc.programStepMode, [&] { return Slot("scenes", s, "programStepMode"); });
      w.Byte(sc.*block.program, [&] { return Slot("scenes", s, "program"); });
      w.Raw(0);
      w.Raw(0);
    }
  }
}

void WriteSceneOutputs(Writer& w, const Project& p) {
  w.Raw(kSceneOutputMarker);
  for (int s = 1; s <= kScenes; ++s)
    w.Byte(p.scenes[static_cast<std::size_t>(s)].dmxControl, [&] { return Slot("scenes", s, "dmxControl"); });
  for (int s = 1; s <= kScenes; ++s)
    for (int k = 1; k <= kRelayLevels; ++k)
      w.Byte(p.scenes[static_cast<std::size_t>(s)].relayLevels[static_cast<std::size_t>(k)],
             [&] { return Slot("scenes", s, "relayLevels", k); });
  for (int s = 1; s <= kScenes; ++s)
    w.Byte(p.scenes[static_cast<std::size_t>(s)].micEffect, [&] { return Slot("scenes", s, "micEffect"); });
  for (int s = 1; s <= kScenes; ++s)
    w.Byte(p.scenes[static_cast<std::size_t>(s)].audioSource, [&] { return Slot("scenes", s, "audioSource"); });
  for (int s = 1; s <= kScenes; ++s)
    w.Byte(p.scenes[static_cast<std::size_t>(s)].videoSource, [&] { return Slot("scenes", s, "videoSource"); });
}

void WriteRepeats(Writer& w, const Project& p) {
  long long offset = 400;  // the offset table itself
  int previousSteps = -1;
  for (int i = 1; i <= kPrograms; ++i) {
    const int steps = p.programs[static_cast<std::size_t>(i)].stepCount;
    if (steps <= 0) {
      w.Raw(0);
      w.Raw(0);
      continue;
    }
    if (previousSteps >= 0) offset += 4LL * previousSteps;
    previousSteps = steps;
    w.Word(offset, [&] { return Slot("programs", i, "stepCount") + " (step repeat offset)"; });
  }
  for (int i = 1; i <= kPrograms && !w.failed(); ++i) {
    const Program& prog = p.programs[static_cast<std::size_t>(i)];
    for (int s = 1; s <= prog.stepCount; ++s) {
      w.Raw(prog.BackCount(s));
      w.Raw(prog.RepeatCount(s));
      w.Raw(0);
      w.Raw(0);
    }
  }
}

}  // namespace

WriteResult WriteImage(Project& p, const ImageStamp& stamp) {
  Writer w;
  for (std::size_t i = 0; i < kHeaderSize; ++i) w.Raw(i >= 84 ? 0x88 : 0);

  if (!p.SettingsToItems()) w.Fail(WriteError::kValueRange, "settings");
  const std::uint32_t quanJu = w.Tag("QuanJu");
  for (int i = 1; i <= kItems; ++i) w.Raw(p.items[static_cast<std::size_t>(i)]);

  const std::uint32_t parmBlk = w.Tag("parmblk");
  WriteIdentity(w, p, stamp);

  const std::uint32_t dengJu = w.Tag("ScDengJu");
  WriteFixtures(w, p);

  const std::uint32_t scData = w.Tag("ScData");
  std::vector<std::uint32_t> materialIndex;
  materialIndex.reserve(kFixtures * kMaterialsPerFixture);
  for (int f = 1; f <= kFixtures; ++f) {
    const Fixture& fx = p.fixtures[static_cast<std::size_t>(f)];
    for (int m = 1; m <= kMaterialsPerFixture && !w.failed(); ++m) {
      const Material& mat = p.MaterialAt(f, m);
      const bool present = mat.stepCount > 0 && fx.channelCount != 0 && fx.unitCount != 0 && mat.addressCount > 0;
      if (!present) {
        materialIndex.push_back(kAbsentMarker);
        continue;
      }
      materialIndex.push_back(static_cast<std::uint32_t>(w.position()));
      WriteMaterial(w, fx, mat, f, m);
    }
  }

  const std::uint32_t suoYin = w.Tag("ScSuoYin");
  for (std::uint32_t entry : materialIndex) w.Long(entry);

  const std::uint32_t programData = w.Tag("DangechengxuDATA");
  std::vector<std::uint32_t> programIndex;
  programIndex.reserve(kPrograms);
  for (int i = 1; i <= kPrograms && !w.failed(); ++i) {
    const Program& prog = p.programs[static_cast<std::size_t>(i)];
    if (prog.stepCount <= 0) {
      programIndex.push_back(kAbsentMarker);
      continue;
    }
    programIndex.push_back(static_cast<std::uint32_t>(w.position()));
    WriteProgram(w, prog, i);
  }
  const std::uint32_t programIndexOffset = w.Tag("DangechengxuDATA");
  for (std::uint32_t entry : programIndex) w.Long(entry);

  const std::uint32_t changJingCx = w.Tag("ChangJingCX01");
  WriteSceneChoices(w, p);
  const std::uint32_t changJingJdq = w.Tag("ChangJingjdq01");
  WriteSceneOutputs(w, p);
  const std::uint32_t cxRep = w.Tag("cxrep01");
  WriteRepeats(w, p);
  const std::uint32_t duiYing = w.Tag("cj_duiying01");
  w.Raw(kSceneMappingMarker);
  for (int s = 1; s <= kScenes; ++s)
    w.Byte(p.wallPanelToVodScene[static_cast<std::size_t>(s)], [&] { return Slot("wallPanelToVodScene", s); });

  if (w.failed()) return w.Finish();
  w.Set32At(0, kImageMagic);
  w.Set32At(header::kLength, static_cast<std::uint32_t>(w.position()));
  w.Set32At(header::kQuanJu, quanJu);
  w.Set32At(header::kChangJingjdq, changJingJdq);
  w.Set32At(header::kDuiYing, duiYing);
  w.Set32At(header::kCxRep, cxRep);
  w.Set32At(header::kScSuoYin, suoYin);
  w.Set32At(header::kScData, scData);
  w.Set32At(header::kScDengJu, dengJu);
  w.Set32At(header::kProgramData, programData);
  w.Set32At(header::kProgramIndex, programIndexOffset);
  w.Set32At(header::kChangJingCX, changJingCx);
  w.Set32At(header::kParmBlk, parmBlk);
  for (std::size_t k = 0; k < 6; ++k) w.Set32At(header::kReserved[k], p.reservedOffsets[k]);
  return w.Finish();
}

std::string DescribeWriteError(const WriteResult& r) {
  switch (r.error) {
    case WriteError::kNone:
      return {};
    case WriteError::kValueRange:
      return r.field + ": value out of range";
    case WriteError::kTextLength:
      return r.field + ": text longer than 255 characters";
    case WriteError::kAddressCount:
      return r.field + ": more than 400 addresses";
    case WriteError::kWordRange:
      return r.field + ": value outside 0..32767";
    case WriteError::kTooLarge:
      return "the image would exceed 2,097,001 bytes";
  }
  return {};
}

}  // namespace v860
