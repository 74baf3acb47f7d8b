/*
 * Converts a Project to a JSON text and reads such a text back into a Project. Export writes a
 * format tag, version 1, reserved offsets, settings, the wall-panel table, then only those
 * fixtures, materials and programs that differ from a default-constructed one, and every scene.
 * Import parses the text, checks the format tag, then walks each object's members in document
 * order, matching keys against the field tables or fixed names and checking type, length and range
 * before writing into the caller's Project. All import helpers share one Importer, which keeps the
 * first failure as "path: message" in the caller's error string; sections or fields the text does
 * not name keep whatever the Project already held.
 */
#include "project/project_json.h"

#include <algorithm>
#include <functional>

#include "project/json.h"

namespace v860 {

namespace {

// One settings field: its JSON key and a pointer to the int member it reads and writes, so a
// single table drives both export and import.
struct SettingField {
  const char* name;
  int GlobalSettings::*field;
};
// Export writes these keys in this order, with infraredCode slipped in right after climaxDuration;
// import looks keys up here in any order and checks every value against 0..255.
constexpr SettingField kSettingFields[] = {
    {"micShakeTime", &GlobalSettings::micShakeTime},
    {"micShakeMode", &GlobalSettings::micShakeMode},
    {"powerOnScene", &GlobalSettings::powerOnScene},
    {"voiceDuration", &GlobalSettings::voiceDuration},
    {"climaxDuration", &GlobalSettings::climaxDuration},
    {"exhaustFan1PowerOn", &GlobalSettings::exhaustFan1PowerOn},
    {"exhaustFan1Channel", &GlobalSettings::exhaustFan1Channel},
    {"exhaustFan2PowerOn", &GlobalSettings::exhaustFan2PowerOn},
    {"exhaustFan2Channel", &GlobalSettings::exhaustFan2Channel},
    {"clearManualRelays", &GlobalSettings::clearManualRelays},
    {"sceneIndependentTime", &GlobalSettings::sceneIndependentTime},
    {"fastBeatEnabled", &GlobalSettings::fastBeatEnabled},
    {"fastBeatEnterLevel", &GlobalSettings::fastBeatEnterLevel},
    {"fastBeatExitLevel", &GlobalSettings::fastBeatExitLevel},
    {"airConSelection", &GlobalSettings::airConSelection},
    {"airCon860T", &GlobalSettings::airCon860T},
    {"valve860T", &GlobalSettings::valve860T},
    {"exhaust860T", &GlobalSettings::exhaust860T},
    {"smokeMachine", &GlobalSettings::smokeMachine},
};

// One scene field: JSON key plus pointer to the Scene int member, used the same way as
// SettingField.
struct SceneField {
  const char* name;
  int Scene::*field;
};
// Scene fields written after the four program and relay lists; on import each is range-checked to
// 0..255.
constexpr SceneField kSceneFields[] = {
    {"micShakeProgram", &Scene::micShakeProgram},
    {"cheeringProgram", &Scene::cheeringProgram},
    {"booingProgram", &Scene::booingProgram},
    {"smokeProgram", &Scene::smokeProgram},
    {"djAudioProgram", &Scene::djAudioProgram},
    {"vodAudioProgram", &Scene::vodAudioProgram},
    {"boxAudioProgram", &Scene::boxAudioProgram},
    {"lineAudioProgram", &Scene::lineAudioProgram},
    {"pipVideoProgram", &Scene::pipVideoProgram},
    {"boxVideoProgram", &Scene::boxVideoProgram},
    {"vodVideoProgram", &Scene::vodVideoProgram},
    {"holdBassProgram", &Scene::holdBassProgram},
    {"programStepMode", &Scene::programStepMode},
    {"dmxControl", &Scene::dmxControl},
    {"micEffect", &Scene::micEffect},
    {"audioSource", &Scene::audioSource},
    {"videoSource", &Scene::videoSource},
    {"voiceControlDuration", &Scene::voiceControlDuration},
};

// First index of project.items exported as "reservedItems"; import entry k lands at items[140 + k
// - 1], so entry 1 is items[140].
constexpr int kReservedItemFirst = 140;

// Turns a 1-based or 0-based int index into size_t for subscripting; it does no range check, so
// callers pass indexes already in bounds.
std::size_t Z(int i) { return static_cast<std::size_t>(i); }

// ---- Export ----

template <typename Get>
void Ints(JsonWriter& w, const char* key, int from, int to, Get get) {
  // Writes key and an array of get(i) for i from `from` to `to` inclusive; when from > to the
  // array is empty, as for an empty addressList.
  w.Key(key);
  w.BeginArray(true);
  for (int i = from; i <= to; ++i) w.Integer(get(i));
  w.EndArray();
}

void Int(JsonWriter& w, const char* key, std::int64_t v) {
  w.Key(key);
  w.Integer(v);
}

// Writes the "settings" object from kSettingFields, with the infrared codes 1..kInfraredCodes
// inserted after climaxDuration (index 0 is not written) and the reserved items last.
void ExportSettings(JsonWriter& w, const Project& p) {
  w.Key("settings");
  w.BeginObject();
  for (const SettingField& f : kSettingFields) {
    Int(w, f.name, p.settings.*f.field);
    if (std::string_view(f.name) == "climaxDuration") {
      w.Key("infraredCode");
      w.BeginArray(true);
      for (int i = 1; i <= kInfraredCodes; ++i) w.String(p.settings.infraredCode[Z(i)]);
      w.EndArray();
    }
  }
  Ints(w, "reservedItems", kReservedItemFirst, kItems, [&](int i) { return p.items[Z(i)]; });
  w.EndObject();
}

// Writes one fixture; descriptions and unit addresses are written for every slot up to kChannels
// and kUnits, whatever channelCount and unitCount say.
void ExportFixture(JsonWriter& w, const Project& p, int f) {
  const Fixture& fx = p.fixtures[Z(f)];
  w.BeginObject();
  Int(w, "fixture", f);
  w.Key("name");
  w.String(fx.name);
  Int(w, "channelCount", fx.channelCount);
  Int(w, "unitCount", fx.unitCount);
  w.Key("channelDescription");
  w.BeginArray(true);
  for (int ch = 1; ch <= kChannels; ++ch) w.String(fx.channelDescription[Z(ch)]);
  w.EndArray();
  Ints(w, "unitAddress", 1, kUnits, [&](int u) { return fx.unitAddress[Z(u)]; });
  w.EndObject();
}

// Writes one material; the value and fade grids are sized by the fixture's unit and channel
// counts, clamped into the array bounds, while channelUsed always has kChannels entries.
void ExportMaterial(JsonWriter& w, const Project& p, int f, int m) {
  const Fixture& fx = p.fixtures[Z(f)];
  const Material& mat = p.MaterialAt(f, m);
  // Clamping keeps a stored count outside 0..kUnits or 0..kChannels from walking past the grids; a
  // negative count gives empty rows.
  const int units = std::clamp(fx.unitCount, 0, kUnits);
  const int channels = std::clamp(fx.channelCount, 0, kChannels);
  w.BeginObject();
  Int(w, "fixture", f);
  Int(w, "material", m);
  w.Key("name");
  w.String(mat.name);
  Ints(w, "channelUsed", 1, kChannels, [&](int ch) { return mat.channelUsed[Z(ch)]; });
  Int(w, "stepCount", mat.stepCount);
  Int(w, "triggerMode", mat.triggerMode);
  Int(w, "callMode", mat.callMode);
  Int(w, "addressCount", mat.addressCount);
  // addressList is a 0-based vector, so the 1-based k is shifted back; its length, not
  // addressCount, sets the array size.
  Ints(w, "addressList", 1, static_cast<int>(mat.addressList.size()), [&](int k) { return mat.addressList[Z(k - 1)]; });
  w.Key("steps");
  w.BeginArray();
  // Writes one step's grid through a Material getter (Value or Fade): one inner array per unit,
  // one integer per channel.
  auto grid = [&](const char* key, int s, std::uint8_t (Material::*get)(int, int, int) const) {
    w.Key(key);
    w.BeginArray(true);
    for (int u = 1; u <= units; ++u) {
      w.BeginArray(true);
      for (int ch = 1; ch <= channels; ++ch) w.Integer((mat.*get)(s, u, ch));
      w.EndArray();
    }
    w.EndArray();
  };
  // Only steps 1..stepCount are written, clamped to kMaterialSteps so a large count cannot index
  // past the step storage.
  for (int s = 1; s <= std::clamp(mat.stepCount, 0, kMaterialSteps); ++s) {
    w.BeginObject();
    Int(w, "stepTime", mat.StepTime(s));
    Int(w, "stepSeparator", mat.StepSeparator(s));
    grid("value", s, &Material::Value);
    bool anyFade = false;
    // The scan stops at the first non-zero fade; a step whose fades are all zero gets no "fade"
    // key, and on import an absent "fade" leaves that step's fades as they were in the Project.
    for (int u = 1; u <= units && !anyFade; ++u)
      for (int ch = 1; ch <= channels && !anyFade; ++ch) anyFade = mat.Fade(s, u, ch) != 0;
    if (anyFade) grid("fade", s, &Material::Fade);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

// Writes a kFixtures by kProgramSlots table of slot bytes, row f and column k both counted from 1.
template <typename Table>
void SlotGrid(JsonWriter& w, const char* key, const Table& slots) {
  w.Key(key);
  w.BeginArray(true);
  for (int f = 1; f <= kFixtures; ++f) {
    w.BeginArray(true);
    for (int k = 1; k <= kProgramSlots; ++k) w.Integer(slots[Z(f)][Z(k)]);
    w.EndArray();
  }
  w.EndArray();
}

// Writes one program; steps are looked up with FindStep, and a step it does not return is written
// from the all-zero kEmpty so every index up to stepCount gets an object.
void ExportProgram(JsonWriter& w, const Program& prog, int i) {
  w.BeginObject();
  Int(w, "program", i);
  Int(w, "stepCount", prog.stepCount);
  Int(w, "bassStep", prog.bassStep);
  SlotGrid(w, "globalMaterialSlot", prog.globalMaterialSlot);
  w.Key("steps");
  w.BeginArray();
  // A default ProgramStep shared across calls; it is only read, and its runTime, counts and slots
  // all export as zeros.
  static const ProgramStep kEmpty{};
  for (int s = 1; s <= std::clamp(prog.stepCount, 0, kProgramSteps); ++s) {
    const ProgramStep* st = prog.FindStep(s);
    if (!st) st = &kEmpty;
    w.BeginObject();
    Int(w, "runTime", st->runTime);
    Int(w, "backCount", st->backCount);
    Int(w, "repeatCount", st->repeatCount);
    SlotGrid(w, "materialSlot", st->materialSlot);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

// Writes every field of one scene; the three program lists have fixed lengths 10, 10 and 4.
void ExportScene(JsonWriter& w, const Scene& sc, int s) {
  w.BeginObject();
  Int(w, "scene", s);
  Ints(w, "noBassPrograms", 1, 10, [&](int k) { return sc.noBassPrograms[Z(k)]; });
  Ints(w, "bassPrograms", 1, 10, [&](int k) { return sc.bassPrograms[Z(k)]; });
  Ints(w, "fastBeatPrograms", 1, 4, [&](int k) { return sc.fastBeatPrograms[Z(k)]; });
  Ints(w, "relayLevels", 1, kRelayLevels, [&](int k) { return sc.relayLevels[Z(k)]; });
  for (const SceneField& f : kSceneFields) Int(w, f.name, sc.*f.field);
  w.EndObject();
}

// ---- Import ----

class Importer {
 public:
  // Holds a reference to the caller's error string, so the Importer must not outlive it.
  explicit Importer(std::string& error) : error_(error) {}

  // Keeps only the first failure, so the message names the field that stopped the import; returns
  // false so callers can `return in.Fail(...)` or assign it to ok.
  bool Fail(const std::string& path, const std::string& what) {
    if (error_.empty()) error_ = path + ": " + what;
    return false;
  }

  // Accepts only a JSON integer, then the inclusive range check; a JSON number of another kind
  // fails with "expected an integer".
  bool Integer(const Json& v, const std::string& path, std::int64_t min, std::int64_t max, std::int64_t& out) {
    if (v.kind != Json::Kind::kInteger) return Fail(path, "expected an integer");
    return Range(v.integer, path, min, max, out);
  }
  // Narrows to T only after the range check, so each caller's min and max must fit T; uint8_t
  // fields are read with 0..255.
  template <typename T>
  bool Integer(const Json& v, const std::string& path, std::int64_t min, std::int64_t max, T& out) {
    std::int64_t x = 0;
    if (!Integer(v, path, min, max, x)) return false;
    out = static_cast<T>(x);
    return true;
  }
  // Produces messages such as "settings.micShakeMode: 300 is outside 0..255" and leaves out
  // untouched on failure.
  bool Range(std::int64_t x, const std::string& path, std::int64_t min, std::int64_t max, std::int64_t& out) {
    if (x < min || x > max)
      return Fail(path, std::to_string(x) + " is outside " + std::to_string(min) + ".." + std::to_string(max));
    out = x;
    return true;
  }
  // Limits the text to 255 units of the Json string, and copies it unchanged into the Text field.
  bool String(const Json& v, const std::string& path, Text& out) {
    if (v.kind != Json::Kind::kString) return Fail(path, "expected a text");
    if (v.string.size() > 255) return Fail(path, "longer than 255 characters");
    out = v.string;
    return true;
  }
  // Only the upper bound is checked: a shorter array is accepted and leaves the remaining entries
  // untouched.
  bool Array(const Json& v, const std::string& path, std::size_t maxSize) {
    if (!v.IsArray()) return Fail(path, "expected an array");
    if (v.Size() > maxSize) return Fail(path, "more than " + std::to_string(maxSize) + " entries");
    return true;
  }
  // An array of integers; set(k, value) with k counted from 1.
  bool Integers(const Json& v, const std::string& path, std::size_t maxSize, std::int64_t min, std::int64_t max,
                const std::function<void(int, std::int64_t)>& set) {
    // Each element is range-checked and passed to set at once, so if element 3 fails, elements 1
    // and 2 are already written.
    if (!Array(v, path, maxSize)) return false;
    for (std::size_t i = 0; i < v.Size(); ++i) {
      const std::string at = path + "[" + std::to_string(i + 1) + "]";
      const auto x = v.IntegerAt(i);
      if (!x) return Fail(at, "expected an integer");
      std::int64_t ok = 0;
      if (!Range(*x, at, min, max, ok)) return false;
      set(static_cast<int>(i + 1), ok);
    }
    return true;
  }
  // An array of rows of integers: grid[row][column], both counted from 1.
  bool Grid(const Json& v, const std::string& path, std::size_t rows, std::size_t columns, std::int64_t max,
            const std::function<void(int, int, std::int64_t)>& set) {
    // Row and column counts are upper bounds only; every cell must be an integer in 0..max, and
    // paths read like "value[3][7]" with both numbers from 1.
    if (!Array(v, path, rows)) return false;
    for (std::size_t r = 0; r < v.Size(); ++r) {
      const Json* row = v.ItemAt(r);
      const std::string at = path + "[" + std::to_string(r + 1) + "]";
      if (!row) return Fail(at, "expected an array");
      if (!Integers(*row, at, columns, 0, max, [&](int c, std::int64_t x) { set(static_cast<int>(r + 1), c, x); }))
        return false;
    }
    return true;
  }
  // Used both for whole sections and for each list entry and step.
  bool Object(const Json& v, const std::string& path) {
    if (v.kind != Json::Kind::kObject) return Fail(path, "expected an object");
    return true;
  }
  // The slot number of a list entry, checked and not seen before.
  bool SlotNumber(const Json& entry, const std::string& list, std::size_t index, const char* key, int max, int& out) {
    // The path names the entry's position, as in "fixtures[entry 4]", because the slot number is
    // not known yet; the number must lie in 1..max.
    const std::string at = list + "[entry " + std::to_string(index + 1) + "]";
    if (!Object(entry, at)) return false;
    const Json* n = entry.Find(key);
    if (!n) return Fail(at, std::string("missing \"") + key + "\"");
    return Integer(*n, at + "." + key, 1, max, out);
  }

 private:
  // The caller's string; empty means no failure has been recorded yet.
  std::string& error_;
};

// Builds a dotted path, as "programs[7].stepCount".
std::string Sub(const std::string& path, const std::string& key) { return path + "." + key; }
// Builds a slot path such as "programs[7]" from the checked slot number.
std::string Slot(const char* list, int i) { return std::string(list) + "[" + std::to_string(i) + "]"; }

// Reads the "settings" object; any key outside the table, infraredCode and reservedItems fails as
// an unknown field.
bool ImportSettings(Importer& in, const Json& v, Project& p) {
  const std::string path = "settings";
  if (!in.Object(v, path)) return false;
  for (const JsonMember& member : v.members) {
    const std::string& key = member.key;
    const Json& value = member.value;
    const std::string at = Sub(path, key);
    const auto field = std::find_if(std::begin(kSettingFields), std::end(kSettingFields),
                                    [&](const SettingField& f) { return key == f.name; });
    if (field != std::end(kSettingFields)) {
      // Writes straight through the member pointer into the int field, after the 0..255 check.
      if (!in.Integer(value, at, 0, 255, p.settings.*field->field)) return false;
    } else if (key == "infraredCode") {
      if (!in.Array(value, at, kInfraredCodes)) return false;
      for (std::size_t i = 0; i < value.Size(); ++i) {
        Text code;
        const Json* item = value.ItemAt(i);
        const std::string itemPath = at + "[" + std::to_string(i + 1) + "]";
        if (!item) return in.Fail(itemPath, "expected a text");
        if (!in.String(*item, itemPath, code)) return false;
        // Code i of the array goes to slot i + 1, mirroring export which starts at 1; the checked
        // Text is stored as UTF-8.
        p.settings.infraredCode[i + 1] = Utf8(code);
      }
    } else if (key == "reservedItems") {
      // The array may hold at most kItems - kReservedItemFirst + 1 entries, the number of items
      // from 140 to kItems.
      if (!in.Integers(value, at, kItems - kReservedItemFirst + 1, 0, 255, [&](int k, std::int64_t x) {
            p.items[Z(kReservedItemFirst + k - 1)] = static_cast<std::uint8_t>(x);
          }))
        return false;
    } else {
      return in.Fail(at, "unknown field");
    }
  }
  return true;
}

// Reads the fixtures list; each entry's slot number comes from its "fixture" key, so entries may
// appear in any order and missing fixtures keep their current contents.
bool ImportFixtures(Importer& in, const Json& list, Project& p) {
  if (!in.Array(list, "fixtures", kFixtures)) return false;
  // One flag per fixture number, index 0 unused, so a fixture listed twice fails as "listed
  // twice".
  std::array<bool, kFixtures + 1> seen{};
  for (std::size_t e = 0; e < list.Size(); ++e) {
    const Json* entry = list.ItemAt(e);
    int f = 0;
    if (!entry) return in.Fail("fixtures[entry " + std::to_string(e + 1) + "]", "expected an object");
    if (!in.SlotNumber(*entry, "fixtures", e, "fixture", kFixtures, f)) return false;
    const std::string path = Slot("fixtures", f);
    if (seen[Z(f)]) return in.Fail(path, "listed twice");
    seen[Z(f)] = true;
    Fixture& fx = p.fixtures[Z(f)];
    for (const JsonMember& member : entry->members) {
      const std::string& key = member.key;
      const Json& value = member.value;
      const std::string at = Sub(path, key);
      bool ok = true;
      // The slot key was already read by SlotNumber, so it is skipped here instead of failing as
      // an unknown field.
      if (key == "fixture") continue;
      if (key == "name") {
        ok = in.String(value, at, fx.name);
      } else if (key == "channelCount") {
        ok = in.Integer(value, at, 0, kChannels, fx.channelCount);
      } else if (key == "unitCount") {
        ok = in.Integer(value, at, 0, kUnits, fx.unitCount);
      } else if (key == "channelDescription") {
        // A failed Array check leaves ok false, which skips the loop and returns at the check
        // below.
        ok = in.Array(value, at, kChannels);
        for (std::size_t i = 0; ok && i < value.Size(); ++i) {
          const std::string itemPath = at + "[" + std::to_string(i + 1) + "]";
          const Json* item = value.ItemAt(i);
          ok = item ? in.String(*item, itemPath, fx.channelDescription[i + 1]) : in.Fail(itemPath, "expected a text");
        }
      } else if (key == "unitAddress") {
        // Unit addresses accept 0..32767; entry u goes to unitAddress[u].
        ok = in.Integers(value, at, kUnits, 0, 32767,
                         [&](int u, std::int64_t x) { fx.unitAddress[Z(u)] = static_cast<int>(x); });
      } else {
        ok = in.Fail(at, "unknown field");
      }
      if (!ok) return false;
    }
  }
  return true;
}

// Reads one material step s (from 1) into mat through its setters; value cells take 0..255 but
// fade cells only 0 or 1.
bool ImportStep(Importer& in, const Json& v, const std::string& path, Material& mat, int s) {
  if (!in.Object(v, path)) return false;
  for (const JsonMember& member : v.members) {
    const std::string& key = member.key;
    const Json& value = member.value;
    const std::string at = Sub(path, key);
    std::uint8_t byte = 0;
    bool ok = true;
    if (key == "stepTime") {
      ok = in.Integer(value, at, 0, 255, byte);
      if (ok) mat.SetStepTime(s, byte);
    } else if (key == "stepSeparator") {
      ok = in.Integer(value, at, 0, 255, byte);
      if (ok) mat.SetStepSeparator(s, byte);
    } else if (key == "value") {
      // The grid is bounded by kUnits and kChannels, not by the fixture's own counts, so it may
      // set cells the export would not write.
      ok = in.Grid(value, at, kUnits, kChannels, 255,
                   [&](int u, int ch, std::int64_t x) { mat.SetValue(s, u, ch, static_cast<std::uint8_t>(x)); });
    } else if (key == "fade") {
      ok = in.Grid(value, at, kUnits, kChannels, 1,
                   [&](int u, int ch, std::int64_t x) { mat.SetFade(s, u, ch, static_cast<std::uint8_t>(x)); });
    } else {
      ok = in.Fail(at, "unknown field");
    }
    if (!ok) return false;
  }
  return true;
}

// Reads the materials list; each entry is addressed by both its "fixture" and "material" numbers,
// each checked before the pair is used.
bool ImportMaterials(Importer& in, const Json& list, Project& p) {
  if (!in.Array(list, "materials", kFixtures * kMaterialsPerFixture)) return false;
  // Flattened seen table: with M materials per fixture, fixture f, material m maps to f * (M + 1)
  // + m, e.g. M = 10, f = 2, m = 3 gives 25; the size covers f up to kFixtures and m up to M.
  std::vector<bool> seen(Z((kFixtures + 1) * (kMaterialsPerFixture + 1)));
  for (std::size_t e = 0; e < list.Size(); ++e) {
    const Json* entry = list.ItemAt(e);
    int f = 0, m = 0;
    if (!entry) return in.Fail("materials[entry " + std::to_string(e + 1) + "]", "expected an object");
    if (!in.SlotNumber(*entry, "materials", e, "fixture", kFixtures, f)) return false;
    if (!in.SlotNumber(*entry, "materials", e, "material", kMaterialsPerFixture, m)) return false;
    // Path such as "materials[2][3]", used for every message about this entry.
    const std::string path = "materials[" + std::to_string(f) + "][" + std::to_string(m) + "]";
    if (seen[Z(f * (kMaterialsPerFixture + 1) + m)]) return in.Fail(path, "listed twice");
    seen[Z(f * (kMaterialsPerFixture + 1) + m)] = true;
    Material& mat = p.MaterialAt(f, m);
    for (const JsonMember& member : entry->members) {
      const std::string& key = member.key;
      const Json& value = member.value;
      const std::string at = Sub(path, key);
      bool ok = true;
      if (key == "fixture" || key == "material") continue;
      if (key == "name") {
        ok = in.String(value, at, mat.name);
      } else if (key == "channelUsed") {
        ok = in.Integers(value, at, kChannels, 0, 255,
                         [&](int ch, std::int64_t x) { mat.channelUsed[Z(ch)] = static_cast<std::int16_t>(x); });
      } else if (key == "stepCount") {
        // stepCount is checked against kMaterialSteps, the same bound export clamps to.
        ok = in.Integer(value, at, 0, kMaterialSteps, mat.stepCount);
      } else if (key == "triggerMode") {
        ok = in.Integer(value, at, 0, 255, mat.triggerMode);
      } else if (key == "callMode") {
        ok = in.Integer(value, at, 0, 255, mat.callMode);
      } else if (key == "addressCount") {
        ok = in.Integer(value, at, 0, kMaxAddresses, mat.addressCount);
      } else if (key == "addressList") {
        // Cleared first so the listed addresses replace the old ones instead of being appended;
        // addressCount is read on its own and not compared with this list.
        mat.addressList.clear();
        ok = in.Integers(value, at, kMaxAddresses, 0, 32767,
                         [&](int, std::int64_t x) { mat.addressList.push_back(static_cast<int>(x)); });
      } else if (key == "steps") {
        ok = in.Array(value, at, kMaterialSteps);
        for (std::size_t s = 0; ok && s < value.Size(); ++s) {
          const std::string stepPath = at + "[" + std::to_string(s + 1) + "]";
          const Json* step = value.ItemAt(s);
          ok = step ? ImportStep(in, *step, stepPath, mat, static_cast<int>(s + 1))
                    : in.Fail(stepPath, "expected an object");
        }
      } else {
        ok = in.Fail(at, "unknown field");
      }
      if (!ok) return false;
    }
  }
  return true;
}

// Reads a kFixtures by kProgramSlots table of 0..255 bytes into slots[f][k], both from 1.
template <typename Table>
bool ImportSlotGrid(Importer& in, const Json& v, const std::string& path, Table& slots) {
  return in.Grid(v, path, kFixtures, kProgramSlots, 255,
                 [&](int f, int k, std::int64_t x) { slots[Z(f)][Z(k)] = static_cast<std::uint8_t>(x); });
}

// Reads the programs list; each step is assembled in a local ProgramStep and stored only when the
// whole step read succeeded.
bool ImportPrograms(Importer& in, const Json& list, Project& p) {
  if (!in.Array(list, "programs", kPrograms)) return false;
  std::array<bool, kPrograms + 1> seen{};
  for (std::size_t e = 0; e < list.Size(); ++e) {
    const Json* entry = list.ItemAt(e);
    int i = 0;
    if (!entry) return in.Fail("programs[entry " + std::to_string(e + 1) + "]", "expected an object");
    if (!in.SlotNumber(*entry, "programs", e, "program", kPrograms, i)) return false;
    const std::string path = Slot("programs", i);
    if (seen[Z(i)]) return in.Fail(path, "listed twice");
    seen[Z(i)] = true;
    Program& prog = p.programs[Z(i)];
    for (const JsonMember& member : entry->members) {
      const std::string& key = member.key;
      const Json& value = member.value;
      const std::string at = Sub(path, key);
      bool ok = true;
      if (key == "program") continue;
      if (key == "stepCount") {
        ok = in.Integer(value, at, 0, kProgramSteps, prog.stepCount);
      } else if (key == "bassStep") {
        ok = in.Integer(value, at, 0, 255, prog.bassStep);
      } else if (key == "globalMaterialSlot") {
        ok = ImportSlotGrid(in, value, at, prog.globalMaterialSlot);
      } else if (key == "steps") {
        ok = in.Array(value, at, kProgramSteps);
        for (std::size_t s = 0; ok && s < value.Size(); ++s) {
          const std::string stepPath = at + "[" + std::to_string(s + 1) + "]";
          const Json* step = value.ItemAt(s);
          // A non-object step stops the loop; the false ok is returned by the check after the
          // member loop.
          if (!step || step->kind != Json::Kind::kObject) {
            ok = in.Fail(stepPath, "expected an object");
            break;
          }
          ProgramStep st;
          for (const JsonMember& member : step->members) {
            const std::string& k = member.key;
            const Json& v = member.value;
            const std::string fieldPath = Sub(stepPath, k);
            if (k == "runTime") {
              ok = in.Integer(v, fieldPath, 0, 255, st.runTime);
            } else if (k == "backCount") {
              ok = in.Integer(v, fieldPath, 0, 255, st.backCount);
            } else if (k == "repeatCount") {
              ok = in.Integer(v, fieldPath, 0, 255, st.repeatCount);
            } else if (k == "materialSlot") {
              ok = ImportSlotGrid(in, v, fieldPath, st.materialSlot);
            } else {
              ok = in.Fail(fieldPath, "unknown field");
            }
            // Stops at the first bad field; ok stays false, so the partly read step is not stored.
            if (!ok) break;
          }
          // An all-zero step is not stored through StepAt, so whatever the Project held at that
          // index is left as it was.
          if (ok && !st.IsZero()) prog.StepAt(static_cast<int>(s + 1)) = st;
        }
      } else {
        ok = in.Fail(at, "unknown field");
      }
      if (!ok) return false;
    }
  }
  return true;
}

// Reads the scenes list; all scene values, list entries included, are range-checked to 0..255.
bool ImportScenes(Importer& in, const Json& list, Project& p) {
  if (!in.Array(list, "scenes", kScenes)) return false;
  std::array<bool, kScenes + 1> seen{};
  for (std::size_t e = 0; e < list.Size(); ++e) {
    const Json* entry = list.ItemAt(e);
    int s = 0;
    if (!entry) return in.Fail("scenes[entry " + std::to_string(e + 1) + "]", "expected an object");
    if (!in.SlotNumber(*entry, "scenes", e, "scene", kScenes, s)) return false;
    const std::string path = Slot("scenes", s);
    if (seen[Z(s)]) return in.Fail(path, "listed twice");
    seen[Z(s)] = true;
    Scene& sc = p.scenes[Z(s)];
    for (const JsonMember& member : entry->members) {
      const std::string& key = member.key;
      const Json& value = member.value;
      const std::string at = Sub(path, key);
      // Reads an integer array of up to count entries into array[k], k from 1, for any of the
      // scene's int lists.
      auto ints = [&](auto& array, std::size_t count) {
        return in.Integers(value, at, count, 0, 255, [&](int k, std::int64_t x) { array[Z(k)] = static_cast<int>(x); });
      };
      const auto field = std::find_if(std::begin(kSceneFields), std::end(kSceneFields),
                                      [&](const SceneField& f) { return key == f.name; });
      bool ok = true;
      // The scene number was already read by SlotNumber; the lookup above it is simply unused for
      // this key.
      if (key == "scene") continue;
      if (field != std::end(kSceneFields)) {
        ok = in.Integer(value, at, 0, 255, sc.*field->field);
      } else if (key == "noBassPrograms") {
        ok = ints(sc.noBassPrograms, 10);
      } else if (key == "bassPrograms") {
        ok = ints(sc.bassPrograms, 10);
      } else if (key == "fastBeatPrograms") {
        ok = ints(sc.fastBeatPrograms, 4);
      } else if (key == "relayLevels") {
        ok = ints(sc.relayLevels, kRelayLevels);
      } else {
        ok = in.Fail(at, "unknown field");
      }
      if (!ok) return false;
    }
  }
  return true;
}

}  // namespace

// Builds the whole document in a fixed key order; the import accepts the same keys in any order.
std::string ProjectToJson(const Project& p) {
  JsonWriter w;
  w.BeginObject();
  w.Key("format");
  w.String(std::string_view(kProjectJsonFormat));
  Int(w, "version", 1);
  // Six offsets from a 0-based array, exported under positions 1 to 6.
  Ints(w, "reservedOffsets", 1, 6, [&](int k) { return p.reservedOffsets[Z(k - 1)]; });
  ExportSettings(w, p);
  Ints(w, "wallPanelToVodScene", 1, kScenes, [&](int s) { return p.wallPanelToVodScene[Z(s)]; });

  w.Key("fixtures");
  w.BeginArray();
  for (int f = 1; f <= kFixtures; ++f)
    if (!(p.fixtures[Z(f)] == Fixture{})) ExportFixture(w, p, f);
  w.EndArray();

  w.Key("materials");
  w.BeginArray();
  for (int f = 1; f <= kFixtures; ++f)
    for (int m = 1; m <= kMaterialsPerFixture; ++m)
      if (!(p.MaterialAt(f, m) == Material{})) ExportMaterial(w, p, f, m);
  w.EndArray();

  w.Key("programs");
  w.BeginArray();
  for (int i = 1; i <= kPrograms; ++i)
    if (!(p.programs[Z(i)] == Program{})) ExportProgram(w, p.programs[Z(i)], i);
  w.EndArray();

  w.Key("scenes");
  w.BeginArray();
  // Scenes are always written in full, default or not.
  for (int s = 1; s <= kScenes; ++s) ExportScene(w, p.scenes[Z(s)], s);
  w.EndArray();
  w.EndObject();
  return w.Take();
}

// Fills p from a text made by ProjectToJson; true only when every member was accepted, and on
// false, error holds one message.
bool ProjectFromJson(std::string_view text, Project& p, std::string& error) {
  // Cleared because Importer only records a failure while the string is empty.
  error.clear();
  JsonError parseError;
  const std::optional<Json> doc = ParseJson(text, parseError);
  if (!doc) {
    error = "line " + std::to_string(parseError.line) + ", column " + std::to_string(parseError.column) + ": " +
            parseError.message;
    return false;
  }
  Importer in(error);
  if (!in.Object(*doc, "the document")) return false;
  const Json* format = doc->Find("format");
  // The format tag is checked before any other member, wherever it appears; Json strings are Text,
  // so the tag is compared after conversion with Utf16.
  if (!format || format->kind != Json::Kind::kString || format->string != Utf16(kProjectJsonFormat))
    return in.Fail("format", std::string("expected \"") + kProjectJsonFormat + "\"");
  for (const JsonMember& member : doc->members) {
    const std::string& key = member.key;
    const Json& value = member.value;
    bool ok = true;
    if (key == "format") continue;
    if (key == "version") {
      int version = 0;
      // Only version 1 is accepted; the value is checked and then dropped.
      ok = in.Integer(value, key, 1, 1, version);
    } else if (key == "reservedOffsets") {
      // Offsets take 0..0xFFFFFFFF, the full range of the uint32_t they are stored in.
      ok = in.Integers(value, key, 6, 0, 0xFFFFFFFFLL,
                       [&](int k, std::int64_t x) { p.reservedOffsets[Z(k - 1)] = static_cast<std::uint32_t>(x); });
    } else if (key == "settings") {
      ok = ImportSettings(in, value, p);
    } else if (key == "wallPanelToVodScene") {
      ok = in.Integers(value, key, kScenes, 0, 255,
                       [&](int s, std::int64_t x) { p.wallPanelToVodScene[Z(s)] = static_cast<int>(x); });
    } else if (key == "fixtures") {
      ok = ImportFixtures(in, value, p);
    } else if (key == "materials") {
      ok = ImportMaterials(in, value, p);
    } else if (key == "programs") {
      ok = ImportPrograms(in, value, p);
    } else if (key == "scenes") {
      ok = ImportScenes(in, value, p);
    } else {
      // Any other top-level key stops the import; members read before it stay written into p.
      ok = in.Fail(key, "unknown field");
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace v860
