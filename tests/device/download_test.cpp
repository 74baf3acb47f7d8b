/*
 * Drives the Download flow over the simulated controller through DownloadBench, whose view
 * callbacks record each label, progress count and outcome. A download asks for an erase start (90)
 * and an erase done (91), then optionally asks about compression (94), sends blocks (92 plain, 93
 * compressed) and ends with 98; read-back (B5, B6) and restart (F4) may follow. Each step waits
 * for an acknowledgement with its own deadline, and the cases check what failure looks like when
 * one is missing, the link is lost, the erase is slow, or the line echoes. ScriptedDownload swaps
 * in a recording transport so the test itself delivers each reply and its timing.
 */
#include "device/download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "device/compression.h"
#include "device/transfer_text.h"
#include "device_bench.h"

namespace v860 {
namespace {

using test::ConsoleBench;
using test::RecordingWire;

// Neighbouring bytes differ by 31 modulo 256, so the pattern never forms a run for the compressor.
Bytes Pattern(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return out;
}

// Bytes shaped like a project image: long zero stretches between short records.
Bytes Sparse(std::size_t n) {
  Bytes out(n, 0);
  // Every 97th byte carries a small counter and the rest stay zero, which compresses well.
  for (std::size_t i = 0; i < n; i += 97) out[i] = static_cast<std::uint8_t>(i / 97 + 1);
  return out;
}

// The end callback passed to InstallDownloadEntry sets `outcome` and `endedAtMs`, so Ended() turns
// true exactly once the download has finished either way.
struct DownloadBench : ConsoleBench {
  explicit DownloadBench(sim::Options options = {}, Bytes image = Pattern(450)) : ConsoleBench(options) {
    Connect();
    // The lambda reads the member when it is called, so filling `this->image` on the next line
    // still reaches it; inside the constructor, `image` alone is the parameter that gets moved.
    download.buildImage = [this] { return std::optional<Bytes>(this->image); };
    this->image = std::move(image);
    download.view.stepText = [this](const std::string& t) { steps.push_back(t); };
    download.view.compressionText = [this](const std::string& t) { compression = t; };
    // Only the done count is kept; the first argument is ignored.
    download.view.progressBar = [this](std::size_t, std::size_t done) { doneSeen.push_back(done); };
    download.view.buttonShown = [this](bool shown) { buttonShown = shown; };
    // The start callback hides the menus and the end callback shows them again, which the tests
    // check through menusShown.
    InstallDownloadEntry(
        console, download, [this] { menusShown = false; },
        [this](bool ok) {
          menusShown = true;
          outcome = ok;
          endedAtMs = clock.now;
        });
  }
  bool Ended() const { return outcome.has_value(); }
  // Raises the menu command and runs until the download has ended.
  bool Run(std::int64_t limitMs = 60000) {
    console.pendingDownload.Raise();
    const bool ended = RunUntil([this] { return Ended(); }, limitMs);
    // Gives the last queued frame, such as 98 or F4, time to leave and reach the device before the
    // test looks.
    RunFor(300);  // what was queued last leaves
    return ended;
  }
  std::vector<std::string> Codes() const {
    std::vector<std::string> out;
    // The first two hex characters of each command are its code.
    for (const std::string& c : device.Commands()) out.push_back(c.substr(0, 2));
    return out;
  }

  Bytes image;
  Download download{console};
  std::vector<std::string> steps;
  std::vector<std::size_t> doneSeen;
  std::string compression;
  bool buttonShown = true;
  bool menusShown = true;
  std::optional<bool> outcome;
  std::int64_t endedAtMs = 0;
};

TEST(Download, PlainBlocksProgressAndTheImageInTheController) {
  DownloadBench bench;
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.outcome, true);
  // 450 bytes: blocks of 200, 200 and 50; done counts 200 per block.
  const auto& commands = bench.device.Commands();
  ASSERT_EQ(commands.size(), 6u);
  EXPECT_EQ(commands[0], "9000");
  EXPECT_EQ(commands[1], "9100");
  // Hex doubles the length: 200 bytes are 400 characters after the 2 of the code.
  EXPECT_EQ(commands[2].size(), 2 + 400u);
  EXPECT_EQ(commands[3].size(), 2 + 400u);
  EXPECT_EQ(commands[4].size(), 2 + 100u);
  EXPECT_EQ(commands[5], "98");
  // Done counts 200 per block even for the 50-byte last block, hence 600; the closing 100 is the
  // success bar.
  EXPECT_EQ(bench.doneSeen, (std::vector<std::size_t>{200, 400, 600, 100}));
  const std::vector<std::string> expectedSteps = {"正在准备...", "正在擦除...", "下载 44%",      "下载 89%",
                                                  "下载 100%",   "下载成功！",  "下载成功！100%"};
  EXPECT_EQ(bench.steps, expectedSteps);
  EXPECT_TRUE(bench.device.DownloadComplete());
  EXPECT_EQ(bench.device.Image(), bench.image);
  EXPECT_EQ(bench.console.downloadState, DownloadState::kIdle);
  EXPECT_TRUE(bench.buttonShown);
  EXPECT_TRUE(bench.menusShown);
  EXPECT_TRUE(bench.dialogs.informed.empty());
  EXPECT_FALSE(bench.console.pendingDownload.Pending());
}

TEST(Download, CompressedWhenTheControllerAgrees) {
  DownloadBench bench({}, Sparse(20000));
  bench.download.compress = true;
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.outcome, true);
  EXPECT_TRUE(bench.download.Compressed());
  const auto codes = bench.Codes();
  ASSERT_GE(codes.size(), 4u);
  EXPECT_EQ(codes[2], "94");
  EXPECT_EQ(codes[3], "93");
  EXPECT_EQ(codes.back(), "98");
  const std::size_t blocks = CompressImage(bench.image).size();
  // 90, 91, 94, one 93 per block, then 98.
  EXPECT_EQ(codes.size(), 4 + blocks);
  // Compressing must take fewer blocks than the 100 plain blocks of 200 bytes.
  EXPECT_LT(blocks, 20000u / 200u);
  EXPECT_EQ(bench.device.Image(), bench.image);
  // 20000 bytes are shown as 19.5K (20000 / 1024).
  EXPECT_EQ(bench.compression, "文件大小=19.5K  数据压缩=" + KiloText(bench.download.Saved()) + "K");
  EXPECT_EQ(bench.doneSeen.back(), 100u);  // the success bar
  EXPECT_EQ(bench.doneSeen[bench.doneSeen.size() - 2], 20000u);
}

TEST(Download, NoAnswerToTheCompressionQuestionMeansPlainBlocks) {
  sim::Options options;
  options.acceptCompressed = false;
  DownloadBench bench(options, Sparse(1000));
  bench.download.compress = true;
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.outcome, true);
  const auto codes = bench.Codes();
  // The 94 question goes unanswered and 1000 bytes follow as five plain blocks of 200.
  EXPECT_EQ(codes, (std::vector<std::string>{"90", "91", "94", "92", "92", "92", "92", "92", "98"}));
  EXPECT_EQ(bench.compression, "");
  EXPECT_EQ(bench.device.Image(), bench.image);
}

TEST(Download, MissingAcknowledgementFailsWithinItsDeadline) {
  struct Case {
    const char* name;
    int droppedAck;
    std::int64_t timeoutMs;
    std::size_t framesSent;
    const char* reason;
  };
  // Acknowledgements: 1 = 90, 2 = 91, 3.. = blocks.
  const Case cases[] = {
      {"erase start", 1, Download::kEraseStartMs, 1, "擦除开始(90)无应答"},
      {"erase done", 2, Download::kEraseDoneMs, 2, "擦除完成(91)无应答"},
      {"second block", 4, Download::kBlockMs, 4, "第2块无应答"},
      {"last block", 5, Download::kBlockMs, 5, "第3块无应答"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Options options;
    options.faults.dropAck = c.droppedAck;
    // The erase is answered at once, so the only delay comes from the dropped acknowledgement.
    options.eraseMs = 0;
    DownloadBench bench(options);
    ASSERT_TRUE(bench.Run());
    EXPECT_EQ(bench.outcome, false);
    // framesSent equals the dropped acknowledgement's number: the command left, and nothing more
    // was sent.
    ASSERT_EQ(bench.wire.sent.size(), c.framesSent);  // nothing more after the missing answer
    // The wait starts when the command is queued, up to one poll before it leaves.
    const std::int64_t waited = bench.endedAtMs - bench.wire.sent.back().atMs;
    EXPECT_GT(waited, c.timeoutMs - 15);
    EXPECT_LE(waited, c.timeoutMs + 15);
    ASSERT_EQ(bench.dialogs.informed.size(), 1u);
    EXPECT_EQ(bench.dialogs.informed[0], std::string("下载失败！") + c.reason);
    // The label's failure form, whatever share had gone before the fault.
    EXPECT_EQ(bench.steps.back(), "下载失败！0%");
    EXPECT_EQ(bench.console.downloadState, DownloadState::kIdle);
    EXPECT_TRUE(bench.buttonShown);
    EXPECT_TRUE(bench.menusShown);
    EXPECT_FALSE(bench.device.DownloadComplete());
  }
}

// The link goes away at some point of the download, "98" included: never reported done.
TEST(Download, ALostLinkEndsItAsAFailure) {
  struct Case {
    const char* name;
    std::function<bool(DownloadBench&)> when;  // the moment the link goes
  };
  // Each predicate is checked on every 5 ms step; the first step where it holds is when the link
  // is cut.
  const Case cases[] = {
      {"while erasing", [](DownloadBench& b) { return b.download.phase() == Download::Phase::kCheckingErase; }},
      {"between blocks", [](DownloadBench& b) { return b.download.BlocksSent() == 2; }},
      // The last block is acknowledged, "98" is queued but has not left.
      {"before 98 left",
       [](DownloadBench& b) { return !b.console.link.Queue().empty() && b.console.link.Queue().front() == "98"; }},
      // "98" has left, the loss arrives right behind it.
      {"right after 98 left", [](DownloadBench& b) { return b.Codes().size() > 0 && b.Codes().back() == "98"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Options options;
    options.eraseMs = 0;
    DownloadBench bench(options);
    bench.console.pendingDownload.Raise();
    ASSERT_TRUE(bench.RunUntil([&] { return c.when(bench); }, 20000));
    // Closing the wire stops frames reaching the device and replies coming back, so only
    // ReportLost can end the download, and its message is what the dialog shows.
    bench.wire.open = false;
    bench.console.link.ReportLost("连接已断开");
    ASSERT_TRUE(bench.RunUntil([&] { return bench.Ended(); }, 3000));
    EXPECT_EQ(bench.outcome, false);
    ASSERT_EQ(bench.dialogs.informed.size(), 1u);
    EXPECT_EQ(bench.dialogs.informed[0], "下载失败！连接已断开");  // said once
    EXPECT_EQ(std::count(bench.steps.begin(), bench.steps.end(), "下载成功！"), 0);
    EXPECT_EQ(bench.steps.back(), "下载失败！0%");  // also when every block had gone
    EXPECT_EQ(bench.console.downloadState, DownloadState::kIdle);
  }
}

TEST(Download, ALateEraseIsWaitedForUpToSevenSeconds) {
  for (int eraseMs : {6900, 7100}) {
    SCOPED_TRACE(eraseMs);
    sim::Options options;
    options.eraseMs = eraseMs;
    DownloadBench bench(options);
    ASSERT_TRUE(bench.Run());
    // The erase-done wait lasts about seven seconds: 6900 ms succeeds and 7100 ms fails.
    EXPECT_EQ(bench.outcome, eraseMs < 7000);
  }
}

// Acknowledgement rules, with replies delivered by hand.
struct ScriptedDownload : DownloadBench {
  ScriptedDownload() {
    // Replacing the SimWire means no frame reaches the simulated device; every reply comes from
    // Reply.
    console.link.SetTransport(&recorder);
    console.pendingDownload.Raise();
  }
  void Reply(std::initializer_list<std::uint8_t> codes) {
    Bytes bytes;
    for (std::uint8_t c : codes) {
      // Each code becomes its own reply frame with one zero data byte, and all of them arrive as a
      // single reception.
      const Bytes f = BuildReplyFrame(c, {0x00});
      bytes.insert(bytes.end(), f.begin(), f.end());
    }
    console.link.TakeReceived(bytes);
  }
  // Runs until the console has sent `count` frames.
  bool UntilSent(std::size_t count) {
    return RunUntil([&] { return recorder.frames.size() >= count; }, 20000);
  }
  RecordingWire recorder;
};

TEST(Download, AnyOfTheFiveCodesAcknowledgesThePendingWait) {
  ScriptedDownload bench;
  ASSERT_TRUE(bench.UntilSent(1));
  // 0x91 answers the wait for 90 and 0x94 the wait for 91: an acknowledgement need not match the
  // command it answers.
  bench.Reply({0x91});  // answers the erase start
  ASSERT_TRUE(bench.UntilSent(2));
  EXPECT_EQ(bench.recorder.Commands()[1], "9100");
  bench.Reply({0x94});
  ASSERT_TRUE(bench.UntilSent(3));
  EXPECT_EQ(bench.recorder.Commands()[2].substr(0, 2), "92");
  bench.Reply({0xCC, 0xB6, 0x98});  // other codes do not
  bench.RunFor(Download::kBlockMs + 20);
  EXPECT_EQ(bench.outcome, false);
}

TEST(Download, ASecondAcknowledgementInOneWaitNeitherFailsItNorAnswersTheNext) {
  ScriptedDownload bench;
  ASSERT_TRUE(bench.UntilSent(1));
  bench.Reply({0x90, 0x90});  // both in one reception
  ASSERT_TRUE(bench.UntilSent(2));
  EXPECT_FALSE(bench.Ended());
  // The surplus one did not answer "91 00": without its own reply the erase check fails.
  bench.RunFor(Download::kEraseDoneMs - 100);
  EXPECT_FALSE(bench.Ended());
  bench.RunFor(200);
  EXPECT_EQ(bench.outcome, false);
  // No block is sent after the failed erase check.
  EXPECT_EQ(bench.recorder.frames.size(), 2u);
}

TEST(Download, AReplyBeforeTheCommandLeftIsNotItsAcknowledgement) {
  ScriptedDownload bench;
  // Still preparing: "90 00" is not even queued.
  bench.RunFor(500);
  // Delivered while nothing is waiting; the wait for 90 then expires because this reply was not
  // held over for it.
  bench.Reply({0x90});
  ASSERT_TRUE(bench.UntilSent(1));
  bench.RunFor(Download::kEraseStartMs + 20);
  EXPECT_EQ(bench.outcome, false);
}

TEST(Download, RestartAfterDownloadSendsTheEndFirst) {
  DownloadBench bench;
  bench.download.restartAfter = true;
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.outcome, true);
  const auto codes = bench.Codes();
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(codes.end() - 3, codes.end()), (std::vector<std::string>{"98", "F4", "F4"}));
  EXPECT_TRUE(bench.device.DownloadComplete());
  // Both F4 frames reach the device, and afterwards the console counts as disconnected, in the
  // link and in the caption.
  EXPECT_EQ(bench.device.Restarts(), 2);
  EXPECT_FALSE(bench.console.link.connected);
  EXPECT_FALSE(bench.console.CaptionConnected());
}

TEST(Download, ARequestWhileRunningStartsNoSecondDownload) {
  DownloadBench bench;
  bench.console.pendingDownload.Raise();
  bench.RunFor(1500);  // erasing
  ASSERT_TRUE(bench.download.Running());
  // The second request is taken off the flag without starting anything: only one 90 is ever sent.
  bench.console.pendingDownload.Raise();  // Command下载 is hidden, the menu entry too; still
  ASSERT_TRUE(bench.RunUntil([&] { return bench.Ended(); }, 20000));
  bench.RunFor(3000);
  const auto codes = bench.Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "90"), 1);
  EXPECT_FALSE(bench.console.pendingDownload.Pending());
}

TEST(Download, NotConnectedOrNoImageSendsNothing) {
  {
    DownloadBench bench;
    bench.console.connection.Close();
    bench.console.pendingDownload.Raise();
    bench.RunFor(2000);
    // Not connected: a dialog appears, the end callback never runs, and no frame is sent.
    EXPECT_EQ(bench.dialogs.informed, std::vector<std::string>{"未连接！"});
    EXPECT_FALSE(bench.Ended());
    EXPECT_TRUE(bench.wire.sent.empty());
  }
  {
    DownloadBench bench;
    // An image that cannot be built ends the download as a failure before any frame goes out.
    bench.download.buildImage = [] { return std::optional<Bytes>(); };
    ASSERT_TRUE(bench.Run());
    EXPECT_EQ(bench.outcome, false);
    EXPECT_EQ(bench.dialogs.informed, std::vector<std::string>{"下载失败！参数无法生成"});
    bench.RunFor(2000);
    EXPECT_TRUE(bench.wire.sent.empty());
  }
}

TEST(Download, EachBlockLeavesAtThePollAfterItsAcknowledgement) {
  // Replies due at once: every link poll after the erase sends the next block.
  sim::Options options;
  options.eraseMs = 0;
  DownloadBench bench(options, Pattern(100 * 200));
  std::vector<std::int64_t> polls;
  // Records the time of every 10 ms tier tick, which is when the link is polled.
  bench.console.scheduler.Add(Tier::k10ms, [&] { polls.push_back(bench.clock.now); });
  ASSERT_TRUE(bench.Run());
  ASSERT_EQ(bench.outcome, true);
  std::vector<std::int64_t> blocks;
  for (const auto& s : bench.wire.sent) {
    if (s.code == "92") blocks.push_back(s.atMs);
  }
  ASSERT_EQ(blocks.size(), 100u);
  const auto inRange = std::count_if(polls.begin(), polls.end(),
                                     [&](std::int64_t t) { return t >= blocks.front() && t <= blocks.back(); });
  // Exactly 100 polls from the first block to the last: each poll sends one block, with no idle
  // poll between them.
  EXPECT_EQ(inRange, 100);
}

TEST(Download, ProjectImageByDefault) {
  ConsoleBench bench;
  bench.Connect();
  Download download(bench.console);
  // With buildImage left unset the project's own image is sent, and null callbacks are accepted.
  InstallDownloadEntry(bench.console, download, nullptr, nullptr);
  bench.console.pendingDownload.Raise();
  ASSERT_TRUE(bench.RunUntil([&] { return bench.device.DownloadComplete(); }, 60000));
  ASSERT_GT(bench.device.Image().size(), 88u);
  // The project image is longer than 88 bytes and begins with the bytes 20 16 05 24.
  EXPECT_EQ(BytesToHex(Bytes(bench.device.Image().begin(), bench.device.Image().begin() + 4)), "20160524");
}

}  // namespace
}  // namespace v860

namespace v860 {
namespace {

// A line that sends back every frame it is given, as an echoing adapter or a loopback plug.
class EchoWire : public Transport {
 public:
  // Write keeps each frame and AfterSend returns it as the reply, so every command looks
  // acknowledged by its own copy.
  explicit EchoWire(Link& link) : link_(link) {}
  void Write(const Bytes& frame) override {
    ++written;
    pending_.push_back(frame);
  }
  void AfterSend() override {
    std::vector<Bytes> due;
    // Swapping empties the queue before delivery; any frame written during TakeReceived waits for
    // the next poll.
    due.swap(pending_);
    for (const Bytes& frame : due) link_.TakeReceived(frame);
  }
  int written = 0;

 private:
  Link& link_;
  std::vector<Bytes> pending_;
};

TEST(VerifiedDownload, TheSimulatorPassesAndIsNeverTakenForAnEcho) {
  struct Case {
    const char* name;
    bool compress;
    Bytes image;
  };
  const Case cases[] = {
      {"plain, 450 bytes", false, Pattern(450)},
      {"compressed, 20000 bytes", true, Sparse(20000)},
      {"an image of whole upload blocks", false, Pattern(510)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadBench bench({}, c.image);
    bench.download.compress = c.compress;
    bench.download.verify = true;
    bench.download.restartAfter = true;
    ASSERT_TRUE(bench.Run());
    EXPECT_EQ(bench.outcome, true) << bench.download.FailureReason();
    EXPECT_TRUE(bench.download.Verified());
    EXPECT_TRUE(bench.dialogs.informed.empty());
    // After "98": the length, one B6 per 255 bytes, then the restart.
    const auto codes = bench.Codes();
    const auto end = std::find(codes.begin(), codes.end(), "98");
    ASSERT_NE(end, codes.end());
    std::vector<std::string> after(end + 1, codes.end());
    std::vector<std::string> expected{"B5"};
    // One B6 per started 255 bytes: 450 and 510 need 2, 20000 needs 79.
    expected.insert(expected.end(), (c.image.size() + 254) / 255, "B6");
    expected.insert(expected.end(), {"F4", "F4"});
    EXPECT_EQ(after, expected);
    EXPECT_EQ(bench.steps.back(), "下载成功！100%");
    EXPECT_EQ(bench.console.link.EchoWarnings(), 0u);
  }
}

TEST(VerifiedDownload, WhatTheControllerGivesBackMustBeWhatWasSent) {
  struct Case {
    const char* name;
    std::function<void(DownloadBench&)> arrange;
    const char* message;
  };
  const Case cases[] = {
      {"another image held",
       [](DownloadBench& b) {
         sim::Options held;
         held.imageIn = Pattern(449);
         // The simulated controller keeps a different image, so what is read back differs from
         // what was sent.
         b.device = sim::Device(held);
       },
       "下载失败！校验不符"},
      {"one byte differs",
       [](DownloadBench& b) {
         sim::Options held;
         held.imageIn = Pattern(450);
         (*held.imageIn)[300] ^= 1;
         b.device = sim::Device(held);
       },
       "下载失败！校验不符"},
      {"no answer to the length",
       [](DownloadBench& b) {
         b.wire.tamper = [](Bytes& due) {
           // Removes the reply to B5, so the length request goes unanswered.
           if (due.size() > 7 && due[7] == 0xB5) due.clear();
         };
       },
       "下载失败！校验读取无应答"},
      {"every block damaged",
       [](DownloadBench& b) {
         b.wire.tamper = [](Bytes& due) {
           if (due.size() < 8 + 256 || (due[7] != 0xB6 && due[7] != 0xB7)) return;
           // Changing the first data byte breaks the block's own checksum; the frame sum is
           // recomputed below over the length and bytes 7 to length + 2, so the link still accepts
           // the frame and only the block check fails, on every retry.
           ++due[8];  // the block's own sum no longer fits; the frame's is made to fit
           const std::size_t length = (static_cast<std::size_t>(due[5]) << 8) | due[6];
           unsigned sum = static_cast<unsigned>(length);
           for (std::size_t i = 7; i <= length + 2; ++i) sum += due[i];
           due[length + 3] = static_cast<std::uint8_t>(sum >> 8);
           due[length + 4] = static_cast<std::uint8_t>(sum);
         };
       },
       "下载失败！校验读取失败：数据块多次校验错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadBench bench;
    c.arrange(bench);
    bench.download.verify = true;
    bench.download.restartAfter = true;
    ASSERT_TRUE(bench.Run());
    EXPECT_EQ(bench.outcome, false);
    EXPECT_FALSE(bench.download.Verified());
    EXPECT_EQ(bench.dialogs.informed, std::vector<std::string>{c.message});
    // No restart after a download that did not take.
    const auto codes = bench.Codes();
    // After a failed check no F4 is sent.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "F4"), 0);
  }
}

TEST(VerifiedDownload, AnEchoingLineIsWarnedOfOnceAndFailsTheCheck) {
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    DownloadBench bench;
    EchoWire echo(bench.console.link);
    bench.console.link.SetTransport(&echo);
    int warnings = 0;
    bench.console.link.onEchoSuspected = [&] { ++warnings; };
    bench.download.verify = verify;
    ASSERT_TRUE(bench.Run());
    // Every step is "acknowledged" by its own copy: only the read-back can tell.
    EXPECT_EQ(bench.outcome, !verify);
    if (verify) {
      EXPECT_EQ(bench.dialogs.informed, std::vector<std::string>{"下载失败！校验不符"});
    }
    EXPECT_EQ(warnings, 1);
    // A second download on the same link is not warned of again.
    bench.outcome.reset();
    bench.dialogs.informed.clear();
    ASSERT_TRUE(bench.Run());
    // A link warns of an echo once, however many downloads run on it.
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(bench.console.link.EchoWarnings(), 1u);
  }
}

TEST(VerifiedDownload, OneRealAnswerClearsTheSuspicion) {
  // A controller copies the handshake back but answers the rest in its own words.
  DownloadBench bench;
  int warnings = 0;
  bench.console.link.onEchoSuspected = [&] { ++warnings; };
  // Over the simulator the handshake gets a real reply first, so no echo warning follows.
  bench.console.link.QueueCommand("CC C2 C0");
  bench.RunFor(50);
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.outcome, true);
  EXPECT_EQ(warnings, 0);
  // Only replies that copy a data block raise it: a copied handshake alone does not.
  EchoWire echo(bench.console.link);
  bench.console.link.SetTransport(&echo);
  bench.console.link.QueueCommand("CC C2 C0");
  bench.RunFor(50);
  EXPECT_EQ(warnings, 0);
  bench.console.link.QueueCommand("65 000102030405060708090A0B0C0D0E0F1011");
  bench.RunFor(50);
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace v860
