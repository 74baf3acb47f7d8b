// preview --material F:M: the DMX512 demo of one material from its start, tick by tick from
// a script, printed or sent to the controller every 110 ms.
#include <ostream>

#include "app/console.h"
#include "app/numbers.h"
#include "app/user_dialogs.h"
#include "ctl.h"
#include "device/dmx_demo.h"
#include "preview_frames.h"
#include "preview_pace.h"

namespace v860::ctl {

namespace {

// "F:M" with fixture 1..20 and material 1..40.
std::optional<std::pair<int, int>> FixtureMaterial(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto f = ParseWholeNumber(text.substr(0, colon), 1, kFixtures);
  const auto m = ParseWholeNumber(text.substr(colon + 1), 1, kMaterialsPerFixture);
  if (!f || !m) return std::nullopt;
  return std::make_pair(*f, *m);
}

bool Prepare(Context& ctx, Console& console, std::pair<int, int> fm) {
  if (!ReadImageFile(ctx, ctx.args[0], console.project)) return false;
  console.ReadKeptOnRelays();
  console.selection = {fm.first, fm.second, 1, 1};
  return true;
}

// Without a script: one whole pass through the material, one tick per tenth of a second.
std::string DefaultScript(const Project& project, std::pair<int, int> fm) {
  const Material& m = project.MaterialAt(fm.first, fm.second);
  int ticks = 0;
  for (int s = 1; s <= std::max(m.stepCount, 1); ++s) ticks += std::max<int>(m.StepTime(s), 1);
  return std::string(static_cast<std::size_t>(ticks), 't');
}

// Without a link: the script on a demo of its own; `each` sees every letter with the demo
// after it.
int PlayOffline(Context& ctx, std::pair<int, int> fm, std::optional<std::string> script,
                const std::function<void(char, const DmxDemo&)>& each) {
  SteadyClock clock;
  ScriptedDialogs dialogs;
  Console console(clock, dialogs, ctx.dataDir);
  if (!Prepare(ctx, console, fm)) return kRefused;
  if (!script) script = DefaultScript(console.project, fm);
  DmxDemo demo(console);
  demo.Start();
  for (char event : *script) {
    if (event == 'n')
      demo.SkipToNextStep();
    else
      demo.Advance();
    each(event, demo);
  }
  return kSuccess;
}

}  // namespace

int PreviewMaterial(Context& ctx) {
  const auto material = ctx.values.find("--material");
  const auto fm = material == ctx.values.end() ? std::nullopt : FixtureMaterial(material->second);
  if (!fm) {
    ctx.err << "v860ctl: --material F:M is required (fixture 1..20, material 1..40)\n";
    return kUsage;
  }
  std::optional<std::string> script;
  if (const auto it = ctx.values.find("--script"); it != ctx.values.end()) {
    if (it->second.find_first_not_of("tn") != std::string::npos) {
      ctx.err << "v860ctl: --script takes the letters t (one demo tick) and n (跳下一步)\n";
      return kUsage;
    }
    script = it->second;
  }

  if (PacedPreview(ctx)) {
    std::unique_ptr<DmxDemo> demo;
    std::size_t next = 0;
    std::int64_t lastTick = 0;
    return RunPacedPreview(
        ctx,
        [&](Console& console) {
          if (!Prepare(ctx, console, *fm)) return false;
          if (!script) script = DefaultScript(console.project, *fm);
          demo = std::make_unique<DmxDemo>(console);
          return true;
        },
        [&](Console& console) {
          demo->Start();
          lastTick = console.clock.NowMs() - 110;
        },
        [&](Console& console) {
          // Skips apply at once; each tick waits for its 110 ms slot.
          while (next < script->size() && (*script)[next] == 'n') {
            demo->SkipToNextStep();
            ++next;
          }
          const std::int64_t now = console.clock.NowMs();
          if (next < script->size() && now - lastTick >= 110) {
            lastTick += 110;
            if (now - lastTick >= 110) lastTick = now;  // after a stall, no burst of ticks
            demo->Advance();
            ++next;
          }
          return next >= script->size() && console.link.Queue().empty() && !console.link.Holding();
        });
  }

  return PlayOffline(ctx, *fm, script, [&](char event, const DmxDemo& demo) {
    if (event == 'n') return;
    ctx.out << "t " << demo.StepText() << " " << demo.TimeText() << " "
            << BytesToHex(Bytes(demo.Frame().begin(), demo.Frame().end())) << "\n";
  });
}

int MaterialScriptFrames(Context& ctx, std::vector<ScriptFrame>& frames) {
  const auto material = ctx.values.find("--material");
  const auto fm = material == ctx.values.end() ? std::nullopt : FixtureMaterial(material->second);
  if (!fm) return kUsage;
  std::optional<std::string> script;
  if (const auto it = ctx.values.find("--script"); it != ctx.values.end()) script = it->second;
  std::int64_t ms = 0;
  return PlayOffline(ctx, *fm, script, [&](char event, const DmxDemo& demo) {
    frames.push_back({event, ms, demo.Frame()});
    if (event == 't') ms += 110;
  });
}

}  // namespace v860::ctl
