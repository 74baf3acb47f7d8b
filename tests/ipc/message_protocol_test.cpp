/*
 * Drives MessageProtocol in both roles through Receive, QueueMessage and Tick, checking what each
 * tick sends. A client that receives an announcement stores the peer handle from it and queues two
 * replies, which leave one per Tick: fixture info first, then the acknowledgement. The server
 * keeps a ring of kMessageSlots slots and announces itself when idle. Received texts go through
 * ParseMessage, so a malformed one changes no state, and material and show-window messages reach
 * their hooks without queuing anything.
 */
#include "ipc/message_protocol.h"

#include <gtest/gtest.h>

#include "ipc/message.h"

namespace v860 {
namespace {

// Returns the message type, which is field 1 of the parsed text. It returns a marker instead when
// Tick produced nothing or the text does not parse into at least two fields.
std::string Type(const std::optional<OutgoingMessage>& out) {
  if (!out) return "(nothing)";
  const auto fields = ParseMessage(out->text);
  return fields && fields->size() > 1 ? (*fields)[1] : "(unreadable)";
}

TEST(MessageProtocol, ClientAnswersAnAnnouncementOnTheNextTwoTicks) {
  MessageProtocol client;
  client.SetRole(MessageRole::kClient);
  client.fixtureFields = [] {
    std::vector<std::string> f = {"摇头灯", "2", "3"};
    // The provider returns 43 fields, padded with empty strings, and the outgoing fixture info
    // carries exactly these after its two leading fields.
    f.resize(43);
    return f;
  };
  // Receive returns true for a well-formed text; the ten-digit handle field 0000004711 becomes
  // peer handle 4711, and two replies are queued.
  ASSERT_TRUE(client.Receive(WrapMessage(MessageBody(kAnnounce, {"0000004711"}), 5)));
  EXPECT_EQ(client.PeerHandle(), 4711u);
  EXPECT_EQ(client.PendingCount(), 2);

  const auto first = client.Tick();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->peerHandle, 4711u);
  const auto fields = ParseMessage(first->text);
  ASSERT_TRUE(fields);
  // Field 0 is the empty text before the first separator and field 1 is the type, so 43 fixture
  // fields make 45.
  ASSERT_EQ(fields->size(), 2u + 43u);
  EXPECT_EQ((*fields)[1], kFixtureInfo);
  EXPECT_EQ((*fields)[2], "摇头灯");
  EXPECT_EQ(Type(client.Tick()), kAnnounceOk);
  // Both replies have left, so the queue is empty and Tick yields nothing.
  EXPECT_FALSE(client.Tick());
}

TEST(MessageProtocol, ClientWithoutPeerDiscardsAndIgnoresMalformedTexts) {
  MessageProtocol client;
  client.SetRole(MessageRole::kClient);
  client.QueueMessage(MessageBody(kAnnounceOk));
  // A client without a peer handle sends nothing on Tick and discards what it had queued.
  EXPECT_FALSE(client.Tick());
  EXPECT_EQ(client.Slot(1), "");  // dropped, not kept for later

  // A length field one too small: nothing stored, nothing queued.
  EXPECT_FALSE(client.Receive("->Msg协议[000043][001]@->接收消息hwnd@->0000012345"));
  EXPECT_EQ(client.PeerHandle(), 0u);
  EXPECT_EQ(client.PendingCount(), 0);

  // Without its own fixture provider the client says it is not in the material editor.
  ASSERT_TRUE(client.Receive(WrapMessage(MessageBody(kAnnounce, {"0000000009"}), 1)));
  // Handle 9 becomes the peer, so the first Tick sends fixture info built without a provider.
  const auto fields = ParseMessage(client.Tick()->text);
  ASSERT_EQ(fields->size(), 2u + 43u);
  // The defaults still fill 43 fields: the not-in-editor marker, then 0, with the rest empty
  // through field 44.
  EXPECT_EQ((*fields)[2], kNotMaterialEditor);
  EXPECT_EQ((*fields)[3], "0");
  EXPECT_EQ((*fields)[44], "");
}

TEST(MessageProtocol, RingOverwritesTheOldestPastTwoHundred) {
  MessageProtocol server;
  server.SetRole(MessageRole::kServer, 1);
  // 201 messages go into kMessageSlots slots, so message 201 wraps into slot 1 and the write
  // position moves on to 2.
  for (int i = 1; i <= kMessageSlots + 1; ++i) server.QueueMessage(MessageBody("m" + std::to_string(i)));
  EXPECT_EQ(server.WriteSlot(), 2);
  EXPECT_EQ(server.Slot(1).substr(server.Slot(1).size() - 4), "m201");
  // Oldest first; message 1 was overwritten.
  std::vector<std::string> sent;
  while (auto out = server.Tick()) sent.push_back(Type(out));
  ASSERT_EQ(sent.size(), 200u);
  // Tick drains from the oldest surviving message, so m2 leads and m201 comes last.
  EXPECT_EQ(sent.front(), "m2");
  EXPECT_EQ(sent[198], "m200");
  EXPECT_EQ(sent.back(), "m201");
}

TEST(MessageProtocol, IdleServerAnnouncesItselfAboutEverySecond) {
  MessageProtocol server;
  server.SetRole(MessageRole::kServer, 4711);
  // For kAnnounceAfterIdleTicks + 1 ticks an idle server sends nothing; on the next tick it
  // announces its own handle, 4711, as ten digits.
  for (int tick = 1; tick <= kAnnounceAfterIdleTicks + 1; ++tick) EXPECT_FALSE(server.Tick()) << tick;
  const auto out = server.Tick();
  ASSERT_EQ(Type(out), kAnnounce);
  EXPECT_EQ((*ParseMessage(out->text))[2], "0000004711");
}

TEST(MessageProtocol, MaterialAndShowWindowReachTheirHooks) {
  MessageProtocol client;
  std::vector<Bytes> materials;
  int shown = 0;
  client.materialReceived = [&](const Bytes& b) { materials.push_back(b); };
  client.showWindow = [&] { ++shown; };
  // The hex field 170330ff00 decodes to five bytes for materialReceived, with lowercase digits
  // accepted.
  EXPECT_TRUE(client.Receive(WrapMessage(MessageBody(kMaterialData, {"170330ff00"}), 1)));
  EXPECT_TRUE(client.Receive(WrapMessage(MessageBody(kShowWindow), 2)));
  // Not whole hex pairs: no material.
  for (const char* bad : {"17033", "17 03", "17G0", ""})
    EXPECT_TRUE(client.Receive(WrapMessage(MessageBody(kMaterialData, {bad}), 3))) << bad;
  ASSERT_EQ(materials.size(), 1u);
  EXPECT_EQ(materials[0], (Bytes{0x17, 0x03, 0x30, 0xFF, 0x00}));
  EXPECT_EQ(shown, 1);
  // Neither hook message queues a reply.
  EXPECT_EQ(client.PendingCount(), 0);
}

}  // namespace
}  // namespace v860
