// The pacing of the DMX output on a fake clock, against a sink that records what it is asked.
#include "link/daemon_output_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace v860 {
namespace {

// Stands in for the daemon. `up` decides whether Open and Send succeed, `opens` counts connection
// attempts, and each successful Send keeps just the universe and its first channel.
struct RecordingSink : UniverseSink {
  bool Open() override {
    ++opens;
    open = up;
    return up;
  }
  bool Send(int universe, const DmxUniverse& data) override {
    if (!up) return false;
    // A false return while down is the only failure the third test gives after the first
    // connection, yet the state still becomes kLost without a new Open.
    sent.push_back({universe, data[0]});
    return true;
  }
  void Close() override { open = false; }
  struct Sent {
    int universe;
    int first;
    bool operator==(const Sent&) const = default;
  };
  bool up = true;
  bool open = false;
  int opens = 0;
  std::vector<Sent> sent;
};

// Every other channel stays 0, so the first value alone tells frames apart in `sent`.
DmxUniverse Frame(std::uint8_t first) {
  DmxUniverse f{};
  f[0] = first;
  return f;
}

struct Rig {
  Rig() {
    out.onState = [this](OutputState s) { states.push_back(s); };
  }
  // Steps every millisecond for `ms`, as a worker woken early would.
  void Run(int ms) {
    // Each pass steps before it advances, so Run(ms) steps at the current time and at each of the
    // next ms - 1 milliseconds.
    for (int i = 0; i < ms; ++i) {
      out.Step();
      clock.Advance(1);
    }
  }
  FakeClock clock;
  RecordingSink sink;
  UniverseOutput out{clock, sink};
  std::vector<OutputState> states;
};

TEST(UniverseOutput, TheNewestFrameLeavesAtMostOncePer10Ms) {
  Rig r;
  r.out.SetUniverse(7);
  r.out.Offer(Frame(1));
  EXPECT_FALSE(r.out.Step().has_value());  // connected and sent at once
  for (std::uint8_t v = 2; v <= 5; ++v) {
    r.clock.Advance(2);
    r.out.Offer(Frame(v));
    const auto wait = r.out.Step();
    ASSERT_TRUE(wait.has_value());
    // The wait is what remains of the 10 ms since the send at 0. At v = 5 the clock reads 8, so
    // the wait is 10 - 2 * 4 = 2.
    EXPECT_EQ(*wait, 10 - 2 * (v - 1));
  }
  r.Run(30);
  using S = RecordingSink::Sent;
  // Frames 2 to 4 are each replaced by a newer offer before 10 ms have passed. Only frame 5
  // leaves, and it is not sent again during the rest of the run.
  EXPECT_EQ(r.sink.sent, (std::vector<S>{{7, 1}, {7, 5}}));
  EXPECT_EQ(r.sink.opens, 1);
  EXPECT_EQ(r.states, (std::vector<OutputState>{OutputState::kConnecting, OutputState::kSending}));
}

TEST(UniverseOutput, AnAbsentDaemonIsToldOnceTriedOnceASecondAndGetsTheNewestFrameWhenBack) {
  Rig r;
  r.sink.up = false;
  r.out.SetUniverse(2);
  r.out.Offer(Frame(1));
  r.Run(2500);
  r.out.Offer(Frame(9));
  r.Run(400);
  // The two runs step from 0 to 2899 ms, so the retries at 1000 and 2000 ms fall inside them and
  // the one at 3000 ms does not.
  EXPECT_EQ(r.sink.opens, 3);  // at 0, 1000 and 2000 ms
  EXPECT_TRUE(r.sink.sent.empty());
  EXPECT_EQ(OutputStatusText(r.out.State(), 2), "[OLA宇宙2：olad未运行，启动后自动输出]");
  // The try at 3000 ms falls inside the next Run(700) and succeeds. It sends frame 9, because
  // frame 1 was replaced while the daemon was down.
  r.sink.up = true;
  r.Run(700);
  using S = RecordingSink::Sent;
  EXPECT_EQ(r.sink.sent, (std::vector<S>{{2, 9}}));
  EXPECT_EQ(r.states,
            (std::vector<OutputState>{OutputState::kConnecting, OutputState::kAbsent, OutputState::kSending}));
}

TEST(UniverseOutput, ADaemonThatGoesAwayIsToldOnceAndOutputResumesWhenItIsBack) {
  Rig r;
  r.out.SetUniverse(1);
  r.out.Offer(Frame(1));
  r.Run(20);
  r.sink.up = false;
  r.out.Offer(Frame(2));
  r.Run(3000);
  EXPECT_EQ(r.sink.opens, 1 + 2);  // lost at 20 ms, tried at 1020 and 2020 ms
  EXPECT_EQ(r.out.State(), OutputState::kLost);
  // Frame 2 failed to go out and is still held for when the daemon is back.
  EXPECT_TRUE(r.out.Pending());
  r.sink.up = true;
  r.Run(1000);
  using S = RecordingSink::Sent;
  EXPECT_EQ(r.sink.sent, (std::vector<S>{{1, 1}, {1, 2}}));
  EXPECT_EQ(r.states, (std::vector<OutputState>{OutputState::kConnecting, OutputState::kSending, OutputState::kLost,
                                                OutputState::kSending}));
}

TEST(UniverseOutput, OffSendsNothingAndAnotherUniverseGetsTheRoomAsItIs) {
  Rig r;
  r.out.Offer(Frame(4));
  r.Run(50);
  EXPECT_EQ(r.sink.opens, 0);
  r.out.SetUniverse(65536);  // out of range counts as off
  r.Run(50);
  EXPECT_EQ(r.sink.opens, 0);
  r.out.SetUniverse(3);
  r.Run(50);
  r.out.SetUniverse(65535);
  r.Run(50);
  // Universe 0 also counts as off: the sink ends closed and frame 5 is never sent.
  r.out.SetUniverse(0);
  r.out.Offer(Frame(5));
  r.Run(50);
  using S = RecordingSink::Sent;
  // Each change of universe sends the frame last offered, frame 4, first to universe 3 and then to
  // 65535, with no new offer.
  EXPECT_EQ(r.sink.sent, (std::vector<S>{{3, 4}, {65535, 4}}));
  EXPECT_FALSE(r.sink.open);
  EXPECT_EQ(r.out.State(), OutputState::kOff);
  EXPECT_EQ(OutputStatusText(OutputState::kOff, 0), "");
}

}  // namespace
}  // namespace v860
