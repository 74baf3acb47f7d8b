#include "device/upload.h"

#include <gtest/gtest.h>

#include "device/firmware.h"
#include "device/transfer_text.h"
#include "device_bench.h"
#include "project/image_writer.h"
#include "project/project_files.h"

namespace v860 {
namespace {

using test::ConsoleBench;
using test::RecordingWire;

// A project with something in it (projects are large: kept off the stack).
const Project& SampleProject() {
  static const Project sample = [] {
    Project p;
    p.fixtures[1].name = u"摇头灯";
    p.fixtures[1].channelCount = 8;
    p.fixtures[1].unitCount = 2;
    p.fixtures[1].unitAddress[1] = 1;
    p.fixtures[1].unitAddress[2] = 9;
    p.scenes[3].smokeProgram = 12;
    return p;
  }();
  return sample;
}

struct UploadBench : ConsoleBench {
  explicit UploadBench(sim::Options options = {}) : ConsoleBench(options) {
    Connect();
    upload.view.infoLine = [this](const std::string& t) { info += t + "\n"; };
    upload.view.infoAppend = [this](const std::string& t) { info += t; };
    upload.onFinished = [this](bool ok, const std::filesystem::path& file) {
      outcome = ok;
      written = file;
    };
  }
  bool Run(std::int64_t limitMs = 60000) {
    upload.Start();
    return RunUntil([this] { return outcome.has_value(); }, limitMs);
  }

  Upload upload{console};
  std::string info;
  std::optional<bool> outcome;
  std::filesystem::path written;
};

// The sample project's image as a console writes it.
Bytes SampleImage() {
  const auto bench = std::make_unique<UploadBench>();
  auto copy = std::make_unique<Project>(SampleProject());
  WriteResult result = WriteImage(*copy, StampFor(bench->console));
  EXPECT_TRUE(result.ok());
  return result.image;
}

// A bench whose controller holds `image`.
std::unique_ptr<UploadBench> HoldingImage(const Bytes& image) {
  sim::Options options;
  options.imageIn = image;
  return std::make_unique<UploadBench>(options);
}

Bytes ReadAll(const std::filesystem::path& file) {
  Bytes out;
  EXPECT_TRUE(ReadProjectFile(file, out));
  return out;
}

TEST(Upload, WholeImageBecomesTheProjectAndAFile) {
  const Bytes image = SampleImage();
  auto owned = HoldingImage(image);
  UploadBench& run = *owned;
  run.clock.SetLocalTime({2017, 3, 9, 14, 5, 0});
  const auto before = std::make_unique<Project>(run.console.project);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.outcome, true);
  EXPECT_EQ(run.console.project.fixtures[1], SampleProject().fixtures[1]);
  EXPECT_EQ(run.console.project.scenes[3].smokeProgram, 12);
  // The replaced project is one undo away; kept in the upload file, it is saved work.
  EXPECT_EQ(run.console.history.UndoDescription(), "从设备上传");
  EXPECT_FALSE(run.console.history.Dirty());
  run.console.history.Undo();
  EXPECT_TRUE(run.console.project == *before);
  EXPECT_TRUE(run.console.history.Dirty());
  run.console.history.Redo();
  EXPECT_FALSE(run.console.history.Dirty());
  EXPECT_EQ(run.console.project.scenes[3].smokeProgram, 12);
  // The file keeps every byte received: whole blocks of 255.
  const std::u8string name = run.written.filename().u8string();
  EXPECT_EQ(std::string(name.begin(), name.end()), "上传文件 2017-03-09 1405.V01");
  const Bytes file = ReadAll(run.written);
  const std::size_t blocks = (image.size() + 254) / 255;
  ASSERT_EQ(file.size(), blocks * 255);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<long>(image.size())), image);
  const auto codes = run.wire.Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "B6"), static_cast<long>(blocks));
  // A dash per block; beside them the share received, at every tenth.
  std::string dashes;
  int tenths = 0;
  for (char c : run.info) {
    if (c == '%') ++tenths;
    if (c != '%' && (c < '0' || c > '9')) dashes += c;
  }
  EXPECT_EQ(tenths, 10);
  EXPECT_NE(run.info.find("-100%！！！！！"), std::string::npos);
  EXPECT_EQ(dashes,
            "准备上传\n文件总长度=Byte  (.K)\n读取数据\n" + std::string(blocks, '-') + "！！！！！\n上传成功！\n");
}

TEST(Upload, DamagedBlockIsAskedAgainAndTheFileIsExact) {
  const Bytes image = SampleImage();
  auto owned = HoldingImage(image);
  UploadBench& bench = *owned;
  // The third block arrives with a wrong block checksum in a valid frame.
  int blocks = 0;
  bench.wire.tamper = [&](Bytes& bytes) {
    if (bytes.size() < 8 || bytes[7] != 0xB6 || ++blocks != 3) return;
    bytes[8] ^= 0x01;
    const std::size_t length = (bytes[5] << 8) | bytes[6];
    unsigned sum = static_cast<unsigned>(length);
    for (std::size_t i = 7; i <= length + 2; ++i) sum += bytes[i];
    bytes[length + 3] = static_cast<std::uint8_t>(sum >> 8);
    bytes[length + 4] = static_cast<std::uint8_t>(sum);
  };
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.outcome, true);
  EXPECT_EQ(bench.upload.Repeats(), 1u);
  const auto codes = bench.wire.Codes();
  ASSERT_GE(codes.size(), 5u);
  EXPECT_EQ(codes[4], "B7");
  EXPECT_NE(bench.info.find("--|-"), std::string::npos);
  const Bytes file = ReadAll(bench.written);
  EXPECT_EQ(file.size(), (image.size() + 254) / 255 * 255);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<long>(image.size())), image);
  EXPECT_EQ(bench.console.project.fixtures[1], SampleProject().fixtures[1]);
}

// 读取古老文件 asks for the old layout for its one file. An upload afterwards reads the
// controller's image in the layout it is in: three fixtures and eight materials, as held.
TEST(Upload, AfterAnOldLayoutLoadTheControllersImageReadsAsItIs) {
  auto held = std::make_unique<Project>();
  for (int f = 1; f <= 3; ++f) {
    Fixture& fx = held->fixtures[static_cast<std::size_t>(f)];
    fx.name = u"灯" + Utf16(std::to_string(f));
    fx.channelCount = 30;
    fx.unitCount = 1;
    fx.unitAddress[1] = 1 + 30 * (f - 1);
    for (int ch = 1; ch <= 30; ++ch) fx.channelDescription[static_cast<std::size_t>(ch)] = u"说明";
    for (int m = 1; m <= (f == 3 ? 2 : 3); ++m) {
      Material& mat = held->MaterialAt(f, m);
      mat.name = u"素材" + Utf16(std::to_string(m));
      mat.stepCount = 2;
      mat.channelUsed[1] = 1;
      mat.SetValue(1, 1, 1, 200);
    }
  }
  auto owned = std::make_unique<UploadBench>();
  WriteResult image = WriteImage(*held, StampFor(owned->console));
  ASSERT_TRUE(image.ok());
  owned = HoldingImage(image.image);
  UploadBench& bench = *owned;

  // An old file first, through 读取古老文件.
  ASSERT_TRUE(WriteProjectFile(bench.folder / "old.V01", SampleImage()));
  bench.console.project.identity.oldFormatRead = true;
  bench.dialogs.files = {(bench.folder / "old.V01").string()};
  ASSERT_EQ(LoadProject(bench.console), FileOutcome::kDone);
  EXPECT_FALSE(bench.console.project.identity.oldFormatRead);

  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.outcome, true);
  EXPECT_NE(bench.info.find("上传成功！"), std::string::npos);
  int fixtures = 0, materials = 0;
  for (int f = 1; f <= kFixtures; ++f) {
    const Fixture& got = bench.console.project.fixtures[static_cast<std::size_t>(f)];
    EXPECT_EQ(got.name, held->fixtures[static_cast<std::size_t>(f)].name) << f;
    EXPECT_EQ(got.channelDescription, held->fixtures[static_cast<std::size_t>(f)].channelDescription) << f;
    fixtures += got.channelCount > 0;
    for (int m = 1; m <= kMaterialsPerFixture; ++m) {
      const Material& mat = bench.console.project.MaterialAt(f, m);
      EXPECT_EQ(mat.name, held->MaterialAt(f, m).name) << f << "/" << m;
      materials += mat.stepCount > 0;
    }
  }
  EXPECT_EQ(fixtures, 3);
  EXPECT_EQ(materials, 8);
  EXPECT_EQ(bench.console.project.MaterialAt(2, 3).Value(1, 1, 1), 200);
}

// Replies by hand.
struct ScriptedUpload : UploadBench {
  ScriptedUpload() {
    console.link.SetTransport(&recorder);
    console.project = SampleProject();
    upload.Start();
    RunFor(400);
    before = std::make_unique<Project>(console.project);  // passwords loaded by the start
  }
  bool ProjectUnchanged() const { return console.project == *before; }
  void Reply(std::uint8_t code, const Bytes& data) {
    console.link.TakeReceived(BuildReplyFrame(code, data));
    RunFor(20);
  }
  static Bytes Block(std::uint8_t fill) {
    Bytes b(256, fill);
    b[255] = static_cast<std::uint8_t>(fill * 255);
    return b;
  }
  std::vector<std::string> Sent() const { return recorder.Commands(); }
  RecordingWire recorder;
  std::unique_ptr<Project> before;
};

TEST(Upload, FiveHundredBytesTakeTwoBlocks) {
  ScriptedUpload bench;
  ASSERT_EQ(bench.Sent(), std::vector<std::string>{"B5"});
  bench.Reply(0xB5, {0, 0, 1, 0xF4, 0, 0, 1, 0xF4});
  bench.Reply(0xB6, ScriptedUpload::Block(1));
  EXPECT_EQ(bench.upload.Received(), 255u);
  bench.Reply(0xB6, ScriptedUpload::Block(2));
  EXPECT_EQ(bench.Sent(), (std::vector<std::string>{"B5", "B6", "B6"}));
  EXPECT_EQ(bench.upload.Received(), 510u);
  // Not a project image: the reader refuses it, the project stays as it was, and no success
  // is told; the bytes are kept in the file all the same.
  EXPECT_EQ(bench.outcome, false);
  EXPECT_EQ(ReadAll(bench.written).size(), 510u);
  EXPECT_EQ(bench.dialogs.informed, std::vector<std::string>{" 文件非法！"});
  EXPECT_TRUE(bench.ProjectUnchanged());
  EXPECT_EQ(bench.info.find("上传成功"), std::string::npos);
  EXPECT_NE(bench.info.find("上传失败！设备中的参数无法读取，工程未改变"), std::string::npos);
}

TEST(Upload, BadLengthLeavesTheProjectAlone) {
  const std::vector<Bytes> lengths = {
      {0, 0, 1, 0xF4, 0, 0, 1, 0xF5},  // halves differ
      {0, 0, 0, 0, 0, 0, 0, 0},        // nothing to upload
      {0, 0, 1, 0xF4, 0, 0, 1},        // short
      {0, 0x20, 0, 0, 0, 0x20, 0, 0},  // more than an image can hold
  };
  for (const Bytes& data : lengths) {
    SCOPED_TRACE(BytesToHex(data));
    auto owned = std::make_unique<ScriptedUpload>();
    ScriptedUpload& bench = *owned;
    bench.Reply(0xB5, data);
    bench.RunFor(6000);
    EXPECT_EQ(bench.Sent(), std::vector<std::string>{"B5"});
    EXPECT_EQ(bench.outcome, false);
    EXPECT_TRUE(bench.ProjectUnchanged());
    EXPECT_NE(bench.info.find("上传失败！文件长度错误"), std::string::npos);
  }
}

// Silence starts the upload again from B5, twice; the third silence fails it. A fresh start
// loses nothing: the project is replaced only by a whole image.
TEST(Upload, SilenceStartsAgainTwiceThenFails) {
  ScriptedUpload bench;
  bench.Reply(0xB5, {0, 0, 1, 0xF4, 0, 0, 1, 0xF4});
  bench.Reply(0xB6, ScriptedUpload::Block(1));
  bench.RunFor(Upload::kNoReplyMs - 100);
  EXPECT_FALSE(bench.outcome.has_value());
  bench.RunFor(200 + Upload::kPrepareMs + 200);
  EXPECT_EQ(bench.upload.Restarts(), 1);
  EXPECT_EQ(bench.Sent(), (std::vector<std::string>{"B5", "B6", "B6", "B5"}));
  EXPECT_EQ(bench.upload.Received(), 0u);
  // The second start goes through to the end.
  bench.Reply(0xB5, {0, 0, 1, 0xF4, 0, 0, 1, 0xF4});
  bench.Reply(0xB6, ScriptedUpload::Block(1));
  bench.Reply(0xB6, ScriptedUpload::Block(2));
  EXPECT_EQ(bench.upload.Received(), 510u);
  EXPECT_NE(bench.info.find("上传失败！设备中的参数无法读取"), std::string::npos);  // complete, but no project image
  EXPECT_EQ(bench.upload.Restarts(), 1);
}

TEST(Upload, SilenceIsReportedAndNothingIsLost) {
  ScriptedUpload bench;
  bench.Reply(0xB5, {0, 0, 1, 0xF4, 0, 0, 1, 0xF4});
  bench.Reply(0xB6, ScriptedUpload::Block(1));
  for (int start = 0; start <= Upload::kSilenceRestarts; ++start) {
    EXPECT_FALSE(bench.outcome.has_value());
    bench.RunFor(Upload::kNoReplyMs + Upload::kPrepareMs + 200);
  }
  EXPECT_EQ(bench.outcome, false);
  EXPECT_NE(bench.info.find("上传失败！设备无应答"), std::string::npos);
  EXPECT_TRUE(bench.ProjectUnchanged());
  const std::size_t sent = bench.Sent().size();
  // A block arriving afterwards is not taken.
  bench.Reply(0xB6, ScriptedUpload::Block(2));
  EXPECT_EQ(bench.Sent().size(), sent);
  EXPECT_TRUE(bench.ProjectUnchanged());
}

TEST(Upload, ShowingAnotherWindowStopsAfterTheBlockInFlight) {
  ScriptedUpload bench;
  bench.Reply(0xB5, {0, 0, 3, 0, 0, 0, 3, 0});  // 768 bytes: four blocks
  bench.Reply(0xB6, ScriptedUpload::Block(1));
  bench.upload.StopAsking();
  bench.Reply(0xB6, ScriptedUpload::Block(2));  // the block in flight is kept
  bench.RunFor(6000);
  EXPECT_EQ(bench.Sent(), (std::vector<std::string>{"B5", "B6", "B6"}));
  EXPECT_EQ(bench.upload.Received(), 510u);
  EXPECT_EQ(bench.outcome, false);
  EXPECT_EQ(bench.info.find("上传失败"), std::string::npos);  // the user left: no complaint
  EXPECT_TRUE(bench.ProjectUnchanged());
}

TEST(Upload, RepliesNobodyAskedForChangeNothing) {
  ConsoleBench bench;
  RecordingWire recorder;
  bench.console.link.SetTransport(&recorder);
  bench.console.project = SampleProject();
  Upload upload(bench.console);
  const auto before = std::make_unique<Project>(bench.console.project);
  bench.console.link.TakeReceived(BuildReplyFrame(0xB5, {0, 0, 1, 0xF4, 0, 0, 1, 0xF4}));
  bench.console.link.TakeReceived(BuildReplyFrame(0xB6, ScriptedUpload::Block(1)));
  bench.RunFor(100);
  EXPECT_TRUE(recorder.frames.empty());
  EXPECT_FALSE(upload.Running());
  EXPECT_TRUE(bench.console.project == *before);
}

}  // namespace
}  // namespace v860
