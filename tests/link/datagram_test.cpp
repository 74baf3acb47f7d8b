/*
 * Covers network framing: WrapDatagram puts a 16-byte header before a controller frame, and
 * UnwrapDatagram returns the frame only when the header matches what the controller sends,
 * refusing the tool's own echo. Further tests check the scene-test message, the version caption
 * and variant taken from replies, the blank frame that keeps chosen relays on, and socket error
 * texts.
 */
#include "link/datagram.h"

#include <gtest/gtest.h>

#include "link/link.h"
#include "link/link_replies.h"
#include "link/socket_errors.h"
#include "support/hex_bytes.h"

namespace v860 {
namespace {

using test::B;

TEST(Datagram, WrapsAFrameBehindTheHeader) {
  const Bytes frame = B("AA55AA55A5 0006 9000 0096");
  const Bytes datagram = WrapDatagram(frame);
  // An 11-byte frame plus the 16-byte header gives 27 bytes, beginning with the ten-character tag.
  ASSERT_EQ(datagram.size(), 27u);
  EXPECT_EQ(std::string(datagram.begin(), datagram.begin() + 10), "TALVIR-NET");
  EXPECT_EQ(BytesToHex(Bytes(datagram.begin() + 10, datagram.end())),
            "002100008051AA55AA55A50006900000"
            "96");
  EXPECT_TRUE(HasNetworkTag(datagram));
}

TEST(Datagram, UnwrapAcceptsOnlyTheControllersHeader) {
  const Bytes frame = B("AA55AA55A5 0007 CCC2C0 0255");
  // Wrapping with the controller as sender yields the header UnwrapDatagram accepts.
  const Bytes good = WrapDatagram(frame, Sender::kController);
  ASSERT_TRUE(UnwrapDatagram(good).has_value());
  EXPECT_EQ(*UnwrapDatagram(good), frame);

  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
  };
  // Changing one tag byte or byte 10, 11, 14 or 15 makes the header unacceptable. Putting 80 51 at
  // bytes 14 and 15, as the default wrap in the first test does, counts as an echo.
  const Case broken[] = {
      {"tag", 3, 'x'},       {"byte 10", 10, 0x01}, {"byte 11", 11, 0x20}, {"own echo 80 51", 14, 0x80},
      {"byte 15", 15, 0x50},
  };
  for (const Case& c : broken) {
    Bytes d = good;
    d[c.at] = c.value;
    EXPECT_FALSE(UnwrapDatagram(d).has_value()) << c.name;
  }
  // Bytes 12 and 13 are not examined; an empty frame part is still a datagram.
  Bytes free = good;
  free[12] = 0x12;
  free[13] = 0x34;
  EXPECT_TRUE(UnwrapDatagram(free).has_value());
  const Bytes headerOnly(good.begin(), good.begin() + 16);
  // Exactly 16 bytes unwrap to an empty frame, while 15 are too short to unwrap at all.
  EXPECT_EQ(UnwrapDatagram(headerOnly), Bytes{});
  EXPECT_FALSE(UnwrapDatagram(Bytes(good.begin(), good.begin() + 15)).has_value());
  EXPECT_FALSE(UnwrapDatagram(Bytes{}).has_value());
}

TEST(Datagram, SceneTestMessage) {
  // The key text 0a becomes the final byte after a fixed prefix, and a single hex digit gives an
  // empty message.
  EXPECT_EQ(BytesToHex(SceneTestMessage("0a")), "AA55AA55A533445566C088550A");
  EXPECT_TRUE(SceneTestMessage("0").empty());
}

TEST(LinkReplies, VersionAndVariant) {
  EXPECT_EQ(VersionCaption(Reply{0xA1, B("56322E30")}), "机器版本：V2.0");
  // The payload of an A1 reply is decoded as GBK text behind the caption prefix, and an A0 reply
  // gives no caption.
  EXPECT_EQ(VersionCaption(Reply{0xA1, B("C4E3")}), "机器版本：你");  // GBK
  EXPECT_FALSE(VersionCaption(Reply{0xA0, B("09")}).has_value());
  // A single payload byte 09 yields variant 9, while byte 10 or a two-byte payload leaves the
  // second argument as the result.
  EXPECT_EQ(VariantAfter(Reply{0xA0, B("09")}, 0), 9);
  EXPECT_EQ(VariantAfter(Reply{0xA0, B("10")}, 0), 0);
  EXPECT_EQ(VariantAfter(Reply{0xA0, B("0900")}, 0), 0);
  EXPECT_EQ(VariantAfter(Reply{0xA0, B("10")}, 9), 9);
}

TEST(LinkReplies, BlankFrameCarriesKeptOnRelays) {
  std::array<bool, 12> keptOn{};
  keptOn[2] = true;  // relay 3
  const std::string command = BlankFrameCommand(keptOn);
  // The command is the two hex digits of its code followed by 533 bytes as hex.
  ASSERT_EQ(command.size(), 2u + 533 * 2);
  Bytes bytes;
  HexToBytes(command, bytes);
  EXPECT_EQ(bytes[0], 0x51);
  // Keeping relay 3 (index 2) on sets byte 515 to 255, and every other byte stays zero.
  for (std::size_t i = 1; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], i == 515 ? 255 : 0) << i;
}

TEST(SocketErrors, Descriptions) {
  // Known Winsock error codes get their own text, and an unlisted one such as 10059 gets the
  // generic text.
  EXPECT_EQ(SocketErrorDescription(10061), "设备拒绝连接（请检查IP和端口）");
  EXPECT_EQ(SocketErrorDescription(10060), "连接超时");
  EXPECT_EQ(SocketErrorDescription(10059), "未知网络错误");
}

}  // namespace
}  // namespace v860
