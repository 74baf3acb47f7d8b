#include "project/image_reader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "project/image_writer.h"

namespace v860 {

namespace {

using Offset = std::optional<std::uint32_t>;

// A read cursor over the image as the zeroed image buffer holds it: positions inside the
// buffer but past the image read as 0; a read past the buffer fails, and the failure
// sticks so that a whole section can be checked once at its end.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> data, Offset start)
      : data_(data), ok_(start.has_value()), pos_(start.value_or(0)) {}

  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }

  std::uint8_t U8() {
    if (!ok_ || pos_ >= kImageCapacity) {
      ok_ = false;
      return 0;
    }
    const std::uint8_t v = pos_ < data_.size() ? data_[pos_] : 0;
    ++pos_;
    return v;
  }
  int S16() {
    const int hi = U8();
    const int lo = U8();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((hi << 8) | lo));
  }
  // nullopt for values from 0x80000000 up, which no offset can hold; the cursor moves on.
  Offset U32() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | U8();
    if (!ok_ || v >= 0x80000000u) return std::nullopt;
    return v;
  }
  Text Units(std::size_t count) {
    Text out;
    if (!ok_ || pos_ + count * 2 > kImageCapacity) {
      ok_ = false;
      return out;
    }
    out.resize(count);
    const std::span<const std::uint8_t> bytes = TakeInImage(count * 2);  // the rest reads 0
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      const int lo = i + 1 < bytes.size() ? bytes[i + 1] : 0;
      out[i / 2] = static_cast<char16_t>((bytes[i] << 8) | lo);
    }
    return out;
  }
  // Bytes into `out`; those past the image but inside the buffer are 0.
  void Read(std::span<std::uint8_t> out) {
    if (!ok_ || pos_ + out.size() > kImageCapacity) {
      ok_ = false;
      return;
    }
    const std::size_t inImage = pos_ < data_.size() ? std::min(out.size(), data_.size() - pos_) : 0;
    if (inImage > 0) std::memcpy(out.data(), data_.data() + pos_, inImage);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(inImage), out.end(), std::uint8_t{0});
    pos_ += out.size();
  }
  // `count` bytes: a view into the image, or a copy in `scratch` when they run past its end.
  std::span<const std::uint8_t> Take(std::size_t count, std::vector<std::uint8_t>& scratch) {
    if (ok_ && pos_ + count <= data_.size()) {
      const auto view = data_.subspan(pos_, count);
      pos_ += count;
      return view;
    }
    scratch.resize(count);
    Read(scratch);
    return scratch;
  }
  // `count` bytes without copying: the part inside the image, shorter than `count` when the
  // image ends first (the rest reads as 0).
  std::span<const std::uint8_t> TakeInImage(std::size_t count) {
    const std::size_t from = pos_;
    Skip(count);
    if (!ok_ || from >= data_.size()) return {};
    return data_.subspan(from, std::min(count, data_.size() - from));
  }
  void Skip(std::size_t count) {
    if (!ok_ || pos_ + count > kImageCapacity) {
      ok_ = false;
      return;
    }
    pos_ += count;
  }
  // Reads N bytes and compares them; the bytes are consumed either way.
  template <std::size_t N>
  bool Matches(const std::uint8_t (&marker)[N]) {
    bool same = true;
    for (std::uint8_t b : marker) same = (U8() == b) && same;
    return same && ok_;
  }

 private:
  std::span<const std::uint8_t> data_;
  bool ok_;
  std::size_t pos_;
};

// The length up to and including the last byte other than `fill` (0 when there is none).
// Eight bytes at a time: step blocks are mostly empty.
std::size_t UsedLength(std::span<const std::uint8_t> bytes, std::uint8_t fill) {
  const std::uint64_t same = 0x0101010101010101ull * fill;
  std::size_t n = bytes.size();
  for (std::uint64_t word = 0; n >= 8; n -= 8) {
    std::memcpy(&word, bytes.data() + n - 8, 8);
    if (word != same) break;
  }
  while (n > 0 && bytes[n - 1] == fill) --n;
  return n;
}

std::span<const std::uint8_t> Bounded(std::span<const std::uint8_t> image) {
  return image.first(std::min(image.size(), kImageCapacity));
}

Offset OffsetAt(std::span<const std::uint8_t> data, std::size_t position) { return Cursor(data, position).U32(); }

struct Offsets {
  Offset quanJu, changJingJdq, duiYing, cxRep, suoYin, scData, dengJu, programData, programIndex, changJingCx, parmBlk;
  Offset reserved[6];
};

Offsets ReadHeader(std::span<const std::uint8_t> data) {
  Offsets o;
  o.quanJu = OffsetAt(data, header::kQuanJu);
  o.changJingJdq = OffsetAt(data, header::kChangJingjdq);
  o.duiYing = OffsetAt(data, header::kDuiYing);
  o.cxRep = OffsetAt(data, header::kCxRep);
  o.suoYin = OffsetAt(data, header::kScSuoYin);
  o.scData = OffsetAt(data, header::kScData);
  o.dengJu = OffsetAt(data, header::kScDengJu);
  o.programData = OffsetAt(data, header::kProgramData);
  o.programIndex = OffsetAt(data, header::kProgramIndex);
  o.changJingCx = OffsetAt(data, header::kChangJingCX);
  o.parmBlk = OffsetAt(data, header::kParmBlk);
  for (std::size_t k = 0; k < 6; ++k) o.reserved[k] = OffsetAt(data, header::kReserved[k]);
  return o;
}

void ReadSettings(std::span<const std::uint8_t> data, const Offsets& o, Project& p) {
  Cursor c(data, o.quanJu);
  std::array<std::uint8_t, kItems + 1> items{};
  for (int i = 1; i <= kItems; ++i) items[static_cast<std::size_t>(i)] = c.U8();
  if (!c.ok()) return;
  p.items = items;
  p.ItemsToSettings();
}

void ReadFixtures(std::span<const std::uint8_t> data, const Offsets& o, Project& p) {
  Cursor c(data, o.dengJu);
  const bool old = p.identity.oldFormatRead;
  const int descriptions = old ? 20 : kChannels;
  const int texts = 1 + descriptions + kMaterialsPerFixture;
  for (int f = 1; f <= kFixtures; ++f) {
    std::array<std::uint8_t, 1 + kChannels + kMaterialsPerFixture> lengths{};
    for (int t = 0; t < texts; ++t) lengths[static_cast<std::size_t>(t)] = c.U8();
    std::array<Text, 1 + kChannels + kMaterialsPerFixture> text{};
    for (int t = 0; t < texts; ++t) text[static_cast<std::size_t>(t)] = c.Units(lengths[static_cast<std::size_t>(t)]);
    const int channels = c.U8();
    const int units = c.U8();
    std::array<int, kUnits + 1> address{};
    for (int u = 1; u <= kUnits; ++u) address[static_cast<std::size_t>(u)] = c.S16();
    // channelUsed of the 40 materials; a count beyond the model's capacity is only skipped.
    const bool fits = channels <= kChannels && units <= kUnits;
    std::array<std::array<std::uint8_t, kChannels + 1>, kMaterialsPerFixture + 1> used{};
    for (int m = 1; m <= kMaterialsPerFixture; ++m) {
      if (!fits) {
        c.Skip(static_cast<std::size_t>(channels));
        continue;
      }
      for (int ch = 1; ch <= channels; ++ch) used[static_cast<std::size_t>(m)][static_cast<std::size_t>(ch)] = c.U8();
    }
    // The next fixture starts where this one ends: nothing more can be read after a failure.
    if (!c.ok()) return;
    if (!fits) continue;

    Fixture& fx = p.fixtures[static_cast<std::size_t>(f)];
    fx.name = std::move(text[0]);
    for (int ch = 1; ch <= descriptions; ++ch)
      fx.channelDescription[static_cast<std::size_t>(ch)] = std::move(text[static_cast<std::size_t>(ch)]);
    fx.channelCount = channels;
    fx.unitCount = units;
    for (int u = 1; u <= kUnits; ++u)
      fx.unitAddress[static_cast<std::size_t>(u)] = u <= units ? address[static_cast<std::size_t>(u)] : 0;
    for (int m = 1; m <= kMaterialsPerFixture; ++m) {
      Material& mat = p.MaterialAt(f, m);
      mat.name = std::move(text[static_cast<std::size_t>(1 + descriptions + m - 1)]);
      mat.channelUsed.fill(0);
      for (int ch = 1; ch <= channels; ++ch)
        mat.channelUsed[static_cast<std::size_t>(ch)] = used[static_cast<std::size_t>(m)][static_cast<std::size_t>(ch)];
    }
  }
}

std::vector<Offset> ReadIndex(std::span<const std::uint8_t> data, Offset start, int entries) {
  Cursor c(data, start);
  std::vector<Offset> index(static_cast<std::size_t>(entries));
  for (auto& entry : index) entry = c.U32();
  return index;
}

// One material body; false when it cannot be read or does not fit the model.
bool ReadMaterial(std::span<const std::uint8_t> data, std::uint32_t start, const Fixture& fx, Material& mat) {
  Cursor c(data, start);
  const int steps = c.S16();
  if (!c.ok() || steps < 0 || steps > kMaterialSteps) return false;
  mat.stepCount = steps;
  mat.triggerMode = c.U8();
  mat.callMode = c.U8();
  std::vector<std::uint8_t> times(static_cast<std::size_t>(steps)), separators(static_cast<std::size_t>(steps));
  for (auto& t : times) t = std::min<std::uint8_t>(c.U8(), 250);
  for (auto& s : separators) s = c.U8();
  const int addresses = c.S16();
  if (!c.ok() || addresses < 0 || addresses > kMaxAddresses) return false;
  mat.addressCount = addresses;
  mat.addressList.resize(static_cast<std::size_t>(addresses));
  for (int& a : mat.addressList) a = c.S16();

  std::vector<std::size_t> cells;
  for (int u = 1; u <= std::clamp(fx.unitCount, 0, kUnits); ++u)
    for (int ch = 1; ch <= std::clamp(fx.channelCount, 0, kChannels); ++ch)
      if (mat.channelUsed[static_cast<std::size_t>(ch)] > 0)
        cells.push_back(static_cast<std::size_t>(u - 1) * kChannels + static_cast<std::size_t>(ch - 1));

  // Values and fade marks are taken in place from the image (values past its end read 0);
  // the steps are then stored in one allocation up to the last one that holds anything.
  const std::size_t perStep = cells.size();
  const std::size_t total = static_cast<std::size_t>(steps) * perStep;
  const std::span<const std::uint8_t> values = c.TakeInImage(total);
  const bool faded = c.U8() > 0;
  std::vector<std::uint8_t> fadeCopy;
  const std::span<const std::uint8_t> fades = faded ? c.Take(total, fadeCopy) : std::span<const std::uint8_t>();
  if (!c.ok()) return false;
  // The step holding the last byte that is set; 255 marks a position without fade, and the
  // fade targets themselves are not kept.
  auto stepOf = [&](std::size_t after) { return perStep == 0 ? 0 : static_cast<int>((after + perStep - 1) / perStep); };
  int last = steps;
  while (last > 0 && times[static_cast<std::size_t>(last - 1)] == 0 &&
         separators[static_cast<std::size_t>(last - 1)] == 0)
    --last;
  last = std::max({last, stepOf(UsedLength(values, 0)), stepOf(UsedLength(fades, 255))});
  if (last == 0) return true;
  mat.StepAt(last);
  int usedUnits = 0;
  std::uint64_t usedChannels = 0;
  for (std::size_t cell : cells) {
    usedUnits = std::max(usedUnits, static_cast<int>(cell / kChannels) + 1);
    usedChannels |= std::uint64_t{1} << (cell % kChannels);
  }
  for (int s = 1; s <= last; ++s) {
    const std::size_t at = static_cast<std::size_t>(s - 1);
    MaterialStep& st = mat.StepAt(s);
    st.stepTime = times[at];
    st.stepSeparator = separators[at];
    st.ReserveChannels(usedUnits, usedChannels);
    const std::size_t first = at * perStep;
    for (std::size_t k = 0; k < perStep && first + k < values.size(); ++k) st.SetValueAt(cells[k], values[first + k]);
    if (faded) {
      const std::uint8_t* f = fades.data() + at * perStep;
      for (std::size_t k = 0; k < perStep; ++k) st.SetFadeAt(cells[k], f[k] != 255 ? 1 : 0);
    }
  }
  return true;
}

void ReadMaterials(std::span<const std::uint8_t> data, const Offsets& o, Project& p) {
  const std::vector<Offset> index = ReadIndex(data, o.suoYin, kFixtures * kMaterialsPerFixture);
  // Entries that point at one body and read it the same way (same units, channels and used
  // channels) share one copy of its steps. Bodies read in different ways are bounded in
  // total: an image holds at most ~2 MB of step data, so anything far beyond that comes
  // from entries reading the same bytes over and over, and those materials stay empty.
  struct Key {
    std::uint32_t offset;
    int units, channels;
    std::uint64_t used;
    bool operator==(const Key&) const = default;
  };
  std::vector<std::pair<Key, const Material*>> readBodies;
  std::size_t cellsRead = 0;
  constexpr std::size_t kCellBudget = std::size_t{32} << 20;
  for (int f = 1; f <= kFixtures; ++f) {
    const Fixture& fx = p.fixtures[static_cast<std::size_t>(f)];
    for (int m = 1; m <= kMaterialsPerFixture; ++m) {
      const Offset entry = index[static_cast<std::size_t>((f - 1) * kMaterialsPerFixture + m - 1)];
      if (!entry) continue;
      Material& mat = p.MaterialAt(f, m);
      if (*entry == kAbsentMarker) {
        mat.stepCount = 0;
        mat.triggerMode = 0;
        mat.callMode = 0;
        continue;
      }
      Key key{*entry, std::clamp(fx.unitCount, 0, kUnits), std::clamp(fx.channelCount, 0, kChannels), 0};
      for (int ch = 1; ch <= key.channels; ++ch)
        if (mat.channelUsed[static_cast<std::size_t>(ch)] > 0) key.used |= std::uint64_t{1} << (ch - 1);
      const auto same =
          std::find_if(readBodies.begin(), readBodies.end(), [&](const auto& body) { return body.first == key; });
      if (same != readBodies.end()) {
        const Text name = mat.name;
        const auto used = mat.channelUsed;
        mat = *same->second;
        mat.name = name;
        mat.channelUsed = used;
        continue;
      }
      Material read;
      read.name = mat.name;
      read.channelUsed = mat.channelUsed;
      if (!ReadMaterial(data, *entry, fx, read)) continue;
      std::size_t cells = 0;
      for (int s = 1; s <= static_cast<int>(read.StoredSteps()); ++s) cells += read.FindStep(s)->StoredCells();
      if (cellsRead + cells > kCellBudget) continue;
      cellsRead += cells;
      mat = std::move(read);
      readBodies.push_back({key, &mat});
    }
  }
}

bool ReadProgram(std::span<const std::uint8_t> data, std::uint32_t start, Program& prog) {
  Cursor c(data, start);
  prog.stepCount = c.U8();
  prog.bassStep = c.U8();
  for (int f = 1; f <= kFixtures; ++f)
    for (int k = 1; k <= kProgramSlots; ++k)
      prog.globalMaterialSlot[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)] = c.U8();
  // Each step: its run time, then 20 fixtures x 5 material slots. Steps are kept up to the
  // last one holding anything; what lies past the image is 0.
  constexpr std::size_t kStepBytes = 1 + kFixtures * kProgramSlots;
  const auto body = c.TakeInImage(static_cast<std::size_t>(prog.stepCount) * kStepBytes);
  if (!c.ok()) return false;
  const int last = static_cast<int>((UsedLength(body, 0) + kStepBytes - 1) / kStepBytes);
  if (last > 0) prog.StepAt(last);
  std::array<std::uint8_t, kStepBytes> bytes;
  for (int s = 1; s <= last; ++s) {
    const std::size_t from = static_cast<std::size_t>(s - 1) * kStepBytes;
    const std::size_t inImage = std::min(kStepBytes, body.size() - from);  // from < body.size()
    std::memcpy(bytes.data(), body.data() + from, inImage);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(inImage), bytes.end(), std::uint8_t{0});
    ProgramStep& st = prog.StepAt(s);
    st.runTime = bytes[0];
    const std::uint8_t* b = bytes.data() + 1;
    for (std::size_t f = 1; f <= kFixtures; ++f)
      for (std::size_t k = 1; k <= kProgramSlots; ++k) st.materialSlot[f][k] = *b++;
  }
  return true;
}

void ReadPrograms(std::span<const std::uint8_t> data, const Offsets& o, Project& p) {
  const std::vector<Offset> index = ReadIndex(data, o.programIndex, kPrograms);
  // A body that several entries point at is read once: the program read first (nullptr when
  // the body could not be read).
  std::map<std::uint32_t, const Program*> read;
  for (int i = 1; i <= kPrograms; ++i) {
    const Offset entry = index[static_cast<std::size_t>(i - 1)];
    if (!entry) continue;
    Program& prog = p.programs[static_cast<std::size_t>(i)];
    if (*entry == kAbsentMarker) {
      prog.stepCount = 0;
      prog.bassStep = 0;
      for (auto& row : prog.globalMaterialSlot) row.fill(0);
      continue;
    }
    if (const auto same = read.find(*entry); same != read.end()) {
      if (same->second) prog = *same->second;
      continue;
    }
    Program body;
    const bool ok = ReadProgram(data, *entry, body);
    if (ok) prog = std::move(body);
    read.emplace(*entry, ok ? &prog : nullptr);
  }
}

void ReadSceneChoices(std::span<const std::uint8_t> data, const Offsets& o, Project& p) {
  Cursor c(data, o.changJingCx);
  auto scenes = p.scenes;
  for (int s = 1; s <= kScenes; ++s) {
    Scene& sc = scenes[static_cast<std::size_t>(s)];
    for (int k = 1; k <= 10; ++k) sc.noBassPrograms[static_cast<std::size_t>(k)] = c.U8();
    for (int k = 1; k <= 10; ++k) sc.bassPrograms[static_cast<std::size_t>(k)] = c.U8();
    sc.micShakeProgram = c.U8();
    sc.cheeringProgram = c.U8();
    sc.booingProgram = c.U8();
  }
  const bool fastBeat = c.Matches(kFastBeatMarker);
  for (int s = 1; s <= kScenes; ++s)
    for (int k = 1; k <= 4; ++k)
      scenes[static_cast<std::size_t>(s)].fastBeatPrograms[static_cast<std::size_t>(k)] = fastBeat ? c.U8() : 0;
  for (const SceneBlock& block : kSceneBlocks) {
    const bool present = c.Matches(block.marker);
    for (int s = 1; s <= kScenes; ++s) {
      Scene& sc = scenes[static_cast<std::size_t>(s)];
      if (!present) {
        sc.holdBassProgram = 0;
        sc.programStepMode = 0;
        continue;
      }
      sc.holdBassProgram = c.U8();
      sc.programStepMode = c.U8();
      sc.*block.program = c.U8();
      c.Skip(2);
    }
  }
  if (c.ok()) p.scenes = scenes;
}

void ReadSceneOutputs(std::span<const std::uint8_t> data, const Offsets& o, Project& p) {
  Cursor c(data, o.changJingJdq);
  auto scenes = p.scenes;
  const bool present = c.Matches(kSceneOutputMarker);
  auto next = [&] { return present ? static_cast<int>(c.U8()) : 0; };
  for (int s = 1; s <= kScenes; ++s) scenes[static_cast<std::size_t>(s)].dmxControl = next();
  for (int s = 1; s <= kScenes; ++s)
    for (int k = 1; k <= kRelayLevels; ++k)
      scenes[static_cast<std::size_t>(s)].relayLevels[static_cast<std::size_t>(k)] = next();
  for (int s = 1; s <= kScenes; ++s) scenes[static_cast<std::size_t>(s)].micEffect = next();
  for (int s = 1; s <= kScenes; ++s) scenes[static_cast<std::size_t>(s)].audioSource = next();
  for (int s = 1; s <= kScenes; ++s) scenes[static_cast<std::size_t>(s)].videoSource = next();
  if (c.ok()) p.scenes = scenes;
}

void ReadRepeats(std::span<const std::uint8_t> data, const Offsets& o, Project& p) {
  for (int i = 1; i <= kPrograms; ++i) {
    Program& prog = p.programs[static_cast<std::size_t>(i)];
    for (int s = 1; s <= static_cast<int>(prog.StoredSteps()); ++s) {
      prog.SetBackCount(s, 0);
      prog.SetRepeatCount(s, 0);
    }
  }
  // Older images lack the section: its tag text must stand right before the offset.
  if (!o.cxRep || *o.cxRep < 11) return;
  Cursor tag(data, *o.cxRep - 11);
  std::string text;
  for (int k = 0; k < 7; ++k) text.push_back(static_cast<char>(tag.U8()));
  if (!tag.ok() || text != "cxrep01") return;

  Cursor c(data, o.cxRep);
  std::array<int, kPrograms + 1> offsets{};
  for (int i = 1; i <= kPrograms; ++i) offsets[static_cast<std::size_t>(i)] = c.S16();
  if (!c.ok()) return;
  for (int i = 1; i <= kPrograms; ++i) {
    const int offset = offsets[static_cast<std::size_t>(i)];
    if (offset < 1) continue;
    Program& prog = p.programs[static_cast<std::size_t>(i)];
    Cursor r(data, static_cast<std::uint32_t>(*o.cxRep + static_cast<std::uint32_t>(offset)));
    std::vector<std::pair<std::uint8_t, std::uint8_t>> counts(static_cast<std::size_t>(std::max(prog.stepCount, 0)));
    for (auto& [back, repeat] : counts) {
      back = r.U8();
      repeat = r.U8();
      r.Skip(2);
    }
    if (!r.ok()) continue;
    for (std::size_t s = 0; s < counts.size(); ++s) {
      prog.SetBackCount(static_cast<int>(s + 1), counts[s].first);
      prog.SetRepeatCount(static_cast<int>(s + 1), counts[s].second);
    }
  }
}

void ReadSceneMapping(std::span<const std::uint8_t> data, const Offsets& o, Project& p) {
  Cursor c(data, o.duiYing);
  auto mapping = p.wallPanelToVodScene;
  const bool present = c.Matches(kSceneMappingMarker);
  for (int s = 1; s <= kScenes; ++s) mapping[static_cast<std::size_t>(s)] = present ? c.U8() : s;
  if (c.ok()) p.wallPanelToVodScene = mapping;
}

}  // namespace

const char* RefusalMessage(ImageVerdict verdict) {
  switch (verdict) {
    case ImageVerdict::kNotAnImage:
      return kNotAnImageMessage;
    case ImageVerdict::kWrongPassword:
      return kWrongPasswordMessage;
    case ImageVerdict::kAccepted:
      break;
  }
  return "";
}

ImageVerdict CheckImage(std::span<const std::uint8_t> image, const ProjectIdentity& identity) {
  const auto data = Bounded(image);
  Cursor magic(data, 0);
  const std::uint8_t expected[4] = {0x20, 0x16, 0x05, 0x24};
  if (!magic.Matches(expected)) return ImageVerdict::kNotAnImage;

  // Images from consoles without the password feature lack the marker: no check.
  Cursor c(data, OffsetAt(data, header::kParmBlk));
  if (!c.Matches(kPasswordMarker)) return ImageVerdict::kAccepted;
  const std::size_t n = c.U8();
  std::string stored;
  for (std::size_t i = 0; i < n; ++i) stored.push_back(static_cast<char>(c.U8()));
  if (!c.ok()) return ImageVerdict::kWrongPassword;
  if (stored == identity.parameterPassword || stored == "67AB" || stored == identity.otherPassword)
    return ImageVerdict::kAccepted;
  return ImageVerdict::kWrongPassword;
}

ImageVerdict LoadImage(Project& p, std::span<const std::uint8_t> image) {
  const ImageVerdict verdict = CheckImage(image, p.identity);
  if (verdict != ImageVerdict::kAccepted) return verdict;
  const auto data = Bounded(image);
  p.ResetForLoad();
  const Offsets o = ReadHeader(data);
  for (std::size_t k = 0; k < 6; ++k)
    if (o.reserved[k]) p.reservedOffsets[k] = *o.reserved[k];
  ReadSettings(data, o, p);
  ReadFixtures(data, o, p);
  ReadMaterials(data, o, p);
  ReadPrograms(data, o, p);
  ReadSceneChoices(data, o, p);
  ReadSceneOutputs(data, o, p);
  ReadRepeats(data, o, p);
  ReadSceneMapping(data, o, p);
  return ImageVerdict::kAccepted;
}

}  // namespace v860
