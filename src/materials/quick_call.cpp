/*
 * Manages the quick-call library. It lists folders and sc10 files under the program folder, reads
 * a file into a QuickMaterial with its remarks, and builds up to ten mapping rows from the file's
 * flagged channels. Each row is proposed a target channel by matching its remark against the
 * edited fixture's descriptions. MapQuickMaterial then pours the file's steps into a copy of the
 * edited material, channel by channel. QuickCall holds the window's state (library, folder and
 * file lists, the selections, the loaded effect and the rows), and its intended order is Load,
 * ChooseFolder, ChooseFile, then SetTarget or MatchRemarks, then Write. Enter re-reads the chosen
 * file whenever the window is reopened.
 */
#include "materials/quick_call.h"

#include <algorithm>
#include <array>
#include <span>

#include "fixtures/transfer_buffer.h"

namespace v860 {

namespace {

// Going through u8string makes the non-ASCII folder name decode as UTF-8 whatever the narrow
// encoding of the platform is.
std::filesystem::path PathFromUtf8(const char* utf8) {
  const std::string s(utf8);
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

bool IsQuickFile(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == std::string(".") + kMaterialExtension;
}

std::vector<std::filesystem::path> Sorted(std::vector<std::filesystem::path> entries) {
  // Sorted by the native name's code units, not by locale, so the listing order is the same on
  // every run.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });
  return entries;
}

// A refused file leaves no effect chosen.
std::string Chosen(std::string error, QuickMaterial&& read, QuickMaterial& quick) {
  // `loaded` is what RowsFor and Write test. Because a refused file resets `quick` to empty, an
  // error also discards any previously chosen effect.
  if (error.empty()) read.loaded = true;
  quick = error.empty() ? std::move(read) : QuickMaterial{};
  return error;
}

}  // namespace

std::filesystem::path QuickLibrary(const std::filesystem::path& programFolder) {
  return programFolder / PathFromUtf8(kQuickLibraryFolder);
}

std::vector<std::filesystem::path> ListQuickFolders(const std::filesystem::path& library) {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  // Any iteration error ends the listing early, and a missing library never throws; it simply
  // yields no entries.
  for (std::filesystem::directory_iterator it(library, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& entry = it->path();
    std::error_code kind;
    // A failing is_directory check reports false, so an entry whose type cannot be determined is
    // skipped.
    if (entry.filename().native().starts_with('.') || !std::filesystem::is_directory(entry, kind)) continue;
    folders.push_back(entry);
  }
  return Sorted(std::move(folders));
}

std::vector<std::filesystem::path> ListQuickFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& entry = it->path();
    std::error_code kind;
    if (IsQuickFile(entry) && std::filesystem::is_regular_file(entry, kind)) files.push_back(entry);
  }
  return Sorted(std::move(files));
}

std::string DisplayName(const std::filesystem::path& entry) {
  const std::u8string name = entry.filename().u8string();
  return std::string(name.begin(), name.end());
}

std::string ReadQuickMaterial(std::span<const std::uint8_t> bytes, QuickMaterial& quick, const Fixture& fixture,
                              bool legacy20) {
  QuickMaterial read;
  return Chosen(ReadMaterialFile(bytes, read.material, fixture, {legacy20}, &read.remarks), std::move(read), quick);
}

std::string LoadQuickMaterial(const std::filesystem::path& file, QuickMaterial& quick, const Fixture& fixture,
                              bool legacy20) {
  QuickMaterial read;
  return Chosen(LoadMaterialFile(file, read.material, fixture, {legacy20}, &read.remarks), std::move(read), quick);
}

QuickRows RowsFor(const QuickMaterial& quick, int channels) {
  QuickRows rows{};
  if (!quick.loaded) return rows;
  // Rows are filled consecutively from 1 and only for flagged channels: if channels 2, 5 and 7 are
  // flagged, rows 1 to 3 get sources 2, 5 and 7. The loop stops once ten rows are filled.
  int next = 1;
  for (int j = 1; j <= std::clamp(channels, 0, kChannels) && next <= kQuickRows; ++j) {
    const auto c = static_cast<std::size_t>(j);
    if (quick.material.channelUsed[c] <= 0) continue;
    QuickRow& row = rows[static_cast<std::size_t>(next++)];
    row.shown = true;
    row.remark = quick.remarks[c];
    row.source = j;
  }
  return rows;
}

Text RemarkKey(const Text& text) {
  Text key;
  key.reserve(text.size());
  // "[red]" and "RED" both key to "RED". Full-width letters are folded only within the full-width
  // range, so they never compare equal to ASCII letters.
  for (char16_t c : text) {
    if (c == u'[' || c == u']') continue;
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c >= u'ａ' && c <= u'ｚ') c = static_cast<char16_t>(c - u'ａ' + u'Ａ');
    key.push_back(c);
  }
  return key;
}

int MatchRemark(const Text& remark, const Fixture& fixture, int targets) {
  const Text r = RemarkKey(remark);
  // Every description contains the empty text: a row without a remark is left to the user.
  if (r.empty()) return 0;
  for (int j = 1; j <= std::clamp(targets, 0, kChannels); ++j) {
    // The description is upper-cased the same way as the remark but keeps its brackets. The match
    // is a substring test and the first target wins: remark "dim" matches a description "Dimmer
    // 1".
    Text d = fixture.channelDescription[static_cast<std::size_t>(j)];
    for (char16_t& c : d) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      if (c >= u'ａ' && c <= u'ｚ') c = static_cast<char16_t>(c - u'ａ' + u'Ａ');
    }
    if (d.find(r) != Text::npos) return j;
  }
  return 0;
}

std::vector<Text> TargetItems(const Fixture& fixture, int targets) {
  // The "无" item sits at index 0, so each item's index equals the target channel number it stands
  // for.
  std::vector<Text> items{Utf16(kNoTargetItem)};
  for (int c = 1; c <= std::clamp(targets, 0, kChannels); ++c)
    items.push_back(u"[" + Utf16(std::to_string(c)) + u"]" + fixture.channelDescription[static_cast<std::size_t>(c)]);
  return items;
}

Material MapQuickMaterial(const Material& edited, const QuickMaterial& quick, const QuickRows& rows, int channels,
                          int targets) {
  channels = std::clamp(channels, 0, kChannels);
  // Targets can never exceed the channels being written, so no row can reach a channel above
  // `channels`.
  targets = std::clamp(targets, 0, channels);
  // sourceOf[t]: the file's channel that target t receives; a later row overwrites.
  std::array<int, kChannels + 1> sourceOf{};
  for (int i = 1; i <= kQuickRows; ++i) {
    const QuickRow& row = rows[static_cast<std::size_t>(i)];
    if (!row.shown || row.target < 1 || row.target > targets || row.source < 1 || row.source > kChannels) continue;
    sourceOf[static_cast<std::size_t>(row.target)] = row.source;
  }

  const Material& from = quick.material;
  Material out = edited;
  out.name = from.name;
  out.stepCount = std::clamp(from.stepCount, 0, kMaterialSteps);
  // An empty file copies only its name and step count; the modes, flags and steps of `edited` stay
  // as they were.
  if (out.stepCount == 0) return out;
  out.triggerMode = from.triggerMode;
  out.callMode = from.callMode;
  // A channel becomes flagged exactly when some row feeds it; every other channel up to `channels`
  // is cleared.
  for (int c = 1; c <= channels; ++c) out.channelUsed[static_cast<std::size_t>(c)] = sourceOf[c] > 0 ? 1 : 0;
  // Each step is mapped into one block (time, separator, then a value and a fade mark for
  // each unit and channel 1..channels) and stored at once.
  const std::uint64_t mask = channels == 0 ? 0 : (std::uint64_t{1} << channels) - 1;
  std::array<std::uint8_t, 2 + 2 * kUnits * kChannels> block{};
  // The block is packed as units × channels, not units × 40, so this span covers exactly the bytes
  // written; AllZero must ignore the rest.
  const std::span<const std::uint8_t> mapped(block.data(), 2 + 2 * static_cast<std::size_t>(kUnits * channels));
  for (int s = 1; s <= out.stepCount; ++s) {
    block.fill(0);
    if (const MaterialStep* source = from.FindStep(s)) {
      block[0] = source->stepTime;
      block[1] = source->stepSeparator;
      std::uint8_t* pair = block.data() + 2;
      for (int u = 1; u <= kUnits; ++u)
        for (int c = 1; c <= channels; ++c, pair += 2) {
          const int h = sourceOf[static_cast<std::size_t>(c)];
          if (h == 0) continue;
          // The source material is indexed in the full 40-channel grid: unit 2 taking channel 3
          // reads cell 1*40 + 2 = 42.
          const std::size_t cell = static_cast<std::size_t>((u - 1) * kChannels + h - 1);
          pair[0] = source->ValueAt(cell);
          pair[1] = source->FadeAt(cell);
        }
    }
    // A step never stored reads as zeros: an all-zero one stays unstored.
    if (!out.FindStep(s) && AllZero(mapped)) continue;
    MaterialStep& step = out.StepAt(s);
    step.stepTime = block[0];
    step.stepSeparator = block[1];
    step.FillPairs(kUnits, mask, block.data() + 2);
  }
  return out;
}

// ---- QuickCall

QuickCall::QuickCall(Console& console, MaterialEditor& editor)
    : console_(console), editor_(editor), library_(QuickLibrary(console.programFolder)) {}

void QuickCall::Load() {
  ClearRows();
  // The library path is taken again from the console, because the program folder may have changed
  // since the object was built.
  library_ = QuickLibrary(console_.programFolder);
  folders_ = ListQuickFolders(library_);
  folder_ = -1;
  files_.clear();
  file_ = -1;
}

void QuickCall::Enter() {
  // The chosen file is read again: a 161120 file takes the shape of the fixture now edited,
  // and the rows follow the mode the window was opened in.
  if (quick_.loaded && ChooseFile(file_)) return;
  for (int i = 1; i <= kQuickRows; ++i) rows_[static_cast<std::size_t>(i)].target = 0;
  MatchRemarks();
}

void QuickCall::ChooseFolder(int index) {
  if (index < 0 || index >= static_cast<int>(folders_.size())) return;
  folder_ = index;
  files_ = ListQuickFiles(folders_[static_cast<std::size_t>(index)]);
  file_ = -1;
  // Changing folder drops the loaded effect, so Write refuses until a file is chosen again.
  quick_ = QuickMaterial{};
  ClearRows();
}

bool QuickCall::ChooseFile(int index) {
  if (index < 0 || index >= static_cast<int>(files_.size())) return false;
  file_ = index;
  const std::string error =
      LoadQuickMaterial(files_[static_cast<std::size_t>(index)], quick_, editor_.fixture(), editor_.Legacy20());
  // The rows are cleared before the error is checked, so a refused file leaves no rows from the
  // previous file behind.
  ClearRows();
  if (!error.empty()) {
    console_.dialogs.Inform(error);
    return false;
  }
  rows_ = RowsFor(quick_, SourceChannels());
  MatchRemarks();
  return true;
}

int QuickCall::TargetCount() const {
  // Only channels that both exist on the fixture and have a row in the editor can receive data.
  return std::clamp(std::min(editor_.fixture().channelCount, editor_.ChannelRows()), 0, kChannels);
}

void QuickCall::SetTarget(int row, int target) {
  // Out-of-range rows or targets are ignored silently; a target of 0 means 无.
  if (row < 1 || row > kQuickRows || target < 0 || target > TargetCount()) return;
  rows_[static_cast<std::size_t>(row)].target = target;
}

void QuickCall::ClearRows() { rows_ = QuickRows{}; }

void QuickCall::MatchRemarks() {
  for (int i = 1; i <= kQuickRows; ++i) {
    QuickRow& row = rows_[static_cast<std::size_t>(i)];
    if (!row.shown) continue;
    // Every shown row's target is overwritten, including any the user set by hand.
    row.target = MatchRemark(row.remark, editor_.fixture(), TargetCount());
  }
}

bool QuickCall::Write() {
  // Row 1 is shown only when the file flagged at least one channel within the editor's rows, so an
  // effect with no usable channels is treated as no effect.
  if (!rows_[1].shown || !quick_.loaded) {
    console_.dialogs.Inform(kChooseEffectMessage);
    return false;
  }
  if (!editor_.CanEdit()) {
    console_.dialogs.Inform(kQuickNoMaterialMessage);
    return false;
  }
  return editor_.WriteQuickMaterial(
      MapQuickMaterial(editor_.material(), quick_, rows_, editor_.ChannelRows(), TargetCount()));
}

}  // namespace v860
