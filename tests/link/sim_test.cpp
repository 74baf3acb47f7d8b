// The simulated controller driven through the real link, in-process on a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/clock.h"
#include "device/compression.h"
#include "link/datagram.h"
#include "link/link.h"
#include "sim/device_model.h"
#include "sim/in_process.h"

namespace v860 {
namespace {

// Joins a simulated device to a real Link through an in-process transport on the same fake clock.
// Each Start builds a fresh device and transport, but link, clock and replies carry over, so the
// Faults test clears replies itself.
struct SimFixture : ::testing::Test {
  void Start(sim::Options options = {}) {
    device = std::make_unique<sim::Device>(options);
    wire = std::make_unique<sim::InProcessTransport>(link, *device, clock);
    link.SetTransport(wire.get());
    // Every reply on the upload slot is appended in arrival order, and Codes and the tests read
    // them back.
    link.SetReplyHandler(ReplySlot::kUpload, [this](const Reply& r) { replies.push_back(r); });
  }
  // Runs link polls every 10 ms for `ms`.
  void Run(int ms) {
    // The loop runs once per started 10 ms: Run(10) polls once, and Run(25) polls three times (t =
    // 0, 10, 20).
    for (int t = 0; t < ms; t += 10) {
      clock.Advance(10);
      link.Poll();
    }
  }
  std::vector<std::string> Codes() const {
    std::vector<std::string> out;
    for (const Reply& r : replies) out.push_back(r.CodeHex());
    return out;
  }

  FakeClock clock;
  // Built from clock, so clock must stay declared above it, because members initialise in
  // declaration order.
  Link link{clock};
  std::unique_ptr<sim::Device> device;
  std::unique_ptr<sim::InProcessTransport> wire;
  std::vector<Reply> replies;
};

TEST_F(SimFixture, HandshakeReportsVersionAndVariant) {
  sim::Options options;
  options.variant = 9;
  options.version = "V3.1";
  Start(options);
  // One queued string holding three codes is answered with three replies after a single poll.
  link.QueueCommand("CC C2 C0");
  Run(10);
  ASSERT_EQ(Codes(), (std::vector<std::string>{"CC", "A1", "A0"}));
  // The version reply carries the version as raw text bytes, and the variant reply carries 9 as a
  // single byte.
  EXPECT_EQ(std::string(replies[1].data.begin(), replies[1].data.end()), "V3.1");
  EXPECT_EQ(replies[2].DataHex(), "09");
}

TEST_F(SimFixture, PlainAndCompressedDownloadKeepTheImage) {
  sim::Options options;
  options.eraseMs = 500;
  Start(options);
  Bytes image(1000);
  // The first 400 bytes are one repeated value and the rest follow i × 7 mod 256 (byte 401 is 2807
  // mod 256 = 247), with 0xFE placed at 450.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = i < 400 ? 0x07 : static_cast<std::uint8_t>(i * 7);
  image[450] = 0xFE;

  link.QueueCommand("90 00");
  link.QueueCommand("91 00");
  Run(20);
  EXPECT_EQ(Codes(), std::vector<std::string>{"90"});  // erase still running
  // With eraseMs 500, the second reply only comes once the erase time has passed.
  Run(500);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"90", "91"}));

  link.QueueCommand("94");
  std::size_t blocks = 0;
  for (const CompressedBlock& block : CompressImage(image)) {
    link.QueueCommand("93" + BytesToHex(block.encoded));
    ++blocks;
  }
  link.QueueCommand("98");
  // Allows one 10 ms poll per queued command: 94, each block and 98.
  Run(static_cast<int>(blocks + 2) * 10);
  EXPECT_TRUE(device->DownloadComplete());
  // The device must rebuild exactly the 1000 bytes from the compressed blocks.
  EXPECT_EQ(device->Image(), image);
  EXPECT_EQ(replies.size(), 3 + blocks);

  // A new erase starts a new image; plain blocks are kept as they come.
  link.QueueCommand("90 00");
  link.QueueCommand("92" + BytesToHex(Bytes(image.begin(), image.begin() + 200)));
  link.QueueCommand("92" + BytesToHex(Bytes(image.begin() + 200, image.begin() + 250)));
  link.QueueCommand("98");
  Run(40);
  // 200 + 50 plain bytes give a 250-byte image, and nothing of the earlier 1000-byte image
  // remains.
  EXPECT_EQ(device->Image(), Bytes(image.begin(), image.begin() + 250));
}

TEST_F(SimFixture, UploadServesBlocksWithChecksums) {
  sim::Options options;
  Bytes image(500);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i);
  options.imageIn = image;
  Start(options);
  link.QueueCommand("B5");
  link.QueueCommand("B6");
  link.QueueCommand("B7");
  link.QueueCommand("B6");
  Run(40);
  ASSERT_EQ(Codes(), (std::vector<std::string>{"B5", "B6", "B7", "B6"}));
  // Both halves hold 0x1F4 = 500, the image length.
  EXPECT_EQ(replies[0].DataHex(), "000001F4000001F4");
  // Each block reply is 256 bytes: 255 image bytes, then the low byte of their sum.
  for (std::size_t k = 1; k < 4; ++k) {
    const Bytes& d = replies[k].data;
    ASSERT_EQ(d.size(), 256u);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 255; ++i) sum += d[i];
    EXPECT_EQ(d[255], sum & 0xFF);
  }
  EXPECT_EQ(replies[2].data, replies[1].data);  // B7 repeats the last block
  // At 255 image bytes a block, the second block starts at image[255], so data[244] is image[499]
  // and the bytes after it, up to the checksum, are zero.
  EXPECT_EQ(replies[3].data[0], image[255]);
  EXPECT_EQ(replies[3].data[244], image[499]);
  EXPECT_EQ(replies[3].data[245], 0);  // past the end
}

TEST_F(SimFixture, FirmwareIsCheckedAgainstTheHandshake) {
  Start();
  Bytes firmware(1300);
  unsigned sum = 0;
  for (std::size_t i = 0; i < firmware.size(); ++i) {
    firmware[i] = static_cast<std::uint8_t>(i * 13);
    sum += firmware[i];
  }
  // Builds "C8", then the size as 8 hex digits, then the low 16 bits of the checksum as 4; 1300
  // bytes gives "00000514".
  const auto handshake = [&](unsigned checksum) {
    char text[32];
    std::snprintf(text, sizeof text, "C8%08X%04X", static_cast<unsigned>(firmware.size()), checksum & 0xFFFF);
    return std::string(text);
  };
  const auto send = [&](unsigned checksum) {
    link.QueueCommand(handshake(checksum));
    // Splitting 1300 bytes at 512 gives chunks of 512, 512 and 276, hence three C9 replies.
    for (std::size_t at = 0; at < firmware.size(); at += 512)
      link.QueueCommand("C9" + BytesToHex(Bytes(firmware.begin() + static_cast<std::ptrdiff_t>(at),
                                                firmware.begin() +
                                                    static_cast<std::ptrdiff_t>(std::min(at + 512, firmware.size())))));
    link.QueueCommand("CA");
    Run(60);
  };
  // The first pass sends a wrong checksum. The second pass, after replies are cleared, sends the
  // right one and must end with CA and the stored firmware.
  send(sum + 1);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"C8", "C9", "C9", "C9"}));  // no CA: checksum differs
  EXPECT_FALSE(device->FirmwareVerified());
  replies.clear();
  send(sum);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"C8", "C9", "C9", "C9", "CA"}));
  EXPECT_EQ(device->Firmware(), firmware);
}

TEST_F(SimFixture, LiveFramesRelaysKeysAndRecording) {
  Start();
  std::vector<std::string> events;
  // Collects the device's monitor event lines for the checks below.
  device->onEvent = [&](const std::string& e) { events.push_back(e); };
  // In the 533 bytes, index 0 is universe channel 1 and the relays start at index 512, so index
  // 514 is Relays()[2] and shows up as the "relays 3=on" event.
  Bytes live(533, 0);
  live[0] = 255;
  live[514] = 255;  // relay 3
  link.QueueCommand("51" + BytesToHex(live));
  link.QueueCommand("65" + BytesToHex(Bytes(18, 1)));
  link.QueueCommand("F0 0a");
  link.QueueCommand("71");
  link.QueueCommand("75");
  Run(60);
  EXPECT_EQ(device->Universe()[0], 255);
  EXPECT_EQ(device->Relays()[2], 255);
  EXPECT_EQ(device->RelayCommand()[17], 1);
  EXPECT_EQ(device->Keys(), std::vector<std::string>{"0A"});
  EXPECT_TRUE(device->ConsoleRelay());
  // Of these five commands, only 75 produces an upload reply, and it carries 518 data bytes.
  ASSERT_EQ(Codes(), std::vector<std::string>{"75"});
  EXPECT_EQ(replies[0].data.size(), 518u);
  EXPECT_NE(std::find(events.begin(), events.end(), "DMX512 1=255"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "relays 3=on"), events.end());

  // After one poll, an injected infrared code comes back as a reply with code 60 and the two bytes
  // as data.
  device->InjectInfrared({0x12, 0x34}, clock.NowMs());
  Run(10);
  EXPECT_EQ(replies.back().CodeHex() + replies.back().DataHex(), "601234");

  const Bytes message = SceneTestMessage("05");
  // The message is handed straight to the device instead of going through the link.
  device->Receive(message, clock.NowMs());
  EXPECT_EQ(device->SceneTests(), std::vector<std::string>{"05"});
}

// Faults, each against a stream of ten 92 blocks.
struct FaultCase {
  const char* name;
  // Fault settings passed to the device through sim::Options.
  sim::Faults faults;
  // How long the link polls before the replies are counted.
  int runMs;
  std::size_t acks;  // valid 92 acknowledgements the console sees
};

TEST_F(SimFixture, Faults) {
  // 110 ms is eleven polls, enough for ten fault-free acks. Dropping one leaves 9. A 1 s delay on
  // the 2nd holds back every later ack, so only 1 arrives, while 1200 ms lets all ten through.
  // Corrupting every 4th loses the 4th and 8th, and closing after 5 frames keeps 5.
  const FaultCase cases[] = {
      {"none", {}, 110, 10},
      {"drop the 3rd", {.dropAck = 3}, 110, 9},
      {"delay the 2nd by 1 s: the rest wait behind it", {.delayAck = 2, .delayMs = 1000}, 110, 1},
      {"delay, later caught up", {.delayAck = 2, .delayMs = 1000}, 1200, 10},
      {"corrupt every 4th", {.corruptEvery = 4}, 110, 8},
      {"close after 5 frames", {.closeAfter = 5}, 110, 5},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Replies are cleared by hand because the fixture's vector outlives each Start.
    replies.clear();
    sim::Options options;
    options.faults = c.faults;
    Start(options);
    for (int i = 0; i < 10; ++i) link.QueueCommand("92 0102");
    Run(c.runMs);
    EXPECT_EQ(replies.size(), c.acks);
  }
}

TEST_F(SimFixture, BaudRateCostsWireTime) {
  sim::Options options;
  options.faults.baud = 9600;  // 11-byte frames: about 11.5 ms each way
  Start(options);
  link.QueueCommand("92 00");  // out at the first poll
  clock.Advance(10);
  link.Poll();
  clock.Advance(15);  // the command arrived after 11.5 ms; the reply is on its way
  // Pump moves bytes on the transport without a link poll, so the check sees wire timing alone.
  wire->Pump();
  EXPECT_TRUE(replies.empty());
  // Some reply bytes have already reached the link even though the reply is not yet complete.
  EXPECT_GT(link.ReceivedCount(), 0u);
  clock.Advance(10);  // 23 ms after sending the reply is complete
  wire->Pump();
  EXPECT_EQ(replies.size(), 1u);
}

}  // namespace
}  // namespace v860
