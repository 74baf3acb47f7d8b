// program get|put: program files out of and into a project; preview: the program demo's
// frames for a script of ticks and beats, printed or played on the controller.
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/key_value.h"
#include "app/numbers.h"
#include "app/scheduler.h"
#include "ctl.h"
#include "link_session.h"
#include "platform/song_analysis.h"
#include "preview_frames.h"
#include "preview_pace.h"
#include "programs/program_demo.h"
#include "programs/program_file.h"

namespace v860::ctl {

namespace {

std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

int Usage(Context& ctx, const std::string& message) {
  ctx.err << "v860ctl: " << message << "\n";
  return kUsage;
}

// Where the frames come from. The program demo is one source; a material mode
// (--material F:M) plugs in as another with the same script, printing and pacing.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual const DemoFrame& Next(bool beat) = 0;
};

class ProgramFrames : public FrameSource {
 public:
  ProgramFrames(std::unique_ptr<Project> project, int program, int step, const std::array<bool, 12>& keptOn)
      : project_(std::move(project)), program_(program), step_(step), keptOn_(keptOn) {
    demo_.Reset();
  }
  const DemoFrame& Next(bool beat) override { return demo_.Compute(*project_, program_, step_, keptOn_, beat); }

 private:
  std::unique_ptr<Project> project_;
  int program_, step_;
  std::array<bool, 12> keptOn_;
  ProgramDemo demo_;
};

struct PreviewRequest {
  enum class Kind { kProgram, kMaterial } kind = Kind::kProgram;
  int program = 0;
  int step = 1;
  int fixture = 0, material = 0;  // --material F:M
  std::string script = std::string(20, 't');
  bool bass = false;
  bool onLink = false;
  // --song: the script's letters with their song times; --bass then asks for bass hits.
  std::optional<std::vector<SongLetter>> song;
};

std::optional<std::string> Value(const Context& ctx, const char* option) {
  const auto it = ctx.values.find(option);
  if (it == ctx.values.end()) return std::nullopt;
  return it->second;
}

// Options of preview; a usage message on err and nothing when they do not fit together.
// `paced`: the script is played at the console's pace even without a link (render).
// `refused`: the options fit, but the song they name was refused (the reason is on err).
std::optional<PreviewRequest> ParsePreview(Context& ctx, bool& refused, bool paced = false) {
  refused = false;
  PreviewRequest r;
  const auto program = Value(ctx, "--program");
  const auto material = Value(ctx, "--material");
  if (program.has_value() == material.has_value()) {
    Usage(ctx, "preview takes one of --program P or --material F:M");
    return std::nullopt;
  }
  if (program) {
    const auto p = ParseWholeNumber(*program, 1, kPrograms);
    if (!p) {
      Usage(ctx, "--program takes a program number 1.." + std::to_string(kPrograms));
      return std::nullopt;
    }
    r.program = *p;
  } else {
    const auto colon = material->find(':');
    const auto f = ParseWholeNumber(material->substr(0, colon), 1, kFixtures);
    const auto m = colon == std::string::npos ? std::nullopt
                                              : ParseWholeNumber(material->substr(colon + 1), 1, kMaterialsPerFixture);
    if (!f || !m) {
      Usage(ctx, "--material takes F:M, fixture 1..20 and material 1..40");
      return std::nullopt;
    }
    r.kind = PreviewRequest::Kind::kMaterial;
    r.fixture = *f;
    r.material = *m;
  }
  if (const auto step = Value(ctx, "--step")) {
    const auto s = ParseWholeNumber(*step, 1, kMaterialSteps);
    if (!s) {
      Usage(ctx, "--step takes a step number");
      return std::nullopt;
    }
    r.step = *s;
  }
  if (r.kind == PreviewRequest::Kind::kMaterial && (ctx.values.count("--step") || ctx.flags.count("--bass"))) {
    Usage(ctx, "--step and --bass go with --program");
    return std::nullopt;
  }
  if (const auto script = Value(ctx, "--script")) {
    // A program is played with ticks and beats, a material with ticks and 跳下一步.
    const bool material = r.kind == PreviewRequest::Kind::kMaterial;
    if (script->empty() || script->find_first_not_of(material ? "tn" : "tb") != std::string::npos) {
      Usage(ctx, material ? "--script takes letters t (tick) and n (next step)"
                          : "--script takes letters t (tick) and b (beat)");
      return std::nullopt;
    }
    r.script = *script;
  }
  r.onLink = PacedPreview(ctx);
  r.bass = ctx.flags.count("--bass") > 0;
  if (ctx.values.count("--seconds") && !ctx.values.count("--song")) {
    Usage(ctx, "--seconds goes with --song");
    return std::nullopt;
  }
  if (const auto song = Value(ctx, "--song")) {
    if (r.kind != PreviewRequest::Kind::kProgram || ctx.values.count("--script")) {
      Usage(ctx, "--song goes with --program and plays instead of --script");
      return std::nullopt;
    }
    std::optional<int> seconds;
    if (const auto s = Value(ctx, "--seconds")) {
      seconds = ParseWholeNumber(*s, 1, 3600);
      if (!seconds) {
        Usage(ctx, "--seconds takes 1..3600");
        return std::nullopt;
      }
    }
    if (!SongAnalysisAvailable()) {
      Usage(ctx, kSongUnavailable);
      return std::nullopt;
    }
    const auto beats = SongOf(ctx, *song, r.bass);
    if (!beats) {
      refused = true;
      return std::nullopt;
    }
    const std::int64_t until = seconds ? std::min<std::int64_t>(*seconds * 1000LL, beats->lengthMs) : beats->lengthMs;
    r.song = SongLetters(beats->beats, until);
    r.script.clear();
    for (const SongLetter& l : *r.song) r.script += l.letter;
    if (r.script.empty()) {
      ctx.err << "the song plays no letter\n";
      refused = true;
      return std::nullopt;
    }
    r.bass = false;
    return r;
  }
  if (r.bass && !r.onLink && !paced) {
    Usage(ctx, "--bass beats every 500 ms on --link or --ola; without them use b in --script");
    return std::nullopt;
  }
  return r;
}

std::array<bool, 12> KeptOnRelays(const std::filesystem::path& dataDir) {
  std::array<bool, 12> on{};
  for (int r = 1; r <= 12; ++r)
    on[static_cast<std::size_t>(r - 1)] = ReadKeyValue(dataDir / "set.ini", std::to_string(r) + "继电器常开") == "1";
  return on;
}

void PrintFrame(Context& ctx, char letter, const DemoFrame& frame) {
  ctx.out << letter << ' ' << BytesToHex(Bytes(frame.begin(), frame.end())) << '\n';
}

// The letters of the script at the console's pace: one per 110 ms tier, with a beat on every
// 500 ms tier when asked; `sink` gets each letter and frame.
void SchedulePaced(Scheduler& scheduler, FrameSource& source, const PreviewRequest& r, std::size_t& next,
                   std::function<void(char, const DemoFrame&)> sink) {
  if (r.song) {
    // Each letter at its song time, counted from the first run.
    auto start = std::make_shared<std::optional<std::int64_t>>();
    const Clock& clock = scheduler.clock();
    scheduler.Add(Tier::k10ms, [&source, &r, &next, sink, start, &clock] {
      if (!*start) *start = clock.NowMs();
      const std::int64_t songMs = clock.NowMs() - **start;
      while (next < r.song->size() && (*r.song)[next].ms <= songMs) {
        const char letter = (*r.song)[next++].letter;
        sink(letter, source.Next(letter == 'b'));
      }
    });
    return;
  }
  scheduler.Add(Tier::k110ms, [&source, &r, &next, sink] {
    if (next >= r.script.size()) return;
    const char letter = r.script[next++];
    sink(letter, source.Next(letter == 'b'));
  });
  if (r.bass)
    scheduler.Add(Tier::k500ms, [&source, &r, &next, sink] {
      if (next >= r.script.size()) return;
      sink('b', source.Next(true));
    });
}

// Each frame is queued (for the controller, for OLA) and printed.
int PlayOnLink(Context& ctx, FrameSource& source, const PreviewRequest& r) {
  std::size_t next = 0;
  return RunPacedPreview(
      ctx, [](Console&) { return true; },
      [&](Console& console) {
        SchedulePaced(console.scheduler, source, r, next, [&](char letter, const DemoFrame& frame) {
          QueueDemoFrame(console.link, frame);
          PrintFrame(ctx, letter, frame);
        });
      },
      [&](Console& console) {
        return next >= r.script.size() && console.link.Queue().empty() && !console.link.Holding();
      });
}

}  // namespace

int ProgramCommand(Context& ctx) {
  const std::string& verb = ctx.args[0];
  const bool get = verb == "get", put = verb == "put";
  if (!get && !put) return Usage(ctx, "program takes get or put");
  if (ctx.args.size() != (get ? 4u : 5u))
    return Usage(ctx, get ? "program get PROJECT.V01 P OUT.cx10" : "program put PROJECT.V01 P IN.cx10 OUT.V01");
  const auto p = ParseWholeNumber(ctx.args[2], 1, kPrograms);
  if (!p) return Usage(ctx, "P is a program number 1.." + std::to_string(kPrograms));
  auto project = std::make_unique<Project>();
  if (!ReadImageFile(ctx, ctx.args[1], *project)) return kRefused;
  Program& program = project->programs[static_cast<std::size_t>(*p)];
  if (get) {
    const std::string error = SaveProgramFile(Utf8Path(ctx.args[3]), program);
    if (!error.empty()) {
      ctx.err << error << "\n";
      return kRefused;
    }
    return kSuccess;
  }
  const std::string error = LoadProgramFile(Utf8Path(ctx.args[3]), program);
  if (!error.empty()) {
    ctx.err << error << "\n";
    return kRefused;
  }
  return WriteImageFile(ctx, ctx.args[4], *project) ? kSuccess : kRefused;
}

int PreviewMaterial(Context& ctx);  // preview_material.cpp

namespace {

// The program's frames for a request; nullopt (reason on err) when the project or step is refused.
std::optional<ProgramFrames> ProgramSource(Context& ctx, const PreviewRequest& request) {
  auto project = std::make_unique<Project>();
  if (!ReadImageFile(ctx, ctx.args[0], *project)) return std::nullopt;
  const int steps = project->programs[static_cast<std::size_t>(request.program)].stepCount;
  if (request.step > std::max(steps, 1)) {
    ctx.err << "program " << request.program << " has " << steps << " steps\n";
    return std::nullopt;
  }
  return std::optional<ProgramFrames>(std::in_place, std::move(project), request.program, request.step,
                                      KeptOnRelays(ctx.dataDir));
}

}  // namespace

int Preview(Context& ctx) {
  bool refused = false;
  const auto request = ParsePreview(ctx, refused);
  if (!request) return refused ? kRefused : kUsage;
  if (request->kind == PreviewRequest::Kind::kMaterial) return PreviewMaterial(ctx);
  auto source = ProgramSource(ctx, *request);
  if (!source) return kRefused;
  if (request->onLink) return PlayOnLink(ctx, *source, *request);
  for (const char letter : request->script) PrintFrame(ctx, letter, source->Next(letter == 'b'));
  ctx.out.flush();
  return ctx.out ? kSuccess : kRefused;
}

int PreviewScriptFrames(Context& ctx, std::vector<ScriptFrame>& frames) {
  bool refused = false;
  const auto request = ParsePreview(ctx, refused, true);
  if (!request) return refused ? kRefused : kUsage;
  if (request->kind == PreviewRequest::Kind::kMaterial) return MaterialScriptFrames(ctx, frames);
  auto source = ProgramSource(ctx, *request);
  if (!source) return kRefused;
  if (request->song) {
    for (const SongLetter& l : *request->song) frames.push_back({l.letter, l.ms, source->Next(l.letter == 'b')});
    return kSuccess;
  }
  if (!request->bass) {
    std::int64_t ms = 0;
    for (const char letter : request->script) {
      frames.push_back({letter, ms, source->Next(letter == 'b')});
      ms += 110;
    }
    return kSuccess;
  }
  // Beats between the letters, as on a link, on a clock of our own.
  FakeClock clock;
  Scheduler scheduler(clock);
  std::size_t next = 0;
  SchedulePaced(scheduler, *source, *request, next, [&](char letter, const DemoFrame& frame) {
    frames.push_back({letter, clock.NowMs(), frame});
  });
  for (scheduler.Tick(); next < request->script.size(); scheduler.Tick()) clock.Advance(5);
  const std::int64_t first = frames.empty() ? 0 : frames.front().ms;
  for (ScriptFrame& f : frames) f.ms -= first;  // the first letter at 0
  return kSuccess;
}

}  // namespace v860::ctl
