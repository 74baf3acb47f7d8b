// material get / put: one material of a project file as a material file (sc10), and back.
// put does what the material window does: the read, then entering the editor on the
// material (its normalisations included), then the project written as 保存到电脑 writes it.
#include <memory>
#include <optional>
#include <ostream>

#include "app/clock.h"
#include "app/console.h"
#include "ctl.h"
#include "materials/material_editor.h"
#include "materials/material_file.h"

namespace v860::ctl {

namespace {

std::optional<int> Number(const std::string& text, int low, int high) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return std::nullopt;
  return n;
}

// The fixture and material operands; false (usage) when they are not 1..20 and 1..40.
bool Slot(Context& ctx, int& fixture, int& material) {
  const auto f = Number(ctx.args[1], 1, kFixtures);
  const auto m = Number(ctx.args[2], 1, kMaterialsPerFixture);
  if (!f || !m) {
    ctx.err << "v860ctl: the fixture is 1..20 and the material 1..40\n";
    return false;
  }
  fixture = *f;
  material = *m;
  return true;
}

}  // namespace

int MaterialGet(Context& ctx) {
  int f = 0, m = 0;
  if (!Slot(ctx, f, m)) return kUsage;
  auto project = std::make_unique<Project>();
  if (!ReadImageFile(ctx, ctx.args[0], *project)) return kRefused;
  const std::string error = SaveMaterialFile(ctx.args[3], project->MaterialAt(f, m), project->fixtures[f]);
  if (!error.empty()) {
    ctx.err << error << "\n";
    return kRefused;
  }
  return kSuccess;
}

int MaterialPut(Context& ctx) {
  int f = 0, m = 0;
  if (!Slot(ctx, f, m)) return kUsage;
  const SteadyClock clock;
  ScriptedDialogs dialogs;
  auto console = std::make_unique<Console>(clock, dialogs, ctx.dataDir);
  if (!ReadImageFile(ctx, ctx.args[0], console->project)) return kRefused;
  console->selection.fixture = f;
  console->selection.material = m;
  MaterialEditor editor(*console);
  const bool read = editor.ReadFile(ctx.args[3], ctx.flags.count("--legacy20") > 0);
  for (const std::string& text : dialogs.informed) ctx.err << text << "\n";
  if (!read) return kRefused;
  editor.Enter();
  return WriteImageFile(ctx, ctx.args[4], console->project) ? kSuccess : kRefused;
}

int MaterialCommand(Context& ctx) {
  const std::string sub = ctx.args[0];
  ctx.args.erase(ctx.args.begin());
  if (sub == "get" && ctx.args.size() == 4 && ctx.flags.empty()) return MaterialGet(ctx);
  if (sub == "put" && ctx.args.size() == 5) return MaterialPut(ctx);
  ctx.err << "v860ctl: material get PROJECT.V01 F M OUT.sc10, or material put PROJECT.V01 F M IN.sc10 OUT.V01 "
             "[--legacy20]\n";
  return kUsage;
}

}  // namespace v860::ctl
