#include "app/numbers.h"

#include <gtest/gtest.h>

#include <optional>

namespace v860 {
namespace {

// The three reading rules side by side on the same texts, so a caller that picks one sees
// what it gives up.
TEST(Numbers, EachRuleReadsWhatItsCallersType) {
  struct Case {
    const char* text;
    std::optional<int> whole;  // ParseWholeNumber(text, 1, 65535)
    std::optional<int> box;    // ParseBoxNumber(text, 255)
    int leading;               // LeadingInteger(text)
  };
  const Case cases[] = {
      {"80", 80, 80, 80},
      {"0", std::nullopt, 0, 0},
      {"65535", 65535, std::nullopt, 65535},
      {"65536", std::nullopt, std::nullopt, 65536},
      {"007", 7, 7, 7},
      {" 12 ", std::nullopt, 12, 12},
      {"  255  ", std::nullopt, 255, 255},
      {"0000255", 255, std::nullopt, 255},  // a box takes at most six characters
      {"+5", std::nullopt, std::nullopt, 5},
      {"-5", std::nullopt, std::nullopt, -5},
      {"12abc", std::nullopt, std::nullopt, 12},
      {"1 2", std::nullopt, std::nullopt, 1},
      {"\t3", std::nullopt, std::nullopt, 3},
      {"", std::nullopt, std::nullopt, 0},
      {"abc", std::nullopt, std::nullopt, 0},
      {"99999999999999999999", std::nullopt, std::nullopt, 1000000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWholeNumber(c.text, 1, 65535), c.whole) << '"' << c.text << '"';
    EXPECT_EQ(ParseBoxNumber(c.text, 255), c.box) << '"' << c.text << '"';
    EXPECT_EQ(LeadingInteger(c.text), c.leading) << '"' << c.text << '"';
  }
  // The whole range of int is reachable, and one past it overflows to nothing.
  EXPECT_EQ(ParseWholeNumber("2147483647", 0, 2147483647), 2147483647);
  EXPECT_EQ(ParseWholeNumber("2147483648", 0, 2147483647), std::nullopt);
}

TEST(Numbers, TenthsAreCaptionedWithOneDecimal) {
  const std::pair<int, const char*> cases[] = {
      {0, "0.0秒"}, {5, "0.5秒"}, {20, "2.0秒"}, {255, "25.5秒"}, {-5, "-0.5秒"}};
  for (const auto& [tenths, text] : cases) EXPECT_EQ(TenthsSeconds(tenths), text) << tenths;
}

}  // namespace
}  // namespace v860
