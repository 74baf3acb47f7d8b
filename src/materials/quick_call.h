// Quick-call materials: ready-made material files in the library folder 快速调用素材 beside
// the program, poured into the edited material with the file's channels re-mapped onto the
// edited fixture's channels. The file's channel remarks (its trailer) are matched against
// the fixture's channel descriptions to propose the mapping.
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/console.h"
#include "materials/material_editor.h"
#include "materials/material_file.h"

namespace v860 {

inline constexpr char kQuickLibraryFolder[] = "快速调用素材";
inline constexpr int kQuickRows = 10;
inline constexpr char kChooseEffectMessage[] = "请选择效果！！";
inline constexpr char kNoTargetItem[] = "无";
inline constexpr char kQuickNoMaterialMessage[] = "请先在灯具界面选择有通道和灯的灯具及其素材！";
inline constexpr Rgb kQuickRowClearedColour{224, 224, 224};

// A library file as read: the material it carries and its channel remarks.
struct QuickMaterial {
  Material material;
  ChannelRemarks remarks{};
  bool loaded = false;
};

// One mapping row: the source channel of the file (shown by its remark) and the target
// channel of the edited fixture it goes to (0 = 无).
struct QuickRow {
  bool shown = false;
  Text remark;
  int source = 0;
  int target = 0;
  bool operator==(const QuickRow&) const = default;
};
using QuickRows = std::array<QuickRow, kQuickRows + 1>;  // rows 1..10

// ---- the library
std::filesystem::path QuickLibrary(const std::filesystem::path& programFolder);
// Sub-folders of the library not beginning with ".", by name; none when it is missing.
std::vector<std::filesystem::path> ListQuickFolders(const std::filesystem::path& library);
// The sc10 files of a folder (extension in any case), by name.
std::vector<std::filesystem::path> ListQuickFiles(const std::filesystem::path& folder);
// A file or folder name for display (UTF-8).
std::string DisplayName(const std::filesystem::path& entry);

// ---- reading: as the material editor reads (a 161120 file takes the shape of `fixture`,
// more than 350 steps or a short file are refused), plus the trailer's remarks. Empty
// text on success; otherwise the message and `quick` holds nothing.
std::string ReadQuickMaterial(std::span<const std::uint8_t> bytes, QuickMaterial& quick, const Fixture& fixture,
                              bool legacy20);
std::string LoadQuickMaterial(const std::filesystem::path& file, QuickMaterial& quick, const Fixture& fixture,
                              bool legacy20);

// ---- mapping
// Rows for the file's flagged channels 1..channels in order; only the first ten get one.
QuickRows RowsFor(const QuickMaterial& quick, int channels);
// The target one remark names: brackets dropped, case ignored, the first target
// 1..targets whose description contains it; 0 when none (an empty remark matches nothing).
int MatchRemark(const Text& remark, const Fixture& fixture, int targets);
// Upper case (Latin and full-width letters) without "[" and "]".
Text RemarkKey(const Text& text);
// The target items: "无", then "[c]" + description for c = 1..targets.
std::vector<Text> TargetItems(const Fixture& fixture, int targets);
// The re-mapped material to write: `edited` with the file's name, steps and modes, and
// each channel 1..channels taking the source channel of the row that targets it (a later
// row on the same target wins; channels without a row become 0 and unselected; targets
// above `targets` are ignored). Channels above `channels` and steps above the file's count
// keep what they held.
Material MapQuickMaterial(const Material& edited, const QuickMaterial& quick, const QuickRows& rows, int channels,
                          int targets);

// The quick-call window's model over the material editor's edited material.
class QuickCall {
 public:
  QuickCall(Console& console, MaterialEditor& editor);

  // Window creation: rows cleared, the library's folders listed.
  void Load();
  // Opening the window: every row back to 无 for the edited fixture's channels, then matched; a
  // chosen file is read again for the fixture and mode now in use.
  void Enter();

  const std::filesystem::path& Library() const { return library_; }
  const std::vector<std::filesystem::path>& Folders() const { return folders_; }
  const std::vector<std::filesystem::path>& Files() const { return files_; }
  int ChosenFolder() const { return folder_; }
  int ChosenFile() const { return file_; }
  // A folder clicked: its files listed, rows cleared.
  void ChooseFolder(int index);
  // A file clicked: read, rows for its flagged channels, remarks matched. False when the
  // file was refused (the user was told why); no effect is chosen then.
  bool ChooseFile(int index);

  const QuickMaterial& Buffer() const { return quick_; }
  const QuickRows& Rows() const { return rows_; }
  const QuickRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  // Targets offered: the edited fixture's channels, within the rows the editor shows.
  int TargetCount() const;
  std::vector<Text> Targets() const { return TargetItems(editor_.fixture(), TargetCount()); }
  void SetTarget(int row, int target);
  void ClearRows();
  void MatchRemarks();
  // 写入素材: "请选择效果！！" without an effect; otherwise the edited material is written
  // through the editor. True when written (the caller enters the editor again).
  bool Write();

 private:
  int SourceChannels() const { return editor_.ChannelRows(); }

  Console& console_;
  MaterialEditor& editor_;
  std::filesystem::path library_;
  std::vector<std::filesystem::path> folders_;
  std::vector<std::filesystem::path> files_;
  int folder_ = -1;
  int file_ = -1;
  QuickMaterial quick_;
  QuickRows rows_{};
};

}  // namespace v860
