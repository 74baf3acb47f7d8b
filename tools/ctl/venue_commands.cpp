// deploy and backup: every room of a venue file served at once, each room exactly the
// single-room download or upload, then a summary table and an optional JSON report.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "app/atomic_file.h"
#include "app/numbers.h"
#include "link/link.h"
#include "ctl.h"
#include "venue_csv.h"
#include "venue_run.h"

namespace v860::ctl {

namespace {

// An absent option gives the fallback unchecked; a present one is parsed within [low, high], and
// the caller treats an empty result as a usage error.
std::optional<int> Number(const Context& ctx, const std::string& option, int fallback, int low, int high) {
  const auto it = ctx.values.find(option);
  if (it == ctx.values.end()) return fallback;
  return ParseWholeNumber(it->second, low, high);
}

// Conversion goes through u8string in both directions, so names are never passed through the
// locale's encoding.
std::filesystem::path PathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }
std::string Utf8Of(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// Columns on a terminal: CJK characters take two.
std::size_t Width(const std::string& s) {
  // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
  // three, otherwise four. Three- and four-byte characters take two columns, so two CJK characters
  // (six bytes) plus 'A' make 5 columns.
  std::size_t w = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    w += n >= 3 ? 2 : 1;
    i += n;
  }
  return w;
}
std::string Pad(const std::string& s, std::size_t width) {
  const std::size_t w = Width(s);
  // Never truncates: a string already at or over the width comes back unchanged.
  return w >= width ? s : s + std::string(width - w, ' ');
}

std::string Seconds(std::int64_t ms) {
  std::ostringstream os;
  // One decimal place: 1234 ms gives "1.2".
  os << std::fixed << std::setprecision(1) << static_cast<double>(ms) / 1000.0;
  return os.str();
}

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// One line per room while the venue is served: redrawn in place on a terminal, plain lines
// on every change of state and every 10 % otherwise.
class VenueProgress {
 public:
  // printed_ and failuresShown_ get one slot per row, indexed like the results. The name column is
  // at least 4 wide, the width of the heading. rows_ is kept by reference, so the rows must
  // outlive this object.
  VenueProgress(std::ostream& err, const std::vector<VenueRow>& rows, bool terminal)
      : err_(err), rows_(rows), terminal_(terminal), printed_(rows.size()), failuresShown_(rows.size()) {
    for (const VenueRow& r : rows) nameWidth_ = std::max(nameWidth_, Width(r.room));
  }

  void Update(const std::vector<RoomResult>& results, bool final) {
    if (terminal_)
      Redraw(results, final);
    else
      Lines(results);
  }

 private:
  std::string Line(std::size_t i, const RoomResult& r) const {
    // The percentage is right-aligned to three columns: 5 gets two spaces, 42 gets one and 100
    // gets none.
    std::string line = Pad(rows_[i].room, nameWidth_) + "  " + Pad(RoomStateName(r.state), 10) + " " +
                       (r.percent < 10    ? "  "
                        : r.percent < 100 ? " "
                                          : "") +
                       std::to_string(r.percent) + "%";
    // A message is shown only for a failed room that has finished or is waiting to be retried.
    if (!r.ok && !r.message.empty() && (r.finished || r.state == RoomState::kRetry)) line += "  " + r.message;
    return line;
  }

  void Redraw(const std::vector<RoomResult>& results, bool final) {
    const auto now = std::chrono::steady_clock::now();
    // Drawings are throttled to one per 200 ms, except the final one, which always draws.
    if (!final && now - lastDraw_ < std::chrono::milliseconds(200)) return;
    lastDraw_ = now;
    int rows = 24;
    winsize ws{};
    // 24 rows are assumed when the window size cannot be read from stderr.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) rows = ws.ws_row;
    std::vector<std::string> lines;
    // Every room is listed only if the rooms, the summary line and one spare row all fit.
    // Otherwise only active rooms are listed; for example, 30 rooms on a 24-row terminal show just
    // the running ones.
    const bool all = static_cast<int>(results.size()) + 2 <= rows;
    std::size_t done = 0, failed = 0, running = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
      const RoomResult& r = results[i];
      // A room counts as running unless it is finished, waiting or queued for a retry.
      const bool active = !r.finished && r.state != RoomState::kWaiting && r.state != RoomState::kRetry;
      done += r.finished ? 1 : 0;
      failed += r.finished && !r.ok ? 1 : 0;
      running += active ? 1 : 0;
      if (all || active) lines.push_back(Line(i, r));
    }
    lines.push_back(std::to_string(done) + "/" + std::to_string(results.size()) + " rooms done, " +
                    std::to_string(failed) + " failed, " + std::to_string(running) + " running");
    std::string text;
    // The cursor moves up over the previous drawing, and each line is cleared before it is
    // written, so a shorter line leaves no tail behind.
    if (drawn_ > 0) text += "\x1b[" + std::to_string(drawn_) + "A";
    for (const std::string& l : lines) text += "\r\x1b[2K" + l + "\n";
    // Lines left over from a taller drawing are cleared.
    for (std::size_t k = lines.size(); k < drawn_; ++k) text += "\r\x1b[2K\n";
    // After the leftover lines are cleared, the cursor goes back up so the next drawing starts at
    // the same place; drawn_ then counts only the lines in use.
    if (drawn_ > lines.size()) text += "\x1b[" + std::to_string(drawn_ - lines.size()) + "A";
    drawn_ = lines.size();
    err_ << text << std::flush;
  }

  void Lines(const std::vector<RoomResult>& results) {
    for (std::size_t i = 0; i < results.size(); ++i) {
      const RoomResult& r = results[i];
      // The key changes only with a new state, a new decade of percent or a new attempt, so a
      // plain log gets at most one line per room for each 10 %.
      const std::string key =
          std::string(RoomStateName(r.state)) + "/" + std::to_string(r.percent / 10) + "/" + std::to_string(r.attempts);
      if (r.state == RoomState::kWaiting || key == printed_[i]) continue;
      // An attempt that failed and is tried again is reported before the new attempt.
      if (r.failures.size() > failuresShown_[i]) {
        failuresShown_[i] = r.failures.size();
        // Only the newest failure is printed; failuresShown_ keeps the count so that failure is
        // not printed twice.
        err_ << Pad(rows_[i].room, nameWidth_) << "  " << Pad("failed", 10) << "      " << r.failures.back()
             << " (tried again later)\n";
      }
      printed_[i] = key;
      err_ << Line(i, r) << "\n";
    }
    err_ << std::flush;
  }

  std::ostream& err_;
  const std::vector<VenueRow>& rows_;
  bool terminal_;
  // The last key printed for each room.
  std::vector<std::string> printed_;
  std::vector<std::size_t> failuresShown_;
  std::size_t nameWidth_ = 4;
  // The number of lines the last drawing left on screen, which the next drawing moves up over.
  std::size_t drawn_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};

void PrintSummary(std::ostream& out, const std::vector<VenueRow>& rows, const std::vector<RoomResult>& results) {
  std::size_t w = 4;
  for (const VenueRow& r : rows) w = std::max(w, Width(r.room));
  // Header widths match the rows below: room padded to the widest name, bytes right-aligned to 9
  // columns, and seconds to 5 plus " s".
  out << Pad("room", w) << "  result  " << std::setw(9) << "bytes"
      << "  " << std::setw(7) << "time"
      << "  message\n";
  std::size_t ok = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RoomResult& r = results[i];
    ok += r.ok ? 1 : 0;
    // A success shows "verified" if it was read back, and a failure shows its message. Earlier
    // attempts are appended: an unverified success on attempt 2 after failure X reads "attempt 2,
    // before: X", once pop_back removes the loop's trailing ';'.
    std::string message = r.ok ? std::string(r.verified ? "verified" : "") : r.message;
    if (!r.failures.empty()) {
      message += std::string(message.empty() ? "" : "; ") + "attempt " + std::to_string(r.attempts) + ", before:";
      for (const std::string& f : r.failures) message += " " + f + ";";
      message.pop_back();
    }
    out << Pad(rows[i].room, w) << "  " << (r.ok ? "ok    " : "failed") << "  " << std::setw(9) << r.bytes << "  "
        << std::setw(5) << Seconds(r.ms) << " s  " << message << "\n";
  }
  out << ok << " of " << rows.size() << " rooms succeeded\n";
  std::string verified;
  std::size_t verifiedCount = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!results[i].verified) continue;
    ++verifiedCount;
    verified += (verified.empty() ? "" : ", ") + rows[i].room;
  }
  // The verified list is printed only when at least one room was read back.
  if (verifiedCount > 0) out << verifiedCount << " verified by reading back: " << verified << "\n";
}

bool WriteReport(const std::filesystem::path& file, const char* command, const std::string& venue,
                 const std::vector<VenueRow>& rows, const std::vector<RoomResult>& results, const VenuePlan& plan) {
  std::size_t ok = 0;
  for (const RoomResult& r : results) ok += r.ok ? 1 : 0;
  std::ostringstream j;
  j << "{\n  \"command\": " << JsonText(command) << ",\n  \"venue\": " << JsonText(venue)
    << ",\n  \"succeeded\": " << ok << ",\n  \"failed\": " << rows.size() - ok << ",\n  \"rooms\": [";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const VenueRow& row = rows[i];
    const RoomResult& r = results[i];
    j << (i ? "," : "") << "\n    {\"line\": " << row.line << ", \"room\": " << JsonText(row.room)
      << ", \"link\": " << JsonText(row.linkText) << ", ";
    // A deploy row names the project it sent; a backup row names the file outDir/<room>.V01.
    if (plan.work == VenueWork::kDeploy)
      j << "\"project\": " << JsonText(Utf8Of(row.project)) << ", ";
    else
      j << "\"file\": " << JsonText(Utf8Of(plan.outDir / PathOf(row.room + ".V01"))) << ", ";
    j << "\"result\": " << (r.ok ? "\"ok\"" : "\"failed\"") << ", \"attempts\": " << r.attempts
      << ", \"bytes\": " << r.bytes << ", \"seconds\": " << Seconds(r.ms);
    // verified is written only for deploys.
    if (plan.work == VenueWork::kDeploy) j << ", \"verified\": " << (r.verified ? "true" : "false");
    if (r.echo) j << ", \"warning\": " << JsonText(kEchoWarning);
    j
      << ", \"message\": " << JsonText(r.ok ? std::string() : r.message) << ", \"earlierFailures\": [";
    for (std::size_t k = 0; k < r.failures.size(); ++k) j << (k ? ", " : "") << JsonText(r.failures[k]);
    j << "]}";
  }
  j << "\n  ]\n}\n";
  // The JSON is built by hand, with JsonText on every string, and handed whole to
  // WriteFileAtomically.
  return WriteFileAtomically(file, j.str());
}

// A folder of its own for the rooms' consoles during a backup: the upload keeps a dated
// copy in its console's folder, and twenty rooms must not fill the program's folder. It is
// a hidden folder inside the output folder, private to the user, named with the process id
// and a random part: removed at the end, and by the next backup when the process was killed.
class ScratchFolder {
 public:
  static constexpr char kPrefix[] = ".v860ctl-backup-";

  // Stale folders are swept first. Then up to ten names made of the pid and 16 hex digits are
  // tried with mkdir mode 0700; mkdir fails on an existing name, so a clash just draws a new
  // random part.
  ScratchFolder(const std::filesystem::path& outDir, const std::filesystem::path& dataDir) {
    RemoveStale(outDir);
    std::random_device rd;
    std::error_code ec;
    for (int i = 0; i < 10 && path_.empty(); ++i) {
      // Two rd() draws fill the 64 bits: the first is shifted into the high half and XORed with
      // the second.
      const std::uint64_t random = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
      char hex[17];
      // %016llx pads to exactly 16 digits, the length RemoveStale accepts.
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
      const auto p = outDir / (kPrefix + std::to_string(::getpid()) + "-" + hex);
      if (::mkdir(p.c_str(), 0700) == 0) path_ = p;
    }
    // An empty path_ is the failure the caller checks for; set.ini is not copied then.
    if (path_.empty()) return;
    // The passwords the image reader checks come from the program's set.ini.
    std::filesystem::copy_file(dataDir / "set.ini", path_ / "set.ini", ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    // The whole tree is removed, and errors are ignored.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

  // Scratch folders of backups that no longer run: exactly our names, of a dead process.
  static void RemoveStale(const std::filesystem::path& outDir) {
    const std::string prefix = kPrefix;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(outDir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string rest = name.substr(prefix.size());
      const auto dash = rest.find('-');
      // The name must be the prefix, then 1 to 10 digits, a dash and exactly 16 lowercase hex
      // digits, matching the constructor's form: "4321-" followed by 16 hex digits passes, and
      // "4321-ABC" does not.
      if (dash == std::string::npos || dash == 0 || dash > 10 || rest.size() != dash + 17 ||
          rest.find_first_not_of("0123456789") != dash ||
          rest.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos)
        continue;
      // A pid outside 1..INT_MAX parses to 0, which the check below skips.
      const long pid = ParseWholeNumber(rest.substr(0, dash), 1, std::numeric_limits<int>::max()).value_or(0);
      struct stat st {};
      // lstat is used rather than stat, so a symlink with a matching name is never followed. Only
      // real directories owned by the effective user are considered.
      if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
      // A folder is removed only when the pid is not this process's own and kill(pid, 0) fails
      // with ESRCH. A live process, or one we may not signal, keeps its folder.
      if (pid <= 0 || pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
        continue;
      std::error_code removeError;
      std::filesystem::remove_all(it->path(), removeError);
    }
  }

 private:
  std::filesystem::path path_;
};

int ServeVenueCommand(Context& ctx, VenueWork work) {
  const char* command = work == VenueWork::kDeploy ? "deploy" : "backup";
  VenuePlan plan;
  plan.work = work;
  plan.dataDir = ctx.dataDir;
  // programFolder defaults to the data folder; a backup replaces it with its scratch folder below.
  plan.programFolder = ctx.dataDir;
  plan.compress = ctx.flags.count("--compress") > 0;
  plan.restart = ctx.flags.count("--restart") > 0;
  plan.verify = ctx.flags.count("--verify") > 0;
  // Defaults are 8 rooms at a time and 1 retry.
  const auto jobs = Number(ctx, "--jobs", 8, 1, 1000);
  const auto retries = Number(ctx, "--retries", 1, 0, 100);
  if (!jobs || !retries) {
    ctx.err << "v860ctl: --jobs takes 1 to 1000 rooms at a time, --retries 0 to 100\n";
    return kUsage;
  }
  plan.jobs = *jobs;
  plan.retries = *retries;

  const std::string& csv = ctx.args[0];
  std::string text;
  if (!ReadWholeFile(PathOf(csv), text, 16u << 20)) {
    ctx.err << "v860ctl: cannot read the venue file " << csv << "\n";
    return kRefused;
  }
  std::error_code ec;
  // Relative project paths in the CSV are resolved against the CSV's own folder.
  const std::filesystem::path csvFolder = std::filesystem::absolute(PathOf(csv), ec).parent_path();
  Venue venue = ReadVenue(text, csvFolder, work == VenueWork::kDeploy);
  if (work == VenueWork::kDeploy) {
    // Every project must load before any controller is touched.
    for (const VenueRow& row : venue.rows) {
      std::ostringstream why;
      Project project;
      // The check context points both of its streams at why, so the reader's refusal text becomes
      // the row's problem.
      Context check{ctx.dataDir, {}, {}, why, why};
      if (ReadImageFile(check, Utf8Of(row.project), project)) continue;
      std::string t = why.str();
      while (!t.empty() && t.back() == '\n') t.pop_back();
      venue.problems.push_back({row.line, t});
    }
    // A stable sort by line merges the project problems in among the CSV problems and keeps the
    // order of problems on the same line.
    std::stable_sort(venue.problems.begin(), venue.problems.end(),
                     [](const VenueProblem& a, const VenueProblem& b) { return a.line < b.line; });
  }
  if (work == VenueWork::kBackup) {
    // Every name must be one the backup can save, before any link opens.
    const std::vector<VenueProblem> names = BackupNameProblems(venue.rows, PathOf(ctx.args[1]));
    venue.problems.insert(venue.problems.end(), names.begin(), names.end());
    std::stable_sort(venue.problems.begin(), venue.problems.end(),
                     [](const VenueProblem& a, const VenueProblem& b) { return a.line < b.line; });
  }
  if (!venue.problems.empty()) {
    for (const VenueProblem& p : venue.problems) ctx.err << csv << ":" << p.line << ": " << p.text << "\n";
    // Any problem stops the whole venue before the first link opens.
    ctx.err << "v860ctl: " << venue.problems.size() << " bad row(s) in the venue file; nothing was sent\n";
    return kRefused;
  }

  std::unique_ptr<ScratchFolder> scratch;
  if (work == VenueWork::kBackup) {
    plan.outDir = PathOf(ctx.args[1]);
    std::filesystem::create_directories(plan.outDir, ec);
    // ec from create_directories and the is_directory check together catch both a failed create
    // and an existing file in the folder's place.
    if (ec || !std::filesystem::is_directory(plan.outDir)) {
      ctx.err << "v860ctl: cannot make the folder " << ctx.args[1] << "\n";
      return kRefused;
    }
    // The scratch folder is made only after every check has passed, and its destructor removes it
    // on every return below.
    scratch = std::make_unique<ScratchFolder>(plan.outDir, ctx.dataDir);
    if (scratch->path().empty()) {
      ctx.err << "v860ctl: cannot make a temporary folder\n";
      return kRefused;
    }
    plan.programFolder = scratch->path();
  }

  auto app = EnsureApplication();
  // Live redrawing is used only when err really is std::cerr and stderr is a terminal; any other
  // stream gets plain lines.
  const bool terminal = &ctx.err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  VenueProgress progress(ctx.err, venue.rows, terminal);
  const std::vector<RoomResult> results =
      ServeVenue(venue.rows, plan, [&](const std::vector<RoomResult>& r, bool final) { progress.Update(r, final); });

  for (std::size_t i = 0; i < results.size(); ++i)
    if (results[i].echo) ctx.err << venue.rows[i].room << ": " << kEchoWarning << "\n";
  PrintSummary(ctx.out, venue.rows, results);
  bool allOk = true;
  for (const RoomResult& r : results) allOk = allOk && r.ok;
  // The report is written even when rooms failed, and a failed write gives kRefused even if every
  // room succeeded.
  if (const auto it = ctx.values.find("--report"); it != ctx.values.end()) {
    if (!WriteReport(PathOf(it->second), command, csv, venue.rows, results, plan)) {
      ctx.err << "v860ctl: cannot write the report " << it->second << "\n";
      return kRefused;
    }
  }
  return allOk ? kSuccess : kRefused;
}

}  // namespace

int VenueDeploy(Context& ctx) { return ServeVenueCommand(ctx, VenueWork::kDeploy); }
int VenueBackup(Context& ctx) { return ServeVenueCommand(ctx, VenueWork::kBackup); }

}  // namespace v860::ctl
