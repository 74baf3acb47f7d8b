// The connect sequences of the three kinds of link against a scripted transport on the fake
// clock: what leaves when, what the controller's answer (or silence, refusal, loss) makes of
// the state, and what the log is told.
#include "link/link_connection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/scheduler.h"
#include "link/datagram.h"
#include "support/hex_bytes.h"

namespace v860 {
namespace {

using test::B;

const std::string kHandshakeFrame = "AA55AA55A50007CCC2C00255";
const std::string kAnswerFrame = "AA55AA55A50005CC00D1";

// One kind's transport and the controller behind it, as a script.
struct ScriptedPort : Transport {
  explicit ScriptedPort(const Clock& c) : clock(c) {}
  void Write(const Bytes& frame) override {
    if (!open) return;
    const std::string hex = BytesToHex(frame);
    sent.push_back({clock.NowMs(), hex});
    if (hex == kHandshakeFrame && answerAfterMs) answerDue = clock.NowMs() + *answerAfterMs;
  }
  LinkEndpoint Endpoint() {
    return {this,
            [this](int baud) {
              openedAt.push_back(baud);
              if (open) return true;
              if (opensLater) {
                openDue = clock.NowMs() + *opensLater;
                return true;
              }
              open = opens.empty() ? false : opens.front();
              if (!opens.empty()) opens.erase(opens.begin());
              return open;
            },
            [this] { open = false; }, [this] { return open; }};
  }
  std::vector<std::string> Handshakes() const {
    std::vector<std::string> out;
    for (const auto& s : sent)
      if (s.second == kHandshakeFrame) out.push_back(std::to_string(s.first));
    return out;
  }

  const Clock& clock;
  bool open = false;
  std::vector<bool> opens;               // the outcome of each open, in turn; false once used up
  std::optional<std::int64_t> opensLater;  // a connection that completes this much later
  std::optional<std::int64_t> answerAfterMs;
  std::int64_t answerDue = -1, openDue = -1;
  std::vector<int> openedAt;  // the rate of each open
  std::vector<std::pair<std::int64_t, std::string>> sent;
};

struct Rig {
  Rig() {
    scheduler.Add(Tier::k10ms, [this] { link.Poll(); });
    for (LinkKind kind : {LinkKind::kSerial, LinkKind::kWifi, LinkKind::kTcpip})
      connection.SetEndpoint(kind, Port(kind).Endpoint());
    connection.onLog = [this](LinkKind kind, const std::string& line) {
      log.push_back(std::string(LinkKindName(kind)) + ":" + line);
    };
  }
  ScriptedPort& Port(LinkKind kind) {
    return kind == LinkKind::kSerial ? serial : kind == LinkKind::kWifi ? wifi : tcpip;
  }
  // 5 ms steps; the scripted ports open and answer when due.
  void RunFor(std::int64_t ms) {
    for (std::int64_t t = 0; t < ms; t += 5) {
      clock.Advance(5);
      for (LinkKind kind : {LinkKind::kSerial, LinkKind::kWifi, LinkKind::kTcpip}) {
        ScriptedPort& p = Port(kind);
        if (p.openDue >= 0 && clock.NowMs() >= p.openDue) {
          p.openDue = -1;
          p.open = true;
          connection.Opened(kind);
        }
        if (p.answerDue >= 0 && clock.NowMs() >= p.answerDue && link.ActiveTransport() == &p) {
          p.answerDue = -1;
          link.TakeReceivedHex(kAnswerFrame);
        }
      }
      scheduler.Tick();
    }
  }

  FakeClock clock;
  Link link{clock};
  Scheduler scheduler{clock};
  LinkConnection::KeptOn keptOn{};
  LinkConnection connection{clock, link, scheduler, keptOn};
  ScriptedPort serial{clock}, wifi{clock}, tcpip{clock};
  std::vector<std::string> log;
};

// Times are when the handshake left, in ms after the connect command (each within one poll).
TEST(LinkConnection, ConnectSequencesOfEveryKind) {
  struct Case {
    const char* name;
    LinkKind kind;
    std::vector<bool> opens;
    std::optional<std::int64_t> opensLater;
    std::optional<std::int64_t> answerAfterMs;
    std::vector<std::string> handshakes;
    LinkState state;
    std::vector<std::string> log;
    std::string caption;
  };
  const Case cases[] = {
      {"serial answers", LinkKind::kSerial, {true}, {}, 5, {"50", "350"}, LinkState::kConnected,
       {"串口:连接成功！"}, "[已连接-串口]"},
      {"serial silent", LinkKind::kSerial, {true}, {}, {}, {"50", "350"}, LinkState::kHandshaking,
       {"串口:设备无应答"}, "[未连接]"},
      {"serial port absent", LinkKind::kSerial, {}, {}, 5, {}, LinkState::kOpening, {"串口:串口无法打开"}, "[未连接]"},
      // The second open, at the reopening rate, finds the device.
      {"serial port late", LinkKind::kSerial, {false, true}, {}, 5, {"350"}, LinkState::kConnected,
       {"串口:连接成功！"}, "[已连接-串口]"},
      {"wifi answers", LinkKind::kWifi, {}, 20, 5, {"150"}, LinkState::kConnected, {"Wifi:连接成功！"}, "[已连接-Wifi]"},
      // The handshake waits for the connection instead of being dropped.
      {"wifi slow to connect", LinkKind::kWifi, {}, 400, 5, {"450"}, LinkState::kConnected, {"Wifi:连接成功！"},
       "[已连接-Wifi]"},
      {"wifi silent", LinkKind::kWifi, {}, 20, {}, {"150"}, LinkState::kHandshaking, {"Wifi:设备无应答"}, "[未连接]"},
      {"tcpip answers", LinkKind::kTcpip, {true}, {}, 5, {"100"}, LinkState::kConnected, {"TCPIP:连接成功！"},
       "[已连接-TCP/IP]"},
      {"tcpip silent", LinkKind::kTcpip, {true}, {}, {}, {"100"}, LinkState::kHandshaking, {"TCPIP:设备无应答"},
       "[未连接]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ScriptedPort& port = rig.Port(c.kind);
    port.opens = c.opens;
    port.opensLater = c.opensLater;
    port.answerAfterMs = c.answerAfterMs;
    const std::int64_t start = rig.clock.NowMs();
    rig.connection.Connect(c.kind, 9600);
    EXPECT_EQ(rig.connection.Kind(), c.kind);
    rig.RunFor(3000);
    std::vector<std::string> rounded;
    for (const std::string& t : port.Handshakes()) rounded.push_back(std::to_string((std::stoll(t) - start) / 50 * 50));
    EXPECT_EQ(rounded, c.handshakes);
    EXPECT_EQ(rig.connection.State(), c.state);
    EXPECT_EQ(rig.log, c.log);
    EXPECT_EQ(rig.connection.StatusText(), c.caption);
    EXPECT_EQ(rig.link.connected, c.state == LinkState::kConnected);
    EXPECT_TRUE(rig.connection.Reason().empty());
  }
}

TEST(LinkConnection, SerialOpensAtTheRateAskedThenTriesOnceAtTheReopeningRate) {
  Rig rig;
  rig.connection.Connect(LinkKind::kSerial, 9600);
  rig.RunFor(400);
  EXPECT_EQ(rig.serial.openedAt, (std::vector<int>{9600, kReopenBaud}));
  EXPECT_FALSE(rig.serial.open);
}

// A refused or broken link ends as lost with its reason; operations see the loss, the
// caption says not connected, and connecting again works.
TEST(LinkConnection, LossAndReconnectOfEveryKind) {
  struct Case {
    LinkKind kind;
    const char* reason;
  };
  for (const Case& c : {Case{LinkKind::kSerial, "串口已断开"}, Case{LinkKind::kWifi, "连接已断开"},
                        Case{LinkKind::kTcpip, "连接已断开"}}) {
    SCOPED_TRACE(LinkKindName(c.kind));
    Rig rig;
    ScriptedPort& port = rig.Port(c.kind);
    port.opens = {true, true};
    port.opensLater = c.kind == LinkKind::kWifi ? std::optional<std::int64_t>(10) : std::nullopt;
    port.answerAfterMs = 5;
    rig.connection.Connect(c.kind);
    rig.RunFor(500);
    ASSERT_TRUE(rig.connection.Connected());
    const std::uint64_t lost = rig.link.LostCount();

    // Another kind's transport going away is not this link's loss.
    const LinkKind other = c.kind == LinkKind::kSerial ? LinkKind::kWifi : LinkKind::kSerial;
    EXPECT_FALSE(rig.connection.Lost(other, "elsewhere"));
    EXPECT_TRUE(rig.connection.Connected());

    port.open = false;
    EXPECT_TRUE(rig.connection.Lost(c.kind, c.reason));
    EXPECT_EQ(rig.connection.State(), LinkState::kLost);
    EXPECT_EQ(rig.connection.Reason(), c.reason);
    EXPECT_EQ(rig.link.LostCount(), lost + 1);
    EXPECT_EQ(rig.link.LostReason(), c.reason);
    EXPECT_FALSE(rig.link.connected);
    EXPECT_EQ(rig.connection.StatusText(), kNotConnected);
    // A lost link is not also reported as silent.
    rig.RunFor(3000);
    EXPECT_EQ(rig.log, std::vector<std::string>{std::string(LinkKindName(c.kind)) + ":连接成功！"});

    rig.connection.Connect(c.kind);
    rig.RunFor(500);
    EXPECT_TRUE(rig.connection.Connected());
    EXPECT_TRUE(rig.connection.Reason().empty());
    EXPECT_EQ(rig.log.size(), 2u);
  }
}

TEST(LinkConnection, RefusedConnectionIsLostWithoutANoAnswerLine) {
  Rig rig;
  rig.connection.Connect(LinkKind::kWifi);
  rig.RunFor(60);
  rig.connection.Lost(LinkKind::kWifi, "只能连接本机地址：192.0.2.1");
  rig.RunFor(3000);
  EXPECT_EQ(rig.connection.State(), LinkState::kLost);
  EXPECT_TRUE(rig.log.empty());
  // The handshake that came due meanwhile never left.
  EXPECT_TRUE(rig.wifi.sent.empty());
}

// The answer counts for the link in use only; a restart makes it not connected until the
// controller answers again.
TEST(LinkConnection, AnswersRestartAndSwitchOfLink) {
  Rig rig;
  rig.serial.opens = {true};
  rig.tcpip.opens = {true};
  rig.connection.Connect(LinkKind::kSerial);
  rig.RunFor(100);
  rig.connection.Connect(LinkKind::kTcpip);
  rig.link.TakeReceivedHex(kAnswerFrame);
  EXPECT_EQ(rig.connection.StatusText(), "[已连接-TCP/IP]");
  EXPECT_EQ(rig.log, std::vector<std::string>{"TCPIP:连接成功！"});
  // Both handshakes answered: said once.
  rig.link.TakeReceivedHex(kAnswerFrame);
  EXPECT_EQ(rig.log.size(), 1u);

  rig.connection.Restarted();
  EXPECT_FALSE(rig.connection.Connected());
  EXPECT_FALSE(rig.link.connected);
  EXPECT_EQ(rig.connection.Kind(), LinkKind::kTcpip);
  rig.link.TakeReceivedHex(kAnswerFrame);
  EXPECT_TRUE(rig.connection.Connected());
}

TEST(LinkConnection, VersionReplySetsCaptionVariantAndSendsABlankFrame) {
  Rig rig;
  rig.connection.blankFrameAfterVersion = true;
  rig.keptOn[2] = true;
  int told = 0;
  rig.connection.onVersionChanged = [&] { ++told; };
  rig.link.TakeReceivedHex("AA55AA55A5 0009 A1 56322E30 0190");
  EXPECT_EQ(rig.link.controllerVersion, "机器版本：V2.0");
  EXPECT_EQ(told, 1);
  ASSERT_EQ(rig.link.Queue().size(), 1u);
  const std::string& blank = rig.link.Queue().front();
  EXPECT_EQ(blank.substr(0, 2), "51");
  EXPECT_EQ(blank.substr(2 + 514 * 2, 2), "FF");  // relay 3 kept on
  rig.link.TakeReceivedHex("AA55AA55A5 0006 A0 09 00AF");
  EXPECT_EQ(rig.link.controllerVariant, 9);

  // A connect command forgets them.
  rig.connection.Connect(LinkKind::kTcpip);
  EXPECT_TRUE(rig.link.controllerVersion.empty());
  EXPECT_EQ(rig.link.controllerVariant, 0);
  EXPECT_EQ(told, 2);

  // Without the blank frame (a headless transfer) nothing is queued.
  Rig quiet;
  quiet.link.TakeReceivedHex("AA55AA55A5 0009 A1 56322E30 0190");
  EXPECT_TRUE(quiet.link.Queue().empty());
}

TEST(LinkConnection, ExitReopensTheLinkInUse) {
  Rig rig;
  rig.serial.opens = {false, false, true};
  rig.connection.Connect(LinkKind::kSerial, 9600);
  rig.RunFor(400);
  rig.connection.Reopen();
  EXPECT_EQ(rig.serial.openedAt.back(), kReopenBaud);
  EXPECT_TRUE(rig.serial.open);
}

// Keys pressed while no link is connected: gathered, and sent once through the serial port
// (opened and given time to settle) and the TCP connection; the broadcast link sends at once.
TEST(LinkConnection, SceneTestRouting) {
  const std::string message = BytesToHex(SceneTestMessage("0a"));
  {
    Rig rig;
    rig.serial.opens = {true};
    rig.wifi.opensLater = 10;
    rig.link.SendSceneTest("05");
    rig.RunFor(100);
    rig.link.SendSceneTest("0a");
    EXPECT_EQ(rig.serial.openedAt, std::vector<int>{kReopenBaud});
    rig.RunFor(330);
    EXPECT_TRUE(rig.serial.sent.empty());
    rig.RunFor(30);
    ASSERT_EQ(rig.serial.sent.size(), 1u);
    EXPECT_EQ(rig.serial.sent[0].second, message);
    EXPECT_EQ(rig.wifi.sent.size(), 1u);
    // The port stays open: the next key waits only for further keys.
    rig.link.SendSceneTest("0a");
    rig.RunFor(60);
    EXPECT_EQ(rig.serial.sent.size(), 2u);
    EXPECT_EQ(rig.wifi.openedAt.size(), 1u);
  }
  {
    Rig rig;
    rig.tcpip.opens = {true};
    rig.connection.Connect(LinkKind::kTcpip);
    rig.link.SendSceneTest("0a");
    ASSERT_EQ(rig.tcpip.sent.size(), 1u);
    EXPECT_EQ(rig.tcpip.sent[0].second, message);
    EXPECT_TRUE(rig.serial.openedAt.empty());
  }
}

}  // namespace
}  // namespace v860
