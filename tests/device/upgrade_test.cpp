/*
 * Tests the firmware upgrade on a simulated controller. A picked file is checked for the marker
 * that fits the link's controller variant and then sent in blocks after a handshake, verified, and
 * followed by a restart. An acknowledgement that is missing or late stops the exchange with no
 * restart. Refused, unreadable or cancelled picks send nothing. The same file also checks the key
 * test panel and the version history text.
 */
#include "device/upgrade.h"

#include <gtest/gtest.h>

#include "device_bench.h"

namespace v860 {
namespace {

using test::ConsoleBench;

// Fills n bytes with a repeating pattern and writes the marker from offset 100, so n must be at
// least 100 plus the marker's length.
Bytes Firmware(std::size_t n, std::string_view marker = kFirmwareMarker) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 13 + 5);
  for (std::size_t i = 0; i < marker.size(); ++i) out[100 + i] = static_cast<std::uint8_t>(marker[i]);
  return out;
}

// The bench connects first, so the link is up before any pick. The view callbacks gather every
// shown line into info, and onFinished records the result that Run waits for.
struct UpgradeBench : ConsoleBench {
  explicit UpgradeBench(sim::Options options = {}) : ConsoleBench(options) {
    Connect();
    upgrade.view.clear = [this] { info.clear(); };
    upgrade.view.line = [this](const std::string& t) { info += t + "\n"; };
    upgrade.view.append = [this](const std::string& t) { info += t; };
    upgrade.onFinished = [this](bool ok, const std::string& text) {
      outcome = ok;
      last = text;
    };
  }
  // Writes the file, picks it in the dialog and runs until the exchange ends.
  bool Run(const Bytes& firmware, std::int64_t limitMs = 30000) {
    // The bytes are copied into a string unchanged, so the file on disk holds exactly the
    // firmware.
    folder.Write("fw.bin", std::string(firmware.begin(), firmware.end()));
    dialogs.files.push_back((folder / "fw.bin").string());
    upgrade.PickFile();
    // A refused or unreadable file never starts the exchange, so Run returns false without waiting
    // out the limit.
    if (!upgrade.Running()) return false;
    // The wait ends only when onFinished has set outcome, or when limitMs runs out.
    const bool ended = RunUntil([this] { return outcome.has_value(); }, limitMs);
    RunFor(300);  // the restart leaves
    return ended;
  }

  // Declared after the base, so console exists when the upgrade is built, and the constructor body
  // can then hook the callbacks.
  Upgrade upgrade{console};
  std::string info;
  std::optional<bool> outcome;
  std::string last;
};

TEST(Upgrade, FirmwareInBlocksVerifiedThenRestart) {
  auto bench = std::make_unique<UpgradeBench>();
  const Bytes firmware = Firmware(1300);
  ASSERT_TRUE(bench->Run(firmware));
  EXPECT_EQ(bench->outcome, true);
  // One handshake (C8), three data blocks (C9), one verification (CA), then the two F4 commands of
  // the restart.
  EXPECT_EQ(bench->wire.Codes(), (std::vector<std::string>{"C8", "C9", "C9", "C9", "CA", "F4", "F4"}));
  const auto& commands = bench->device.Commands();
  // Commands are hex text: the two-character code plus two characters per byte. 1300 bytes split
  // into 512, 512 and 276.
  EXPECT_EQ(commands[1].size(), 2 + 2 * 512u);
  EXPECT_EQ(commands[3].size(), 2 + 2 * 276u);
  EXPECT_EQ(bench->device.Firmware(), firmware);
  EXPECT_TRUE(bench->device.FirmwareVerified());
  // The restart drops the link. The failure cases below keep it up.
  EXPECT_FALSE(bench->console.link.connected);
  const std::string path = (bench->folder / "fw.bin").string();
  EXPECT_EQ(bench->info,
            "->读取文件\n->文件路径=" + path + "\n->" + FirmwareSummary(CheckFirmware(firmware, 0, 1 << 20)) +
                "\n->尝试握手\n->握手成功！\n->发送数据\n---【数据发送完毕】\n->数据校验\n->校验成功，进入重启！\n");
  ASSERT_EQ(bench->dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(bench->dialogs.fileRequests[0].title, "打开文件(Open)");
  EXPECT_NE(bench->dialogs.fileRequests[0].filter.find("*.bin"), std::string::npos);
}

TEST(Upgrade, MissingAcknowledgementsEndTheExchange) {
  struct Case {
    const char* name;
    sim::Faults faults;
    std::vector<std::string> codes;
    std::string lastLine;
  };
  // Acknowledgements: 1 = C8, 2.. = blocks, then CA.
  const Case cases[] = {
      {"handshake", {.dropAck = 1}, {"C8"}, "->握手失败！"},
      {"first block", {.dropAck = 2}, {"C8", "C9"}, "->升级失败！！！"},
      {"second block", {.dropAck = 3}, {"C8", "C9", "C9"}, "->升级失败！！！"},
      {"block acknowledged late", {.delayAck = 3, .delayMs = 1100}, {"C8", "C9", "C9"}, "->升级失败！！！"},
      {"verification", {.dropAck = 5}, {"C8", "C9", "C9", "C9", "CA"}, "校验失败！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Options options;
    options.faults = c.faults;
    auto bench = std::make_unique<UpgradeBench>(options);
    ASSERT_TRUE(bench->Run(Firmware(1300)));
    EXPECT_EQ(bench->outcome, false);
    EXPECT_EQ(bench->wire.Codes(), c.codes);  // nothing after the missing answer, no restart
    // Compares only the tail of info: the expected last line plus its newline.
    EXPECT_EQ(bench->info.substr(bench->info.size() - c.lastLine.size() - 1), c.lastLine + "\n");
    EXPECT_TRUE(bench->console.link.connected);
  }
}

TEST(Upgrade, RefusedFilesSendNothing) {
  struct Case {
    const char* name;
    int variant;
    Bytes file;
    std::vector<std::string> informed;
    bool infoSaysFormat;
  };
  // The marker must match the variant both ways. Bytes(600, 1) has no marker at all. The empty
  // file is reported in a dialog instead of as a format line in info.
  const Case cases[] = {
      {"plain marker with variant 9", 9, Firmware(600), {}, true},
      {"variant 9 marker with variant 0", 0, Firmware(600, kFirmwareMarkerVariant9), {}, true},
      {"no marker", 0, Bytes(600, 1), {}, true},
      {"empty", 0, Bytes{}, {"文件为空！"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bench = std::make_unique<UpgradeBench>();
    bench->console.link.controllerVariant = c.variant;
    EXPECT_FALSE(bench->Run(c.file));
    // Extra time shows that nothing is sent later either.
    bench->RunFor(500);
    EXPECT_TRUE(bench->wire.sent.empty());
    EXPECT_EQ(bench->dialogs.informed, c.informed);
    EXPECT_EQ(bench->info.find("-> 文件格式不符！！！\n") != std::string::npos, c.infoSaysFormat);
  }
  // Variant 9 takes its own marker.
  auto bench = std::make_unique<UpgradeBench>();
  bench->console.link.controllerVariant = 9;
  ASSERT_TRUE(bench->Run(Firmware(600, kFirmwareMarkerVariant9)));
  EXPECT_EQ(bench->outcome, true);
}

// A file that cannot be read is named with its cause, not called empty.
TEST(Upgrade, UnreadableFilesSayWhy) {
  auto bench = std::make_unique<UpgradeBench>();
  // A directory with a .bin name exists but is not a regular file, so it gets the second reason
  // instead of the "does not exist" one.
  std::filesystem::create_directory(bench->folder / "folder.bin");
  for (const auto& [name, reason] : {std::pair{"none.bin", "文件或文件夹不存在"}, std::pair{"folder.bin", "不是普通文件"}}) {
    bench->dialogs.informed.clear();
    bench->dialogs.files = {(bench->folder / name).string()};
    bench->upgrade.PickFile();
    EXPECT_FALSE(bench->upgrade.Running());
    EXPECT_EQ(bench->dialogs.informed,
              std::vector<std::string>{std::string("读取失败！") + reason + "：" + (bench->folder / name).string()});
  }
  EXPECT_TRUE(bench->wire.sent.empty());
}

// With no file queued in the scripted dialogs, the pick ends as a cancel. Nothing starts, nothing
// is shown and no dialog appears.
TEST(Upgrade, CancelledDialogDoesNothing) {
  auto bench = std::make_unique<UpgradeBench>();
  bench->upgrade.PickFile();
  EXPECT_FALSE(bench->upgrade.Running());
  EXPECT_TRUE(bench->info.empty());
  EXPECT_TRUE(bench->dialogs.informed.empty());
}

TEST(KeyTestPanel, ConnectedSendsTheKeyOtherwiseTheSceneTestMessage) {
  auto bench = std::make_unique<ConsoleBench>();
  std::vector<std::string> sceneTests;
  bench->console.link.sceneTestSender = [&](const std::string& key) { sceneTests.push_back(key); };
  const auto& keys = TestKeys();
  EXPECT_STREQ(keys[35].caption, "摇麦");
  bench->console.link.connected = true;
  // When connected, the key's code is queued behind F0.
  PressTestKey(bench->console, keys[35].code);
  EXPECT_EQ(bench->console.link.Queue().back(), "F0F4");
  bench->console.link.connected = false;
  // When disconnected, the scene test sender gets the key, and the queue keeps only the earlier
  // entry.
  PressTestKey(bench->console, keys[9].code);
  EXPECT_EQ(sceneTests, std::vector<std::string>{"0a"});  // as written
  EXPECT_EQ(bench->console.link.Queue().size(), 1u);
}

TEST(VersionHistory, StartsWithTheTitleAndEndsWithA14B) {
  const auto lines = VersionHistory();
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], ">>>>>>>>>>>>>>>> 软件版本更新说明 <<<<<<<<<<<<<<<<<<");
  EXPECT_EQ(lines.back(), "4.【修正】高音高潮文件载入后复位的问题");
  // Exactly eight lines start with "--".
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("--"); }), 8);
}

}  // namespace
}  // namespace v860
