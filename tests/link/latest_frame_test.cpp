// Live and demo frames under a slow line: the newest frame replaces an unsent one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/clock.h"
#include "link/link.h"

namespace v860 {
namespace {

// A serial line at `baud` (10 bits a byte): a frame is on the wire until its last byte left,
// and the next one waits for that.
class SlowLine : public Transport {
 public:
  SlowLine(const FakeClock& clock, int baud) : clock_(clock), baud_(baud) {}
  void Write(const Bytes& frame) override {
    const std::int64_t now = clock_.NowMs();
    freeAtMs_ = now + (static_cast<std::int64_t>(frame.size()) * 10000 + baud_ - 1) / baud_;
    frames.push_back({freeAtMs_, Bytes(frame.begin() + 7, frame.end() - 2)});
  }
  bool ReadyForFrame() const override { return clock_.NowMs() >= freeAtMs_; }
  std::int64_t WireMs(std::size_t bytes) const {
    return (static_cast<std::int64_t>(bytes) * 10000 + baud_ - 1) / baud_;
  }
  struct Sent {
    std::int64_t doneMs;  // last byte on the wire
    Bytes payload;
  };
  std::vector<Sent> frames;

 private:
  const FakeClock& clock_;
  int baud_;
  std::int64_t freeAtMs_ = 0;
};

std::string Frame(std::uint8_t level) { return "51" + std::string(2 * 533 - 2, '0') + HexByte(level); }

TEST(LatestFrame, ReplacesTheUnsentFrameAndKeepsOtherCommandsInOrder) {
  FakeClock clock;
  Link link(clock);
  link.QueueFrame("51", Frame(1));
  link.QueueCommand("71");
  link.QueueFrame("51", Frame(2));  // replaces frame 1 in its place, before 71
  link.QueueCommand("75");
  link.QueueFrame("other", "F1");
  EXPECT_EQ(link.Queue().size(), 4u);
  EXPECT_EQ(link.Queue()[0], Frame(2));
  EXPECT_EQ(link.Queue()[1], "71");
  EXPECT_EQ(link.Queue()[2], "75");
  EXPECT_EQ(link.Queue()[3], "F1");
  EXPECT_FALSE(link.QueueFrame("51", "5"));  // half a pair: refused, the queued frame stays
  EXPECT_EQ(link.Queue()[0], Frame(2));

  link.SendNextQueued();  // frame 2 left: the next one queues behind 71 and 75
  link.QueueFrame("51", Frame(3));
  EXPECT_EQ(link.Queue().back(), Frame(3));
  link.ClearLink();
  link.QueueFrame("51", Frame(4));
  link.QueueFrame("51", Frame(5));
  EXPECT_EQ(link.Queue().size(), 1u);
}

TEST(LatestFrame, EveryQueuedRoomFrameIsToldWhetherConnectedOrNot) {
  FakeClock clock;
  Link link(clock);
  std::vector<RoomFrame> told;
  link.onRoomFrame.push_back([&](const RoomFrame& frame) { told.push_back(frame); });
  link.QueueFrame("51", Frame(7));
  link.QueueCommand("51 " + Frame(9).substr(2));  // spaces as a user types them
  link.QueueCommand("71");                        // a relay command, not a frame
  link.QueueCommand("51" + std::string(2 * 10, '0'));  // too short for a frame
  link.QueueFrame("51", "5");                          // refused
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0][532], 7);
  EXPECT_EQ(told[1][532], 9);
  EXPECT_EQ(told[1][0], 0);
}

TEST(LatestFrame, At9600BaudTheWireLagsAtMostTwoFramesAndTheQueueStaysBounded) {
  FakeClock clock;
  Link link(clock);
  SlowLine line(clock, 9600);
  link.SetTransport(&line);
  const std::int64_t frameWire = line.WireMs(533 + 1 + 9);
  std::vector<std::int64_t> queuedAt;  // level n queued at queuedAt[n]
  queuedAt.push_back(0);
  std::size_t longest = 0;
  for (int t = 10; t <= 10000; t += 10) {
    clock.Advance(10);
    if (t % 110 == 0 && queuedAt.size() < 256) {
      queuedAt.push_back(clock.NowMs());
      link.QueueFrame("51", Frame(static_cast<std::uint8_t>(queuedAt.size() - 1)));
      if (t % 1100 == 0) link.QueueCommand("75");  // other commands still leave
    }
    link.Poll();
    longest = std::max(longest, link.Queue().size());
  }
  EXPECT_LE(longest, 2u);
  int polls = 0;
  std::int64_t worstLag = 0;
  std::uint8_t lastLevel = 0;
  for (const SlowLine::Sent& f : line.frames) {
    if (f.payload[0] == 0x75) {
      ++polls;
      continue;
    }
    const std::uint8_t level = f.payload.back();
    EXPECT_GT(level, lastLevel) << "frames leave newest-first, never an older one";
    lastLevel = level;
  }
  // Every edit is on the wire, or overtaken by a newer one, within two frame wire times.
  for (std::size_t n = 1; n < queuedAt.size(); ++n) {
    std::int64_t shown = -1;
    for (const SlowLine::Sent& f : line.frames)
      if (f.payload[0] == 0x51 && f.payload.back() >= n) {
        shown = f.doneMs;
        break;
      }
    if (shown < 0) continue;  // the last edits of the run
    worstLag = std::max(worstLag, shown - queuedAt[n]);
  }
  EXPECT_GT(polls, 5);
  EXPECT_LE(worstLag, 2 * frameWire + 30);  // plus a short 75 that got in between
  std::printf("9600 baud: frame wire time %lld ms, worst edit-to-wire %lld ms, longest queue %zu\n",
              static_cast<long long>(frameWire), static_cast<long long>(worstLag), longest);
}

}  // namespace
}  // namespace v860
