/*
 * Implements the undo history. Before an edit runs, each change copies the records it names. When
 * the outermost change closes, only the copies that differ from the project become a step. Undo
 * and redo swap the kept copies with the project's records, so after a swap the step holds the
 * other side. Nested changes add to the open step, merged entries add to the newest step, and
 * quiet normalisations join the newest applied step or wait in preamble_. Memory is counted per
 * step, with material step bodies counted once by pointer, and Enforce drops the oldest steps
 * beyond the bounds.
 */
#include "history/history.h"

#include <algorithm>
#include <utility>

namespace v860 {

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Indexes are 1-based, so 0 or anything past the count is refused. Scenes, settings and project
// touches carry no index and always pass. KeepOne drops a refused touch silently.
bool ValidRecord(const Touch& t) {
  switch (t.kind) {
    case Touch::Kind::kFixture:
    case Touch::Kind::kMaterials:
      return t.a >= 1 && t.a <= kFixtures;
    case Touch::Kind::kMaterial:
      return t.a >= 1 && t.a <= kFixtures && t.b >= 1 && t.b <= kMaterialsPerFixture;
    case Touch::Kind::kProgram:
      return t.a >= 1 && t.a <= kPrograms;
    case Touch::Kind::kScene:
      return t.a >= 1 && t.a <= kScenes;
    default:
      return true;
  }
}

// Counts capacity rather than size: that is how much the text has reserved.
std::size_t TextBytes(const Text& text) { return text.capacity() * sizeof(Text::value_type); }

std::size_t FixtureBytes(const Fixture& f) {
  std::size_t bytes = sizeof(Fixture) + TextBytes(f.name);
  for (const Text& d : f.channelDescription) bytes += TextBytes(d);
  return bytes;
}

// Without its steps: the history counts those once per body (History::bodies_).
std::size_t MaterialBytes(const Material& m) {
  return sizeof(Material) + TextBytes(m.name) + m.addressList.capacity() * sizeof(int);
}

// Counts the steps the program stores, not a container's capacity.
std::size_t ProgramBytes(const Program& p) { return sizeof(Program) + p.StoredSteps() * sizeof(ProgramStep); }

// sizeof(t) already covers the fixed arrays, so only the heap-held strings are added.
std::size_t TopLevelBytes(const History::TopLevel& t) {
  std::size_t bytes = sizeof(t) + t.identity.parameterPassword.capacity() + t.identity.otherPassword.capacity() +
                      t.identity.versionText.capacity() + TextBytes(t.identity.fileNameText) +
                      t.identity.identificationText.capacity();
  for (const std::string& code : t.settings.infraredCode) bytes += code.capacity();
  return bytes;
}

// The aggregate initialiser follows TopLevel's field order.
History::TopLevel TakeTopLevel(const Project& p) {
  return {p.settings, p.wallPanelToVodScene, p.items, p.identity, p.reservedOffsets};
}

void SwapTopLevel(Project& p, History::TopLevel& t) {
  std::swap(p.settings, t.settings);
  std::swap(p.wallPanelToVodScene, t.wallPanelToVodScene);
  std::swap(p.items, t.items);
  std::swap(p.identity, t.identity);
  std::swap(p.reservedOffsets, t.reservedOffsets);
}

bool TopLevelEqual(const Project& p, const History::TopLevel& t) {
  return p.settings == t.settings && p.wallPanelToVodScene == t.wallPanelToVodScene && p.items == t.items &&
         p.identity == t.identity && p.reservedOffsets == t.reservedOffsets;
}

// Copies the record as it is now, before the edit. Any kind without its own case, such as
// kProject, copies the whole project onto the heap. Groups never reach here because Keep expands
// them first.
History::Value Take(const Project& p, const Touch& t) {
  switch (t.kind) {
    case Touch::Kind::kFixture:
      return p.fixtures[At(t.a)];
    case Touch::Kind::kMaterial:
      return p.materials[At(t.a)][At(t.b)];
    case Touch::Kind::kProgram:
      return p.programs[At(t.a)];
    case Touch::Kind::kScene:
      return p.scenes[At(t.a)];
    case Touch::Kind::kSettings:
      return TakeTopLevel(p);
    default:
      return std::make_unique<Project>(p);
  }
}

// A swap leaves the kept value holding what the project held. Swapping again restores it, which
// lets one step serve both undo and redo. The variant's type always matches the kind because Take
// built it from the same touch.
void SwapWith(Project& p, History::Kept& k) {
  const Touch& t = k.what;
  switch (t.kind) {
    case Touch::Kind::kFixture:
      std::swap(p.fixtures[At(t.a)], std::get<Fixture>(k.value));
      break;
    case Touch::Kind::kMaterial:
      std::swap(p.materials[At(t.a)][At(t.b)], std::get<Material>(k.value));
      break;
    case Touch::Kind::kProgram:
      std::swap(p.programs[At(t.a)], std::get<Program>(k.value));
      break;
    case Touch::Kind::kScene:
      std::swap(p.scenes[At(t.a)], std::get<Scene>(k.value));
      break;
    case Touch::Kind::kSettings:
      SwapTopLevel(p, std::get<History::TopLevel>(k.value));
      break;
    default:
      std::swap(p, *std::get<std::unique_ptr<Project>>(k.value));
      break;
  }
}

bool Unchanged(const Project& p, const History::Kept& k) {
  const Touch& t = k.what;
  switch (t.kind) {
    case Touch::Kind::kFixture:
      return p.fixtures[At(t.a)] == std::get<Fixture>(k.value);
    case Touch::Kind::kMaterial:
      return p.materials[At(t.a)][At(t.b)] == std::get<Material>(k.value);
    case Touch::Kind::kProgram:
      return p.programs[At(t.a)] == std::get<Program>(k.value);
    case Touch::Kind::kScene:
      return p.scenes[At(t.a)] == std::get<Scene>(k.value);
    case Touch::Kind::kSettings:
      return TopLevelEqual(p, std::get<History::TopLevel>(k.value));
    default:
      return p == *std::get<std::unique_ptr<Project>>(k.value);
  }
}

// In the whole-project case, sizeof(Project) stands for the fixed part. Each fixture and material
// then adds only its heap text, and each program its stored steps. Material step bodies are left
// to bodies_, as they are for single materials.
std::size_t KeptBytes(const History::Kept& k) {
  const Touch& t = k.what;
  switch (t.kind) {
    case Touch::Kind::kFixture:
      return FixtureBytes(std::get<Fixture>(k.value));
    case Touch::Kind::kMaterial:
      return MaterialBytes(std::get<Material>(k.value));
    case Touch::Kind::kProgram:
      return ProgramBytes(std::get<Program>(k.value));
    case Touch::Kind::kScene:
      return sizeof(Scene);
    case Touch::Kind::kSettings:
      return TopLevelBytes(std::get<History::TopLevel>(k.value));
    default: {
      const Project& kept = *std::get<std::unique_ptr<Project>>(k.value);
      std::size_t bytes = sizeof(Project) + TopLevelBytes(TakeTopLevel(kept));
      for (int f = 1; f <= kFixtures; ++f) {
        bytes += FixtureBytes(kept.fixtures[At(f)]) - sizeof(Fixture);
        for (int m = 1; m <= kMaterialsPerFixture; ++m)
          bytes += MaterialBytes(kept.materials[At(f)][At(m)]) - sizeof(Material);
      }
      for (int i = 1; i <= kPrograms; ++i) bytes += kept.programs[At(i)].StoredSteps() * sizeof(ProgramStep);
      return bytes;
    }
  }
}

std::vector<Touch> KeptRecords(const std::vector<History::Kept>& kept) {
  std::vector<Touch> records;
  records.reserve(kept.size());
  for (const History::Kept& k : kept) records.push_back(k.what);
  return records;
}

}  // namespace

// A disabled history hands out a null change, and closing that does nothing.
HistoryChange::~HistoryChange() {
  if (history_) history_->Close();
}

// A kept whole project covers every record, since swapping it back restores them all. Skipping
// covered records also keeps the earliest copy, which is the state from before the step.
bool History::Covers(const Step& step, const Touch& touch) const {
  return std::any_of(step.kept.begin(), step.kept.end(),
                     [&](const Kept& k) { return k.what == touch || k.what.kind == Touch::Kind::kProject; });
}

void History::KeepOne(Step& step, const Touch& touch) {
  if (!ValidRecord(touch) || Covers(step, touch)) return;
  step.kept.push_back({touch, Take(project_, touch)});
}

// Groups become single records. For example, Materials(3) keeps Material(3,1) through
// Material(3,40), and Scenes() keeps Scene(1) through Scene(50). An invalid fixture in a
// kMaterials touch keeps nothing.
void History::Keep(Step& step, const Touch& touch) {
  switch (touch.kind) {
    case Touch::Kind::kMaterials:
      if (!ValidRecord(touch)) return;
      for (int m = 1; m <= kMaterialsPerFixture; ++m) KeepOne(step, Touch::Material(touch.a, m));
      return;
    case Touch::Kind::kScenes:
      for (int s = 1; s <= kScenes; ++s) KeepOne(step, Touch::Scene(s));
      return;
    default:
      KeepOne(step, touch);
  }
}

// In merge mode, named_ lists each record the entry touched, without duplicates and with groups
// expanded as Keep does. A record the merged step already held is still announced, because Keep
// skips it but the name is still recorded.
void History::KeepNamed(Step& step, const Touch& touch) {
  Keep(step, touch);
  if (mode_ != Mode::kMerge) return;
  // Announced as the records it stands for, as a new step's are.
  const auto name = [this](const Touch& t) {
    if (ValidRecord(t) && std::find(named_.begin(), named_.end(), t) == named_.end()) named_.push_back(t);
  };
  if (touch.kind == Touch::Kind::kMaterials && ValidRecord(touch))
    for (int m = 1; m <= kMaterialsPerFixture; ++m) name(Touch::Material(touch.a, m));
  else if (touch.kind == Touch::Kind::kScenes)
    for (int s = 1; s <= kScenes; ++s) name(Touch::Scene(s));
  else if (touch.kind != Touch::Kind::kMaterials)
    name(touch);
}

// Takes one of three paths. A nested call adds to the open or merging step. An entry whose key and
// place match the newest step, when nothing can be redone, merges if the key is held or the pause
// is under 1000 ms. Anything else opens a new step. For example, entries at 0 ms and 600 ms merge,
// while one at 1600 ms does not, because the pause is measured from 600.
HistoryChange History::Change(std::string_view description, std::initializer_list<Touch> touched, HistoryPlace place,
                              std::string_view mergeKey) {
  // Being disabled only stops an outermost change. Inside an open change the depth still counts,
  // so Close stays balanced.
  if (!enabled_ && depth_ == 0) return HistoryChange(nullptr);
  if (depth_++ > 0) {
    // Part of the change already open (or of the step it merges into).
    Step& into = mode_ == Mode::kMerge ? steps_[applied_ - 1] : open_;
    for (const Touch& t : touched) KeepNamed(into, t);
    return HistoryChange(this);
  }
  if (!mergeKey.empty() && mergeOpen_ && applied_ == steps_.size() && applied_ > 0) {
    Step& top = steps_[applied_ - 1];
    const bool held = !heldKey_.empty() && heldKey_ == mergeKey;
    if (top.mergeKey == mergeKey && top.place == place && (held || clock_.NowMs() - top.lastEntryMs < kMergePauseMs)) {
      mode_ = Mode::kMerge;
      named_.clear();
      for (const Touch& t : touched) KeepNamed(top, t);
      return HistoryChange(this);
    }
  }
  mode_ = Mode::kNew;
  open_ = Step{};
  open_.description = description;
  open_.place = place;
  open_.mergeKey = mergeKey;
  for (const Touch& t : touched) Keep(open_, t);
  return HistoryChange(this);
}

// Ignored in quiet mode, because a normalisation has no place of its own.
void History::SetPlaceAfter(const HistoryPlace& place) {
  if (depth_ == 0) return;
  if (mode_ == Mode::kNew)
    open_.placeAfter = place;
  else if (mode_ == Mode::kMerge)
    steps_[applied_ - 1].placeAfter = place;
}

// Never merges by key. It joins a step only in Close.
HistoryChange History::Quiet(std::initializer_list<Touch> touched) {
  if (!enabled_ && depth_ == 0) return HistoryChange(nullptr);
  if (depth_++ > 0) {
    Step& into = mode_ == Mode::kMerge ? steps_[applied_ - 1] : open_;
    for (const Touch& t : touched) KeepNamed(into, t);
    return HistoryChange(this);
  }
  mode_ = Mode::kQuiet;
  open_ = Step{};
  for (const Touch& t : touched) Keep(open_, t);
  return HistoryChange(this);
}

// Only the outermost close acts.
void History::Close() {
  if (--depth_ > 0) return;
  // A save requested during the change is applied after the step exists, so the saved id names the
  // state that includes this change.
  const bool save = std::exchange(savePending_, false);
  if (mode_ == Mode::kMerge) {
    Step& top = steps_[applied_ - 1];
    // The pause counts from the latest entry, so steady typing keeps merging.
    top.lastEntryMs = clock_.NowMs();
    const HistoryPlace place = top.place;
    Recount(top);
    Enforce();
    if (save) MarkSaved();
    Announce(RecordChanges::Cause::kCommit, std::exchange(named_, {}), place);
    return;
  }
  // Records the change left as they were are not kept.
  std::erase_if(open_.kept, [&](const Kept& k) { return Unchanged(project_, k); });
  // Nothing changed, so no step is made and nothing is announced. Steps that could be redone stay
  // redoable.
  if (open_.kept.empty()) {
    open_ = Step{};
    if (save) MarkSaved();
    return;
  }
  std::vector<Touch> changed = KeptRecords(open_.kept);
  // A normalisation has no place of its own: its first record.
  const HistoryPlace place = mode_ == Mode::kQuiet ? HistoryPlace{changed.front(), 0, 0} : open_.place;
  if (mode_ == Mode::kQuiet) {
    // The top step's earlier copy wins for records it already holds. New copies go to the end, so
    // undo, which runs newest first, swaps them back before the step's own records.
    if (applied_ > 0) {
      Step& top = steps_[applied_ - 1];
      for (Kept& k : open_.kept)
        if (!Covers(top, k.what)) top.kept.push_back(std::move(k));
      Recount(top);
      Enforce();
    } else {
      // Nothing to join yet: the first step will take it.
      for (Kept& k : open_.kept)
        if (!std::any_of(preamble_.begin(), preamble_.end(), [&](const Kept& p) { return p.what == k.what; }))
          preamble_.push_back(std::move(k));
    }
    open_ = Step{};
    if (save) MarkSaved();
    Announce(RecordChanges::Cause::kCommit, std::move(changed), place);
    return;
  }
  // A new step: whatever could be redone is gone.
  while (steps_.size() > applied_) {
    // The step's bytes and bodies are released before it is popped, so the totals stay exact.
    bytes_ -= steps_.back().bytes;
    ReleaseBodies(steps_.back());
    steps_.pop_back();
  }
  if (!preamble_.empty()) {
    // Kept before the step's own records: undo restores them last.
    for (Kept& k : open_.kept) preamble_.push_back(std::move(k));
    open_.kept = std::move(preamble_);
    preamble_.clear();
  }
  // nextId_ only grows, so each state gets an id no other state has. That is what Dirty compares
  // against savedId_.
  open_.id = nextId_++;
  open_.lastEntryMs = clock_.NowMs();
  open_.bytes = StepBytes(open_);
  bytes_ += open_.bytes;
  HoldBodies(open_);
  steps_.push_back(std::move(open_));
  open_ = Step{};
  applied_ = steps_.size();
  mergeOpen_ = true;
  // May drop the oldest steps. The new step stays, because Enforce always leaves at least one.
  Enforce();
  if (save) MarkSaved();
  Announce(RecordChanges::Cause::kCommit, std::move(changed), place);
}

void History::Announce(RecordChanges::Cause cause, std::vector<Touch> records, const HistoryPlace& place) {
  if (!announce_ || records.empty()) return;
  announce_(RecordChanges{cause, std::move(records), place});
}

// kept.capacity counts the vector's slots. KeptBytes adds what each kept value owns beyond its
// slot, without material steps.
std::size_t History::StepBytes(const Step& step) const {
  std::size_t bytes =
      sizeof(Step) + step.description.capacity() + step.mergeKey.capacity() + step.kept.capacity() * sizeof(Kept);
  for (const Kept& k : step.kept) bytes += KeptBytes(k);
  return bytes;
}

// Called after a swap or after records were added, when the values differ. Bodies are released
// before being held again, so a body only this step held is re-added with a fresh counted flag.
void History::Recount(Step& step) {
  bytes_ -= step.bytes;
  step.bytes = StepBytes(step);
  bytes_ += step.bytes;
  ReleaseBodies(step);
  HoldBodies(step);
}

// Bodies are keyed by their StepsIdentity pointer, and a null identity counts nothing. The first
// holder records the size and the place where the project might share the same steps. The body is
// counted only when the project's material there does not share them.
void History::HoldBody(Step& step, const Material& m, int fixture, int material) {
  const void* body = m.StepsIdentity();
  if (!body) return;
  StepBody& held = bodies_[body];
  if (held.holders++ == 0) {
    // This assignment also sets holders to 1, replacing the zero the increment started from.
    held = {1, m.StepBytes(), fixture, material, false};
    held.counted = project_.materials[At(fixture)][At(material)].StepsIdentity() != body;
    if (held.counted) bodyBytes_ += held.bytes;
  }
  step.stepBodies.push_back(body);
}

void History::HoldBodies(Step& step) {
  for (const Kept& k : step.kept) {
    if (k.what.kind == Touch::Kind::kMaterial) {
      HoldBody(step, std::get<Material>(k.value), k.what.a, k.what.b);
    } else if (k.what.kind == Touch::Kind::kProject) {
      const Project& kept = *std::get<std::unique_ptr<Project>>(k.value);
      for (int f = 1; f <= kFixtures; ++f)
        for (int m = 1; m <= kMaterialsPerFixture; ++m) HoldBody(step, kept.materials[At(f)][At(m)], f, m);
    }
  }
}

// When the last holder lets go, the body is removed, and its bytes are subtracted only if they
// were counted.
void History::ReleaseBodies(Step& step) {
  for (const void* body : step.stepBodies) {
    const auto it = bodies_.find(body);
    if (it == bodies_.end() || --it->second.holders > 0) continue;
    if (it->second.counted) bodyBytes_ -= it->second.bytes;
    bodies_.erase(it);
  }
  step.stepBodies.clear();
}

void History::CountBodies() {
  // The project may have copied steps it shared with a kept record (a step chosen, the
  // editor entered again): from then on the kept ones are the history's alone.
  bodyBytes_ = 0;
  // Every counted flag is recomputed from scratch against the project as it is now.
  for (auto& [body, held] : bodies_) {
    held.counted = project_.materials[At(held.fixture)][At(held.material)].StepsIdentity() != body;
    if (held.counted) bodyBytes_ += held.bytes;
  }
}

void History::Restore(Step& step, bool undo) {
  // Records kept later hold later states: undo swaps them back newest first, redo oldest first.
  // The step now holds the project's records of before: other steps' bodies.
  ReleaseBodies(step);
  if (undo)
    for (auto k = step.kept.rbegin(); k != step.kept.rend(); ++k) SwapWith(project_, *k);
  else
    for (Kept& k : step.kept) SwapWith(project_, k);
  Recount(step);
  CountBodies();
}

// Turning mergeOpen_ off stops the next entry from joining a step that has just been undone. The
// announcement lists the kept records after they have been swapped.
std::optional<Restored> History::Undo() {
  if (!CanUndo()) return std::nullopt;
  Step& step = steps_[--applied_];
  Restore(step, true);
  mergeOpen_ = false;
  Restored restored{step.place, step.description, true};
  Announce(RecordChanges::Cause::kUndo, KeptRecords(step.kept), restored.place);
  return restored;
}

std::optional<Restored> History::Redo() {
  if (!CanRedo()) return std::nullopt;
  Step& step = steps_[applied_++];
  // preamble_ only fills while nothing is applied. Once a step is reapplied, those normalisations
  // are discarded rather than joined to a later step.
  preamble_.clear();
  Restore(step, false);
  mergeOpen_ = false;
  // A redo shows placeAfter when the change set one, for example where deleting a step left the
  // editor. Otherwise it shows the step's place.
  Restored restored{step.placeAfter.value_or(step.place), step.description, false};
  Announce(RecordChanges::Cause::kRedo, KeptRecords(step.kept), restored.place);
  return restored;
}

void History::MarkSaved() {
  // Inside a change the saved id would be wrong, so Close applies the save once the step exists.
  if (depth_ > 0) {
    savePending_ = true;
    return;
  }
  savedId_ = CurrentId();
  // The saved step must stay as saved: a later entry makes a new one.
  mergeOpen_ = false;
}

void History::SetLimits(Limits limits) {
  limits_ = limits;
  Enforce();
}

// bottomId_ takes the dropped step's id, so once all remaining steps are undone CurrentId still
// names the right state. When nothing is applied the dropped step was not applied either, and the
// bottom stays as it is.
void History::DropFront() {
  Step& front = steps_.front();
  bytes_ -= front.bytes;
  ReleaseBodies(front);
  if (applied_ > 0) {
    bottomId_ = front.id;
    --applied_;
  }
  steps_.pop_front();
}

void History::Enforce() {
  // Oldest first; the newest step stays even when it alone is above the byte bound.
  CountBodies();
  while (steps_.size() > limits_.steps || (Bytes() > limits_.bytes && steps_.size() > 1)) DropFront();
}

void History::Clear() {
  steps_.clear();
  preamble_.clear();
  applied_ = 0;
  bytes_ = 0;
  bodies_.clear();
  bodyBytes_ = 0;
  // A fresh id that savedId_ cannot equal, so after clearing the project counts as unsaved. An
  // open change, if any, is left as it is.
  bottomId_ = nextId_++;
  mergeOpen_ = false;
}

}  // namespace v860
