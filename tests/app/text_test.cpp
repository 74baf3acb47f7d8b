/*
 * Tests pin down how the text helpers behave: hex formatting, word packing, overflow checks and
 * hex parsing, plus UTF-8 and GBK conversion.
 */
#include "app/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace v860 {
namespace {

TEST(HexHelpers, NumbersAndPadding) {
  EXPECT_EQ(HexByte(10), "0A");
  EXPECT_EQ(HexByte(255), "FF");
  // The value is padded to at least two digits but never cut, so 300 gives three.
  EXPECT_EQ(HexByte(300), "12C");
  EXPECT_EQ(HexByte(0), "00");
  EXPECT_EQ(ZeroPad("12345", 4), "12345");
  EXPECT_EQ(ZeroPad("7", 4), "0007");
  EXPECT_EQ(PadLeft("ab", 5, ' '), "   ab");
  EXPECT_EQ(JoinWord(0x01, 0xF4), 500);
  // The joined word is read as signed 16-bit, so 0xFFFF is -1 and 0x8000 is the minimum.
  EXPECT_EQ(JoinWord(0xFF, 0xFF), -1);
  EXPECT_EQ(JoinWord(0x80, 0x00), -32768);
  EXPECT_EQ(WordPart(500, 1), 0x01);
  EXPECT_EQ(WordPart(500, 2), 0xF4);
  // Only part 1 (high byte) and part 2 (low byte) are defined; other indexes give 0.
  EXPECT_EQ(WordPart(500, 3), 0);
}

TEST(HexHelpers, ScaleReportsOverflowInsteadOfWrapping) {
  EXPECT_EQ(ScaleByPowerOfTwo(0x7F, 24), 0x7F000000);
  EXPECT_EQ(ScaleByPowerOfTwo(3, 8), 768);
  // 0x80 shifted by 24 is 2147483648, which does not fit and gives no value rather than a wrapped
  // one.
  EXPECT_FALSE(ScaleByPowerOfTwo(0x80, 24).has_value());
  EXPECT_FALSE(ScaleByPowerOfTwo(-1.0, 31 + 1).has_value());
}

TEST(HexHelpers, TextRoundTrip) {
  const Text text = u"A灯";
  EXPECT_EQ(TextToHex(text), "0041706F");
  EXPECT_EQ(HexToText("0041706F"), text);
  EXPECT_EQ(TextToHex(u""), "");
  EXPECT_EQ(HexToText("00e9"), Text(u"\u00e9"));
  EXPECT_FALSE(HexToText("00G1").has_value());
  EXPECT_EQ(Utf8(Utf16("枫 set.ini 😀")), "枫 set.ini 😀");
}

TEST(HexHelpers, HexToBytesCases) {
  struct Case {
    const char* in;
    std::optional<std::size_t> count;
    Bytes bytes;
  };
  // The prefilled out shows that zero-count and failed parses leave the buffer as it was.
  const Bytes untouched{9, 9};
  const Case cases[] = {
      {"AA 55,0x10-0X0f", 4, {0xAA, 0x55, 0x10, 0x0F}},
      {"ABC", 0, untouched},
      {"", 0, untouched},
      {"  ", 0, untouched},
      {"zz", std::nullopt, untouched},
      {"ff00", 2, {0xFF, 0x00}},
  };
  for (const Case& c : cases) {
    Bytes out = untouched;
    EXPECT_EQ(HexToBytes(c.in, out), c.count) << c.in;
    EXPECT_EQ(out, c.bytes) << c.in;
  }
}

TEST(HexHelpers, Contains) {
  EXPECT_TRUE(Contains("[已连接-串口]", "串口]"));
  EXPECT_TRUE(Contains("ab", "b"));
  EXPECT_TRUE(Contains("ab", "ab"));
  EXPECT_FALSE(Contains("ab", "abc"));
}

TEST(Encodings, Utf8ValidityAndGbk) {
  EXPECT_TRUE(IsValidUtf8("参数密码=枫"));
  EXPECT_FALSE(IsValidUtf8("\xB7\xE3"));  // 枫 in GBK
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));  // overlong
  EXPECT_FALSE(IsValidUtf8("\xE6\x9E"));  // cut short
  // What is no valid UTF-8 reads as U+FFFD, one per byte, never as a character it only resembles.
  const std::pair<const char*, Text> read[] = {
      {"a\xB7\xE3", u"a\uFFFD\uFFFD"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},     // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xE6\x9E", u"\uFFFD\uFFFD"},     // cut short
      {"\xE6\x9E\xAB", u"枫"},
      {"\xF0\x9F\x98\x80", u"😀"},
  };
  // The bytes are printed as hex because they may not print as text.
  for (const auto& [utf8, text] : read) EXPECT_EQ(Utf16(utf8), text) << BytesToHex(Bytes(utf8, utf8 + std::strlen(utf8)));
  EXPECT_EQ(GbkToUtf8("\xB7\xE3"), "枫");
  EXPECT_EQ(Utf8ToGbk("枫"), "\xB7\xE3");
  // A byte sequence GBK cannot decode gives no value, not replacement characters.
  EXPECT_FALSE(GbkToUtf8("\xFF\xFF\xFF").has_value());
}

}  // namespace
}  // namespace v860
