#include "link/link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/clock.h"
#include "support/hex_bytes.h"

namespace v860 {
namespace {

using test::B;

// Records what the link hands to the transport.
struct RecordingTransport : Transport {
  void Write(const Bytes& frame) override { written.push_back(BytesToHex(frame, true)); }
  std::vector<std::string> written;
};

struct LinkFixture : ::testing::Test {
  LinkFixture() {
    link.SetTransport(&wire);
    for (int s = 0; s < static_cast<int>(ReplySlot::kCount); ++s)
      link.SetReplyHandler(static_cast<ReplySlot>(s), [this, s](const Reply& r) {
        if (s == 0) replies.push_back(r.CodeHex() + ":" + r.DataHex());
      });
  }
  FakeClock clock;
  Link link{clock};
  RecordingTransport wire;
  std::vector<std::string> replies;
};

TEST(LinkFrames, WorkedFrames) {
  EXPECT_EQ(BuildFrameText("90 00"), "AA 55 AA 55 A5 00 06 90 00 00 96 ");
  EXPECT_EQ(BuildFrameText("CC C2 C0  "), "AA 55 AA 55 A5 00 07 CC C2 C0 02 55 ");
  // Long commands carry the checksum over the length bytes (0x01 + 0x05 + payload).
  Bytes payload(257, 0x01);
  payload[0] = 0x92;
  const Bytes frame = BuildFrame(payload);
  ASSERT_EQ(frame.size(), 266u);
  EXPECT_EQ(frame[5], 0x01);
  EXPECT_EQ(frame[6], 0x05);
  const unsigned sum = 0x01 + 0x05 + 0x92 + 256;
  EXPECT_EQ(frame[264], sum >> 8);
  EXPECT_EQ(frame[265], sum & 0xFF);
  EXPECT_EQ(BuildFrameText("9"), "");
  EXPECT_EQ(BuildFrameText("9G"), "");
}

TEST_F(LinkFixture, QueueEntriesAndOneFramePerPoll) {
  EXPECT_TRUE(link.QueueCommand("90 00"));
  EXPECT_EQ(link.QueueText(), "<000004>9000");
  EXPECT_TRUE(link.QueueCommand("f0 0a"));  // key codes are stored with lower-case digits
  EXPECT_EQ(link.QueueText(), "<000004>9000<000004>F00A");
  EXPECT_FALSE(link.QueueCommand("9"));
  EXPECT_FALSE(link.QueueCommand("9X"));
  EXPECT_FALSE(link.QueueCommand("  "));
  EXPECT_EQ(link.Queue().size(), 2u);

  link.Poll();
  EXPECT_EQ(wire.written, std::vector<std::string>{"AA 55 AA 55 A5 00 06 90 00 00 96 "});
  link.Poll();
  EXPECT_EQ(wire.written.size(), 1u);  // the same instant: still one frame
  clock.Advance(kPollPeriodMs);
  link.Poll();
  EXPECT_EQ(wire.written.size(), 2u);
  EXPECT_EQ(wire.written[1], "AA 55 AA 55 A5 00 06 F0 0A 01 00 ");
  clock.Advance(kPollPeriodMs);
  link.Poll();
  EXPECT_EQ(wire.written.size(), 2u);
}

TEST_F(LinkFixture, ClearLinkEmptiesQueueAndHoldsSending) {
  link.QueueCommand("90 00");
  link.ClearLink();
  link.QueueCommand("91 00");  // queued after the clear: kept
  EXPECT_TRUE(link.Holding());
  link.Poll();
  clock.Advance(100);
  link.Poll();
  EXPECT_TRUE(wire.written.empty());
  clock.Advance(1);
  EXPECT_FALSE(link.Holding());
  link.Poll();
  EXPECT_EQ(wire.written, std::vector<std::string>{"AA 55 AA 55 A5 00 06 91 00 00 97 "});
}

TEST_F(LinkFixture, FrameWithoutTransportIsLost) {
  link.SetTransport(nullptr);
  link.QueueCommand("90 00");
  link.Poll();
  EXPECT_TRUE(link.Queue().empty());
}

// Received byte streams, each delivered in the listed pieces, and the replies they give.
struct ReceiveCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> replies;
  std::size_t left;  // bytes still held afterwards
};

const std::string kCc = "AA55AA55A5 0007 CCC2C0 0255";
const std::string kAck = "AA55AA55A5 0006 9000 0096";

std::string LongReply(bool lengthIncludedAsWord) {
  // B6 upload block: 255 bytes + 1 checksum byte, L = 261.
  std::string hex = "AA55AA55A5 0105 B6";
  unsigned sum = 0xB6;
  for (int i = 0; i < 256; ++i) {
    hex += "02";
    sum += 2;
  }
  sum += lengthIncludedAsWord ? 0x0105 : 0x01 + 0x05;
  hex += HexByte((sum >> 8) & 0xFF) + HexByte(sum & 0xFF);
  return hex;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(LinkFixture, ReceiveTable) {
  const std::string blockData = Repeat("02", 256);
  const ReceiveCase cases[] = {
      {"garbage byte first", {"00 " + kCc}, {"CC:C2C0"}, 0},
      {"two frames in one piece", {kCc + kAck}, {"CC:C2C0", "90:00"}, 0},
      {"split frame waits for its last byte", {kCc.substr(0, 20), kCc.substr(20)}, {"CC:C2C0"}, 0},
      {"long reply, controller checksum", {LongReply(true)}, {"B6:" + blockData}, 0},
      {"long reply, console checksum dropped", {LongReply(false)}, {}, 0},
      {"length above 1200 empties", {"AA55AA55A5 04B1 00000000 " + kCc.substr(0, 10)}, {}, 0},
      {"length 1200 waits", {"AA55AA55A5 04B0 00000000"}, {}, 11},
      {"bad checksum consumed, next found", {"AA55AA55A5 0007 CCC2C0 0256" + kAck}, {"90:00"}, 0},
      {"short garbage stays", {"01020304"}, {}, 4},
      {"frame without payload is not offered", {"AA55AA55A5 0004 0004" + kAck}, {"90:00"}, 0},
  };
  for (const ReceiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Link fresh(clock);
    std::vector<std::string> got;
    fresh.SetReplyHandler(ReplySlot::kUpload, [&](const Reply& r) { got.push_back(r.CodeHex() + ":" + r.DataHex()); });
    for (const std::string& piece : c.pieces) fresh.TakeReceivedHex(piece);
    EXPECT_EQ(got, c.replies);
    EXPECT_EQ(fresh.ReceivedCount(), c.left);
  }
}

TEST_F(LinkFixture, EverySplitPointReassembles) {
  const Bytes stream = B("0011" + kCc + "AA" + kAck + LongReply(true));
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    Link fresh(clock);
    int count = 0;
    fresh.SetReplyHandler(ReplySlot::kDownload, [&](const Reply&) { ++count; });
    fresh.TakeReceived(stream.data(), cut);
    fresh.TakeReceived(stream.data() + cut, stream.size() - cut);
    EXPECT_EQ(count, 3) << "cut at " << cut;
  }
}

TEST_F(LinkFixture, HandlersRunInTheFixedOrder) {
  std::vector<int> order;
  for (int s = static_cast<int>(ReplySlot::kCount) - 1; s >= 0; --s)
    link.SetReplyHandler(static_cast<ReplySlot>(s), [&order, s](const Reply&) { order.push_back(s); });
  link.TakeReceivedHex(kAck);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(LinkFixture, HandlerMayQueueAndReplaceItself) {
  link.SetReplyHandler(ReplySlot::kDownload, [this](const Reply& r) {
    link.QueueCommand("91 00");
    link.SetReplyHandler(ReplySlot::kDownload, nullptr);
    replies.push_back("once:" + r.CodeHex());
  });
  link.TakeReceivedHex(kAck + kAck);
  EXPECT_EQ(replies, std::vector<std::string>{"once:90"});
  // Nothing left in the last poll period, so the queued reply goes out at once.
  EXPECT_TRUE(link.Queue().empty());
  EXPECT_EQ(wire.written, std::vector<std::string>{"AA 55 AA 55 A5 00 06 91 00 00 97 "});
}

TEST_F(LinkFixture, ReplyQueuedWithinAPollPeriodWaitsForThePoll) {
  link.QueueCommand("90 00");
  link.Poll();
  link.SetReplyHandler(ReplySlot::kDownload, [this](const Reply&) { link.QueueCommand("91 00"); });
  clock.Advance(9);
  link.TakeReceivedHex(kAck);
  EXPECT_EQ(link.Queue().size(), 1u);  // at most one frame per poll period
  clock.Advance(1);
  link.TakeReceivedHex(kAck);
  EXPECT_EQ(wire.written.size(), 2u);
}

// A reply due together with the poll (both at t = 10) sends one command, not two.
TEST_F(LinkFixture, AtMostOneFramePerPollPeriodWhateverPathSends) {
  link.QueueCommand("90 00");
  link.Poll();  // t = 0
  link.SetReplyHandler(ReplySlot::kDownload, [this](const Reply&) { link.QueueCommand("91 00"); });
  link.QueueCommand("92 00");
  clock.Advance(10);
  link.TakeReceivedHex(kAck);  // the shortcut sends "92 00"
  link.Poll();                 // the poll of t = 10 must not send "91 00" as well
  EXPECT_EQ(wire.written.size(), 2u);
  link.Poll();  // nor a second poll at the same instant (a late timer catching up)
  EXPECT_EQ(wire.written.size(), 2u);
  clock.Advance(10);
  link.Poll();
  EXPECT_EQ(wire.written.size(), 3u);
  EXPECT_EQ(wire.written[2], "AA 55 AA 55 A5 00 06 91 00 00 97 ");
}

TEST_F(LinkFixture, BufferStaysBounded) {
  // Garbage beyond the buffer's room is thrown away, never stored past it.
  link.TakeReceived(Bytes(5000, 0x00));
  EXPECT_LE(link.ReceivedCount(), kReceiveCapacity);
  // A stream of whole frames longer than the buffer loses none of them.
  std::string many;
  for (int i = 0; i < 300; ++i) many += kAck;
  Link fresh(clock);
  int count = 0;
  fresh.SetReplyHandler(ReplySlot::kDownload, [&](const Reply&) { ++count; });
  fresh.TakeReceived(B(many));
  EXPECT_EQ(count, 300);
}

TEST_F(LinkFixture, SkipsArePerPass) {
  // 600 garbage bytes then a frame: one pass skips at most 500 bytes, the next arrival resumes.
  link.TakeReceived(Bytes(600, 0x11));
  EXPECT_EQ(link.ReceivedCount(), 100u);
  link.TakeReceivedHex(kAck);
  EXPECT_EQ(replies, std::vector<std::string>{"90:00"});
}

}  // namespace
}  // namespace v860
