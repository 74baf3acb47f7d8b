// The project's undo history. Every editor operation opens a change naming the records it
// touches; the history keeps only those records as they were, and undo swaps them back.
// A step therefore holds one copy of each touched record (before, or after once undone),
// never the whole project, except when the whole project was replaced (load, upload).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app/clock.h"
#include "project/project.h"

namespace v860 {

// One record of the project, or a group of them.
struct Touch {
  enum class Kind : std::uint8_t {
    kFixture,    // fixtures[a]
    kMaterial,   // materials[a][b]
    kMaterials,  // materials[a][1..40]
    kProgram,    // programs[a]
    kScene,      // scenes[a]
    kScenes,     // scenes[1..50]
    kSettings,   // settings, wall-panel mapping, item table, identity, reserved offsets
    kProject,    // everything (a load or an upload replaced it)
  };
  Kind kind = Kind::kProject;
  int a = 0, b = 0;

  static Touch Fixture(int f) { return {Kind::kFixture, f, 0}; }
  static Touch Material(int f, int m) { return {Kind::kMaterial, f, m}; }
  static Touch Materials(int f) { return {Kind::kMaterials, f, 0}; }
  static Touch Program(int p) { return {Kind::kProgram, p, 0}; }
  static Touch Scene(int s) { return {Kind::kScene, s, 0}; }
  static Touch Scenes() { return {Kind::kScenes, 0, 0}; }
  static Touch Settings() { return {Kind::kSettings, 0, 0}; }
  static Touch Project() { return {Kind::kProject, 0, 0}; }
  bool operator==(const Touch&) const = default;
};

// Where the change was made, so that undo and redo can show it: the record, and the
// editor's step and unit at the time (material and program steps; for a fixture, `step`
// is the chosen material; 0 when none).
struct HistoryPlace {
  Touch record;
  int step = 0;
  int unit = 0;
  bool operator==(const HistoryPlace&) const = default;
};

// What an undo or redo restored.
struct Restored {
  HistoryPlace place;
  std::string description;
  bool undone = true;  // false for a redo
};

// What one commit, undo or redo changed: each record once, a group as the members it
// changed (删除所有素材 names the materials it emptied, not all 40).
struct RecordChanges {
  enum class Cause : std::uint8_t { kCommit, kUndo, kRedo };
  Cause cause = Cause::kCommit;
  std::vector<Touch> records;
  // Commit: where the change was made; undo and redo: where the record is shown.
  HistoryPlace place;
  bool Names(Touch::Kind kind) const {
    for (const Touch& t : records)
      if (t.kind == kind) return true;
    return false;
  }
};

class History;

// Open while an editor operation runs. The outermost one makes the step when it ends;
// nested ones add their records to it.
class [[nodiscard]] HistoryChange {
 public:
  ~HistoryChange();
  HistoryChange(const HistoryChange&) = delete;
  HistoryChange& operator=(const HistoryChange&) = delete;

 private:
  friend class History;
  explicit HistoryChange(History* history) : history_(history) {}
  History* history_;
};

class History {
 public:
  struct Limits {
    std::size_t steps = 1000;
    std::size_t bytes = std::size_t{64} << 20;
  };
  // Entries of one value closer together than this merge into one step.
  static constexpr std::int64_t kMergePauseMs = 1000;

  History(Project& project, const Clock& clock) : project_(project), clock_(clock) {}
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // A change the user made. `mergeKey` names the control of a repeated value entry (empty:
  // never merged); an entry with the key and place of the newest step, within the pause,
  // joins that step.
  HistoryChange Change(std::string_view description, std::initializer_list<Touch> touched, HistoryPlace place,
                       std::string_view mergeKey = {});
  HistoryChange Change(std::string_view description, Touch touched, std::string_view mergeKey = {}) {
    return Change(description, {touched}, HistoryPlace{touched, 0, 0}, mergeKey);
  }
  // A normalisation the editors make while showing a record (defaults filled in, shown
  // constants applied). Never a step of its own: what it changed joins the newest applied
  // step, so undoing that step gives the record back as it was before both.
  HistoryChange Quiet(std::initializer_list<Touch> touched);

  // Where the open change leaves the editor (a step added, a step deleted): a redo shows
  // that place, an undo the place the change started from. Nothing outside a change.
  void SetPlaceAfter(const HistoryPlace& place);

  // A value typed key by key into one box: while held, entries under `mergeKey` join one
  // step however slowly they are typed, so that an entry refused at its end can put the
  // value from before it back without leaving its typed prefixes as steps.
  void HoldEntry(std::string_view mergeKey) { heldKey_ = mergeKey; }
  void ReleaseEntry() { heldKey_.clear(); }

  bool CanUndo() const { return depth_ == 0 && applied_ > 0; }
  bool CanRedo() const { return depth_ == 0 && applied_ < steps_.size(); }
  // The description of the step the next undo / redo acts on; empty when there is none.
  std::string UndoDescription() const { return CanUndo() ? steps_[applied_ - 1].description : std::string(); }
  std::string RedoDescription() const { return CanRedo() ? steps_[applied_].description : std::string(); }
  std::optional<Restored> Undo();
  std::optional<Restored> Redo();

  // The project as saved (or as loaded from its file): clean until the next step, and clean
  // again when undo or redo comes back to this point.
  void MarkSaved();
  bool Dirty() const { return CurrentId() != savedId_; }

  void SetLimits(Limits limits);
  Limits limits() const { return limits_; }
  std::size_t StepCount() const { return steps_.size(); }
  std::size_t UndoCount() const { return applied_; }
  // The memory the history holds: its records, and each material's steps once, unless the
  // project's material holds the very same steps (as after a rename). Counted again after
  // every change, undo and redo, so steps the project has since copied count from then on.
  std::size_t Bytes() const { return bytes_ + bodyBytes_; }
  // Forget every step (the project is kept as it is and counts as unsaved).
  void Clear();
  // Off: changes are not recorded nor announced (measurements, scripted tools). On by default.
  void SetEnabled(bool on) { enabled_ = on; }
  // Told of every commit (a normalisation included), undo and redo that changed a record,
  // once the project holds the change.
  void SetAnnouncer(std::function<void(const RecordChanges&)> announce) { announce_ = std::move(announce); }

  // The variant a step keeps of one record.
  struct TopLevel {
    GlobalSettings settings;
    std::array<int, kScenes + 1> wallPanelToVodScene{};
    std::array<std::uint8_t, kItems + 1> items{};
    ProjectIdentity identity;
    std::array<std::uint32_t, 6> reservedOffsets{};
    bool operator==(const TopLevel&) const = default;
  };
  using Value = std::variant<Fixture, Material, Program, Scene, TopLevel, std::unique_ptr<Project>>;
  struct Kept {
    Touch what;  // never a group
    Value value;
  };

 private:
  friend class HistoryChange;
  struct Step {
    std::uint64_t id = 0;
    std::string description;
    HistoryPlace place;
    std::optional<HistoryPlace> placeAfter;
    std::string mergeKey;
    std::int64_t lastEntryMs = 0;
    std::vector<Kept> kept;
    std::size_t bytes = 0;                 // without the materials' steps
    std::vector<const void*> stepBodies;   // the materials' steps it holds, as counted
  };
  // Material steps held by the kept records, each counted once however many hold it.
  struct StepBody {
    std::size_t holders = 0;
    std::size_t bytes = 0;
    int fixture = 0, material = 0;  // where the project may hold the same steps
    bool counted = false;           // in bodyBytes_: the project does not hold it
  };
  void Close();
  void Keep(Step& step, const Touch& touch);
  void KeepNamed(Step& step, const Touch& touch);
  void KeepOne(Step& step, const Touch& touch);
  bool Covers(const Step& step, const Touch& touch) const;
  std::size_t StepBytes(const Step& step) const;
  void Recount(Step& step);
  void HoldBodies(Step& step);
  void ReleaseBodies(Step& step);
  void HoldBody(Step& step, const Material& m, int fixture, int material);
  void CountBodies();
  void Restore(Step& step, bool undo);
  void Announce(RecordChanges::Cause cause, std::vector<Touch> records, const HistoryPlace& place);
  void Enforce();
  void DropFront();
  std::uint64_t CurrentId() const { return applied_ > 0 ? steps_[applied_ - 1].id : bottomId_; }

  Project& project_;
  const Clock& clock_;
  Limits limits_;
  std::deque<Step> steps_;
  std::size_t applied_ = 0;  // steps_[0, applied_) are applied, the rest can be redone
  std::size_t bytes_ = 0;
  std::unordered_map<const void*, StepBody> bodies_;
  std::size_t bodyBytes_ = 0;  // of bodies_ the project does not hold too
  std::uint64_t nextId_ = 1;
  std::uint64_t bottomId_ = 0;  // id of the state below the oldest step kept
  std::uint64_t savedId_ = 0;
  bool savePending_ = false;
  // The newest step may take more entries of its value (no undo, redo or save since).
  bool mergeOpen_ = false;
  bool enabled_ = true;
  std::string heldKey_;
  std::function<void(const RecordChanges&)> announce_;

  // Normalisations made while nothing could be undone, for the next step to keep.
  std::vector<Kept> preamble_;
  // The change being made.
  int depth_ = 0;
  enum class Mode : std::uint8_t { kNew, kMerge, kQuiet } mode_ = Mode::kNew;
  Step open_;
  // The records a merging change named: the step already kept them.
  std::vector<Touch> named_;
};

}  // namespace v860
