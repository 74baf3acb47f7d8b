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

// The bytes of one image up to its end, and whether reading needed bytes beyond it: an
// image cut short (or whose sections point past its end) is refused as a whole.
struct ImageBytes {
  std::span<const std::uint8_t> data;
  bool cut = false;
};

// Big-endian values inside bytes already taken.
int S16At(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]));
}
std::uint32_t U32At(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// A read cursor over the image. A read past the end fails, marks the image cut, and the
// failure sticks so that a whole section can be checked once at its end. Marker reads are
// the exception: a marker that does not fit is only absent (older images end early).
class Cursor {
 public:
  Cursor(ImageBytes& image, Offset start)
      : image_(image), data_(image.data), ok_(start.has_value()), pos_(start.value_or(0)) {}

  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }

  std::uint8_t U8() {
    if (!Fits(1)) return 0;
    return data_[pos_++];
  }
  int S16() {
    const auto bytes = Take(2);
    return bytes.empty() ? 0 : S16At(bytes, 0);
  }
  // nullopt for values from 0x80000000 up, which no offset can hold; the cursor moves on.
  Offset U32() {
    const auto bytes = Take(4);
    if (bytes.empty() || U32At(bytes, 0) >= 0x80000000u) return std::nullopt;
    return U32At(bytes, 0);
  }
  Text Units(std::size_t count) {
    Text out;
    const std::span<const std::uint8_t> bytes = Take(count * 2);
    out.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    return out;
  }
  // `count` bytes as a view into the image; empty when they run past its end.
  std::span<const std::uint8_t> Take(std::size_t count) {
    if (!Fits(count)) return {};
    const auto view = data_.subspan(pos_, count);
    pos_ += count;
    return view;
  }
  void Skip(std::size_t count) {
    if (Fits(count)) pos_ += count;
  }
  // Reads N bytes and compares them; the bytes are consumed either way.
  template <std::size_t N>
  bool Matches(const std::uint8_t (&marker)[N]) {
    if (!ok_) return false;
    if (pos_ > data_.size() || data_.size() - pos_ < N) {
      pos_ += N;
      return false;
    }
    const bool same =
        std::equal(std::begin(marker), std::end(marker), data_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ += N;
    return same;
  }

 private:
  bool Fits(std::size_t count) {
    if (!ok_) return false;
    if (pos_ > data_.size() || data_.size() - pos_ < count) {
      ok_ = false;
      image_.cut = true;
      return false;
    }
    return true;
  }

  ImageBytes& image_;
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

Offset OffsetAt(ImageBytes& data, std::size_t position) { return Cursor(data, position).U32(); }

// The length field of a header that is there in full.
std::uint32_t DeclaredLength(std::span<const std::uint8_t> data) { return U32At(data, header::kLength); }

// The image up to the end its header declares. A length shorter than the header itself is
// no length at all: the bytes are taken as they are.
std::span<const std::uint8_t> WithinDeclared(std::span<const std::uint8_t> data) {
  if (data.size() < kHeaderSize) return data;
  const std::uint32_t declared = DeclaredLength(data);
  return declared >= kHeaderSize && declared <= data.size() ? data.first(declared) : data;
}

struct Offsets {
  Offset quanJu, changJingJdq, duiYing, cxRep, suoYin, scData, dengJu, programData, programIndex, changJingCx, parmBlk;
  Offset reserved[6];
};

Offsets ReadHeader(ImageBytes& data) {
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

// Where the fixture records end when read in `layout`; nullopt when they run past the image.
std::optional<std::size_t> FixturesEnd(std::span<const std::uint8_t> bytes, Offset start, ImageLayout layout) {
  ImageBytes probe{bytes};
  Cursor c(probe, start);
  const int texts = 1 + (layout == ImageLayout::kOld ? 20 : kChannels) + kMaterialsPerFixture;
  for (int f = 1; f <= kFixtures && c.ok(); ++f) {
    std::size_t units = 0;
    for (int t = 0; t < texts; ++t) units += c.U8();
    c.Skip(units * 2);
    const std::size_t channels = c.U8();
    c.Skip(1 + 2 * kUnits + kMaterialsPerFixture * channels);
  }
  if (!c.ok()) return std::nullopt;
  return c.position();
}

// The material bodies' tag follows the fixture records: the layout whose records end right
// at that tag is the one the image was written in. nullopt when that cannot be told.
std::optional<ImageLayout> LayoutOf(ImageBytes& data, const Offsets& o) {
  static constexpr std::uint8_t kTag[] = {0xFF, 0xFF, 0xFF, 0xFF, 'S', 'c', 'D', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF};
  if (!o.scData || *o.scData < sizeof kTag || *o.scData > data.data.size()) return std::nullopt;
  const std::size_t tagAt = *o.scData - sizeof kTag;
  if (!std::equal(std::begin(kTag), std::end(kTag), data.data.begin() + static_cast<std::ptrdiff_t>(tagAt)))
    return std::nullopt;
  const bool current = FixturesEnd(data.data, o.dengJu, ImageLayout::kCurrent) == tagAt;
  const bool old = FixturesEnd(data.data, o.dengJu, ImageLayout::kOld) == tagAt;
  if (current == old) return std::nullopt;
  return current ? ImageLayout::kCurrent : ImageLayout::kOld;
}

void ReadSettings(ImageBytes& data, const Offsets& o, Project& p) {
  Cursor c(data, o.quanJu);
  const auto bytes = c.Take(kItems);
  if (!c.ok()) return;
  std::copy(bytes.begin(), bytes.end(), p.items.begin() + 1);
  p.ItemsToSettings();
}

// Into a project as KeptForLoad leaves it: its materials are fresh, channelUsed all 0.
void ReadFixtures(ImageBytes& data, const Offsets& o, ImageLayout layout, Project& p) {
  Cursor c(data, o.dengJu);
  const bool old = layout == ImageLayout::kOld;
  const int descriptions = old ? 20 : kChannels;
  const int texts = 1 + descriptions + kMaterialsPerFixture;
  for (int f = 1; f <= kFixtures; ++f) {
    // The next fixture starts where this one ends: nothing more can be read after a failure.
    const auto lengths = c.Take(static_cast<std::size_t>(texts));
    if (!c.ok()) return;
    std::array<Text, 1 + kChannels + kMaterialsPerFixture> text{};
    for (std::size_t t = 0; t < lengths.size(); ++t) text[t] = c.Units(lengths[t]);
    const int channels = c.U8();
    const int units = c.U8();
    const auto address = c.Take(2 * kUnits);
    // channelUsed of the 40 materials, material by material; a count beyond the model's
    // capacity is only skipped.
    const bool fits = channels <= kChannels && units <= kUnits;
    const auto used = c.Take(static_cast<std::size_t>(kMaterialsPerFixture * channels));
    if (!c.ok()) return;
    if (!fits) continue;

    Fixture& fx = p.fixtures[static_cast<std::size_t>(f)];
    fx.name = std::move(text[0]);
    // The old layout carries 20 descriptions: the rest must not keep another project's text.
    for (int ch = 1; ch <= kChannels; ++ch)
      fx.channelDescription[static_cast<std::size_t>(ch)] =
          ch <= descriptions ? std::move(text[static_cast<std::size_t>(ch)]) : Text();
    fx.channelCount = channels;
    fx.unitCount = units;
    for (int u = 1; u <= kUnits; ++u)
      fx.unitAddress[static_cast<std::size_t>(u)] = u <= units ? S16At(address, 2 * static_cast<std::size_t>(u - 1)) : 0;
    for (int m = 1; m <= kMaterialsPerFixture; ++m) {
      Material& mat = p.MaterialAt(f, m);
      mat.name = std::move(text[static_cast<std::size_t>(1 + descriptions + m - 1)]);
      const auto row = used.subspan(static_cast<std::size_t>((m - 1) * channels), static_cast<std::size_t>(channels));
      std::copy(row.begin(), row.end(), mat.channelUsed.begin() + 1);
    }
  }
}

std::vector<Offset> ReadIndex(ImageBytes& data, Offset start, int entries) {
  Cursor c(data, start);
  std::vector<Offset> index(static_cast<std::size_t>(entries));
  // An index cut short refuses the image: its entries are not read at all.
  const auto bytes = c.Take(4 * index.size());
  if (!c.ok()) return index;
  for (std::size_t k = 0; k < index.size(); ++k)
    if (const std::uint32_t v = U32At(bytes, 4 * k); v < 0x80000000u) index[k] = v;
  return index;
}

// One material body; false when it cannot be read or does not fit the model.
bool ReadMaterial(ImageBytes& data, std::uint32_t start, const Fixture& fx, Material& mat) {
  Cursor c(data, start);
  const int steps = c.S16();
  if (!c.ok() || steps < 0 || steps > kMaterialSteps) return false;
  mat.stepCount = steps;
  mat.triggerMode = c.U8();
  mat.callMode = c.U8();
  const auto rawTimes = c.Take(static_cast<std::size_t>(steps));
  const auto separators = c.Take(static_cast<std::size_t>(steps));
  const int addresses = c.S16();
  if (!c.ok() || addresses < 0 || addresses > kMaxAddresses) return false;
  std::array<std::uint8_t, kMaterialSteps> times;
  for (std::size_t s = 0; s < rawTimes.size(); ++s) times[s] = std::min<std::uint8_t>(rawTimes[s], 250);
  mat.addressCount = addresses;
  mat.addressList.resize(static_cast<std::size_t>(addresses));
  const auto addressBytes = c.Take(2 * static_cast<std::size_t>(addresses));
  if (!c.ok()) return false;
  for (std::size_t k = 0; k < mat.addressList.size(); ++k) mat.addressList[k] = S16At(addressBytes, 2 * k);

  std::vector<std::size_t> cells;
  for (int u = 1; u <= std::clamp(fx.unitCount, 0, kUnits); ++u)
    for (int ch = 1; ch <= std::clamp(fx.channelCount, 0, kChannels); ++ch)
      if (mat.channelUsed[static_cast<std::size_t>(ch)] > 0)
        cells.push_back(static_cast<std::size_t>(u - 1) * kChannels + static_cast<std::size_t>(ch - 1));

  // Values and fade marks are taken in place from the image; the steps are then stored in
  // one allocation up to the last one that holds anything.
  const std::size_t perStep = cells.size();
  const std::size_t total = static_cast<std::size_t>(steps) * perStep;
  const std::span<const std::uint8_t> values = c.Take(total);
  const bool faded = c.U8() > 0;
  const std::span<const std::uint8_t> fades = faded ? c.Take(total) : std::span<const std::uint8_t>();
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

void ReadMaterials(ImageBytes& data, const Offsets& o, Project& p) {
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

bool ReadProgram(ImageBytes& data, std::uint32_t start, Program& prog) {
  Cursor c(data, start);
  prog.stepCount = c.U8();
  prog.bassStep = c.U8();
  const auto slots = c.Take(kFixtures * kProgramSlots);
  // Each step: its run time, then 20 fixtures x 5 material slots. Steps are kept up to the
  // last one holding anything.
  constexpr std::size_t kStepBytes = 1 + kFixtures * kProgramSlots;
  const auto body = c.Take(static_cast<std::size_t>(prog.stepCount) * kStepBytes);
  if (!c.ok()) return false;
  const std::uint8_t* slot = slots.data();
  for (std::size_t f = 1; f <= kFixtures; ++f)
    for (std::size_t k = 1; k <= kProgramSlots; ++k) prog.globalMaterialSlot[f][k] = *slot++;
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

void ReadPrograms(ImageBytes& data, const Offsets& o, Project& p) {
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

void ReadSceneChoices(ImageBytes& data, const Offsets& o, Project& p) {
  Cursor c(data, o.changJingCx);
  // Each part is taken whole; the scenes change only when every part could be read.
  constexpr std::size_t kChoices = 23, kFastBeats = 4, kBlockBytes = 5;
  const auto choices = c.Take(kScenes * kChoices);
  if (!c.ok()) return;
  auto scenes = p.scenes;
  for (std::size_t s = 1; s <= kScenes; ++s) {
    Scene& sc = scenes[s];
    const std::uint8_t* b = choices.data() + (s - 1) * kChoices;
    for (std::size_t k = 1; k <= 10; ++k) sc.noBassPrograms[k] = *b++;
    for (std::size_t k = 1; k <= 10; ++k) sc.bassPrograms[k] = *b++;
    sc.micShakeProgram = b[0];
    sc.cheeringProgram = b[1];
    sc.booingProgram = b[2];
  }
  const bool fastBeat = c.Matches(kFastBeatMarker);
  const auto beats = fastBeat ? c.Take(kScenes * kFastBeats) : std::span<const std::uint8_t>();
  if (!c.ok()) return;
  for (std::size_t s = 1; s <= kScenes; ++s)
    for (std::size_t k = 1; k <= kFastBeats; ++k)
      scenes[s].fastBeatPrograms[k] = fastBeat ? beats[(s - 1) * kFastBeats + k - 1] : 0;
  for (const SceneBlock& block : kSceneBlocks) {
    const bool present = c.Matches(block.marker);
    const auto bytes = present ? c.Take(kScenes * kBlockBytes) : std::span<const std::uint8_t>();
    if (!c.ok()) return;
    for (std::size_t s = 1; s <= kScenes; ++s) {
      Scene& sc = scenes[s];
      if (!present) {
        sc.holdBassProgram = 0;
        sc.programStepMode = 0;
        continue;
      }
      const std::uint8_t* b = bytes.data() + (s - 1) * kBlockBytes;
      sc.holdBassProgram = b[0];
      sc.programStepMode = b[1];
      sc.*block.program = b[2];
    }
  }
  p.scenes = scenes;
}

void ReadSceneOutputs(ImageBytes& data, const Offsets& o, Project& p) {
  Cursor c(data, o.changJingJdq);
  auto scenes = p.scenes;
  const bool present = c.Matches(kSceneOutputMarker);
  const auto bytes = present ? c.Take(kScenes * (4 + kRelayLevels)) : std::span<const std::uint8_t>();
  if (!c.ok()) return;
  std::size_t at = 0;
  auto next = [&] { return present ? static_cast<int>(bytes[at++]) : 0; };
  for (int s = 1; s <= kScenes; ++s) scenes[static_cast<std::size_t>(s)].dmxControl = next();
  for (int s = 1; s <= kScenes; ++s)
    for (int k = 1; k <= kRelayLevels; ++k)
      scenes[static_cast<std::size_t>(s)].relayLevels[static_cast<std::size_t>(k)] = next();
  for (int s = 1; s <= kScenes; ++s) scenes[static_cast<std::size_t>(s)].micEffect = next();
  for (int s = 1; s <= kScenes; ++s) scenes[static_cast<std::size_t>(s)].audioSource = next();
  for (int s = 1; s <= kScenes; ++s) scenes[static_cast<std::size_t>(s)].videoSource = next();
  if (c.ok()) p.scenes = scenes;
}

void ReadRepeats(ImageBytes& data, const Offsets& o, Project& p) {
  for (Program& prog : p.programs)
    for (int s = 1; s <= static_cast<int>(prog.StoredSteps()); ++s) {
      ProgramStep& step = prog.StepAt(s);
      step.backCount = 0;
      step.repeatCount = 0;
    }
  // Older images lack the section: its tag text must stand right before the offset.
  constexpr std::string_view kTag = "cxrep01";
  if (!o.cxRep || *o.cxRep < 11 || *o.cxRep - 4 > data.data.size()) return;
  const auto tag = data.data.subspan(*o.cxRep - 11, kTag.size());
  if (!std::equal(tag.begin(), tag.end(), kTag.begin())) return;

  Cursor c(data, o.cxRep);
  const auto offsets = c.Take(2 * kPrograms);
  if (!c.ok()) return;
  for (int i = 1; i <= kPrograms; ++i) {
    const int offset = S16At(offsets, 2 * static_cast<std::size_t>(i - 1));
    if (offset < 1) continue;
    Program& prog = p.programs[static_cast<std::size_t>(i)];
    Cursor r(data, static_cast<std::uint32_t>(*o.cxRep + static_cast<std::uint32_t>(offset)));
    // Each step: back count, repeat count and two bytes not used.
    const std::size_t steps = static_cast<std::size_t>(std::max(prog.stepCount, 0));
    const auto counts = r.Take(4 * steps);
    if (!r.ok()) continue;
    for (std::size_t s = 0; s < steps; ++s) {
      const std::uint8_t back = counts[4 * s];
      const std::uint8_t repeat = counts[4 * s + 1];
      // A step never stored holds zeros: counts of 0 need none.
      if (back == 0 && repeat == 0 && !prog.FindStep(static_cast<int>(s + 1))) continue;
      ProgramStep& step = prog.StepAt(static_cast<int>(s + 1));
      step.backCount = back;
      step.repeatCount = repeat;
    }
  }
}

void ReadSceneMapping(ImageBytes& data, const Offsets& o, Project& p) {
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
    case ImageVerdict::kCutShort:
      return kCutShortMessage;
    case ImageVerdict::kAccepted:
      break;
  }
  return "";
}

ImageVerdict CheckImage(std::span<const std::uint8_t> image, const ProjectIdentity& identity) {
  ImageBytes whole{Bounded(image)};
  Cursor magic(whole, 0);
  const std::uint8_t expected[4] = {0x20, 0x16, 0x05, 0x24};
  if (!magic.Matches(expected)) return ImageVerdict::kNotAnImage;
  // The header says how long the image is: one that ends before that was cut short.
  if (whole.data.size() < kHeaderSize || DeclaredLength(whole.data) > whole.data.size()) return ImageVerdict::kCutShort;

  // Images from consoles without the password feature lack the marker: no check.
  ImageBytes data{WithinDeclared(whole.data)};
  Cursor c(data, OffsetAt(data, header::kParmBlk));
  if (!c.Matches(kPasswordMarker)) return ImageVerdict::kAccepted;
  const std::size_t n = c.U8();
  std::string stored;
  for (std::size_t i = 0; i < n; ++i) stored.push_back(static_cast<char>(c.U8()));
  if (data.cut) return ImageVerdict::kCutShort;
  if (!c.ok()) return ImageVerdict::kWrongPassword;
  if (stored == identity.parameterPassword || stored == "67AB" || stored == identity.otherPassword)
    return ImageVerdict::kAccepted;
  return ImageVerdict::kWrongPassword;
}

std::optional<ImageLayout> LayoutOf(std::span<const std::uint8_t> image) {
  const auto bounded = Bounded(image);
  if (bounded.size() < kHeaderSize) return std::nullopt;
  ImageBytes data{WithinDeclared(bounded)};
  return LayoutOf(data, ReadHeader(data));
}

ImageVerdict LoadImage(Project& p, std::span<const std::uint8_t> image, ImageLayout asked) {
  const ImageVerdict verdict = CheckImage(image, p.identity);
  if (verdict != ImageVerdict::kAccepted) return verdict;
  ImageBytes data{WithinDeclared(Bounded(image))};
  const Offsets o = ReadHeader(data);
  // A section the header places past the end was cut off with it.
  for (const Offset& at : {o.quanJu, o.changJingJdq, o.duiYing, o.cxRep, o.suoYin, o.scData, o.dengJu, o.programData,
                           o.programIndex, o.changJingCx, o.parmBlk})
    if (at && *at > data.data.size()) return ImageVerdict::kCutShort;
  const ImageLayout layout = LayoutOf(data, o).value_or(asked);
  // Read into a new project holding what a load keeps: an image found cut short on the way
  // leaves the project as it was, and is refused as soon as that is found.
  Project next = p.KeptForLoad();
  for (std::size_t k = 0; k < 6; ++k)
    if (o.reserved[k]) next.reservedOffsets[k] = *o.reserved[k];
  ReadSettings(data, o, next);
  if (!data.cut) ReadFixtures(data, o, layout, next);
  if (!data.cut) ReadMaterials(data, o, next);
  if (!data.cut) ReadPrograms(data, o, next);
  if (!data.cut) ReadSceneChoices(data, o, next);
  if (!data.cut) ReadSceneOutputs(data, o, next);
  if (!data.cut) ReadRepeats(data, o, next);
  if (!data.cut) ReadSceneMapping(data, o, next);
  if (data.cut) return ImageVerdict::kCutShort;
  p = std::move(next);
  return ImageVerdict::kAccepted;
}

}  // namespace v860
