/*
 * Tests the text framing: MessageBody joins a type and its fields with the @-> separator, and
 * WrapMessage puts a tag, a length counted in characters and a three-digit number in front.
 * ParseMessage accepts a text only if its length field equals the text's own character count.
 * Because the length includes the length field itself, a six-digit field grows to seven digits
 * past 999,999. SplitFields, HandleText and ParseHandle cover the field-splitting and ten-digit
 * handle rules the protocol relies on.
 */
#include "ipc/message.h"

#include <gtest/gtest.h>

#include "ipc/message_protocol.h"

namespace v860 {
namespace {

// A type and one handle field, 24 characters as CountCharacters counts them.
const std::string kAnnouncementBody = MessageBody(kAnnounce, {"0000012345"});

TEST(Message, AnnouncementOfTwentyFourCharactersHasLengthFortyFour) {
  ASSERT_EQ(CountCharacters(kAnnouncementBody), 24u);
  // 20 characters of header plus the 24-character body give 44, the value written in the length
  // field.
  EXPECT_EQ(WrapMessage(kAnnouncementBody, 7), "->Msg协议[000044][007]@->接收消息hwnd@->0000012345");
  const auto fields = ParseMessage(WrapMessage(kAnnouncementBody, 7));
  ASSERT_TRUE(fields);
  // The body begins with a separator, so the first field is empty.
  EXPECT_EQ(*fields, (std::vector<std::string>{"", kAnnounce, "0000012345"}));
}

TEST(Message, TextsThatAreNotWellFormedMessagesAreIgnored) {
  const std::string good = WrapMessage(kAnnouncementBody, 1);
  struct Case {
    const char* what;
    std::string text;
  };
  // Each case breaks one rule: the length must match exactly, the tag must match, the length here
  // must be six decimal digits, and the text must be complete and valid UTF-8.
  const Case cases[] = {
      {"length one too small", "->Msg协议[000043][001]@->接收消息hwnd@->0000012345"},
      {"length one too large", "->Msg协议[000045][001]@->接收消息hwnd@->0000012345"},
      {"another tag", "->Msg协仪[000044][001]@->接收消息hwnd@->0000012345"},
      {"five digits", "->Msg协议[00043][001]@->接收消息hwnd@->0000012345"},
      {"letters in the length", "->Msg协议[0000x4][001]@->接收消息hwnd@->0000012345"},
      {"no closing bracket", "->Msg协议[000044"},
      {"cut short", good.substr(0, good.size() - 1)},
      {"not UTF-8", "->Msg协议[000044][001]@->接收消息hwnd@->000001234\xff"},
      {"empty", ""},
  };
  for (const Case& c : cases) EXPECT_FALSE(ParseMessage(c.text)) << c.what;
}

TEST(Message, LengthFieldGrowsPastSixDigitsAndIsReadBack) {
  // 20 + 999,979 = 999,999 still fits six digits; one character more needs seven, which
  // makes the message one character longer again.
  const std::string fits(999'979, 'A');
  // 20 + 999,980 reaches 1,000,000, a seven-digit length that adds one more character, so the
  // field reads 1,000,001.
  const std::string grows(999'980, 'A');
  EXPECT_EQ(WrapMessage(fits, 1).substr(0, 19), "->Msg协议[999999]");
  EXPECT_EQ(WrapMessage(grows, 1).substr(0, 20), "->Msg协议[1000001]");
  for (const std::string* body : {&fits, &grows}) {
    const auto fields = ParseMessage(WrapMessage(*body, 1));
    ASSERT_TRUE(fields);
    // A body with no separator parses as a single field.
    ASSERT_EQ(fields->size(), 1u);
    EXPECT_EQ((*fields)[0], *body);
  }
}

TEST(Message, LengthCountsCharactersNotBytes) {
  const std::string body = MessageBody(kFixtureInfo, {"摇头灯", "2", "3"});
  const std::string text = WrapMessage(body, 200);
  EXPECT_EQ(text.substr(0, 19), "->Msg协议[000043]");  // 20 + 3+6 + 3+3 + 3+1 + 3+1
  // The text has more bytes than characters, yet CountCharacters gives the 43 the length field
  // states.
  EXPECT_EQ(CountCharacters(text), 43u);
  EXPECT_TRUE(ParseMessage(text));
}

TEST(Message, FieldsSplitAtEverySeparator) {
  EXPECT_EQ(SplitFields("@->a@->@->b"), (std::vector<std::string>{"", "a", "", "b"}));
  // Only the full three-character separator splits a text.
  EXPECT_EQ(SplitFields("x@-y"), (std::vector<std::string>{"x@-y"}));
  // An empty text is one empty field, not zero fields.
  EXPECT_EQ(SplitFields(""), (std::vector<std::string>{""}));
  // Past the last field kept, separators are text.
  std::string many;
  for (std::size_t i = 0; i < kMaxFields + 2; ++i) many += "@->f";
  const auto fields = SplitFields(many);
  // Full splitting would give kMaxFields + 3 fields, an empty one followed by the f's. Only
  // kMaxFields are kept, so the last field holds the final four f's together with their
  // separators.
  ASSERT_EQ(fields.size(), kMaxFields);
  EXPECT_EQ(fields.back(), "f@->f@->f@->f");  // separators 1001..1003 are text
}

TEST(Message, HandlesAreTenDigits) {
  EXPECT_EQ(HandleText(4711), "0000004711");
  EXPECT_EQ(ParseHandle("0000004711"), 4711u);
  // The largest ten-digit value is returned intact, beyond any 32-bit range.
  EXPECT_EQ(ParseHandle("9999999999"), 9999999999u);
  // Empty input, more than ten characters, letters, a sign, a leading space and a path are all
  // rejected.
  for (const char* bad : {"", "12345678901", "12a", "-1", " 1", "../x"}) EXPECT_FALSE(ParseHandle(bad)) << bad;
}

}  // namespace
}  // namespace v860
