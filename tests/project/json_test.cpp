/*
 * Tests for the JSON reader and writer. `Parse` wraps `ParseJson` and can also hand back the error
 * message. The texts test round-trips escapes, UTF-8 and lone surrogates through the writer and
 * back into the parser. Other tests check the exact error message for each kind of bad input, how
 * integer arrays are stored, and the writer's layout of objects and inline arrays.
 */
#include "project/json.h"

#include <gtest/gtest.h>

namespace v860 {
namespace {

// Copies `error.message` whenever a pointer is given, even when parsing succeeds, so callers can
// compare it after either outcome.
std::optional<Json> Parse(std::string_view text, std::string* message = nullptr) {
  JsonError error;
  auto r = ParseJson(text, error);
  if (message) *message = error.message;
  return r;
}

TEST(Json, TextsKeepEveryUtf16CodeUnit) {
  // An escaped pair, the same character in UTF-8, and a lone surrogate.
  const auto doc = Parse(R"(["\ud83d\ude00", "😀", "a\udc00b", "\"\\\/\b\f\n\r\t"])");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->ItemAt(0)->string, u"😀");
  EXPECT_EQ(doc->ItemAt(1)->string, u"😀");
  // The lone low surrogate is kept as a single UTF-16 unit rather than rejected or replaced.
  EXPECT_EQ(doc->ItemAt(2)->string, Text(u"a\xDC00"
                                         u"b"));
  EXPECT_EQ(doc->ItemAt(3)->string, u"\"\\/\b\f\n\r\t");

  JsonWriter w;
  w.BeginArray(true);
  for (std::size_t i = 0; i < doc->Size(); ++i) w.String(doc->ItemAt(i)->string);
  w.EndArray();
  const std::string written = w.Take();
  EXPECT_EQ(written, "[\"😀\", \"😀\", \"a\\udc00b\", \"\\\"\\\\/\\u0008\\u000c\\n\\r\\t\"]");
  const auto again = Parse(written);
  ASSERT_TRUE(again);
  for (std::size_t i = 0; i < doc->Size(); ++i) EXPECT_EQ(again->ItemAt(i)->string, doc->ItemAt(i)->string);
}

TEST(Json, RejectsMalformedInput) {
  // Each pair is input text and the exact message expected. The 65 nested arrays here fail, while
  // 64 pass below, so 64 is the deepest nesting accepted.
  const std::pair<std::string, std::string> cases[] = {
      {"\"\xC0\x80\"", "invalid UTF-8"},      // overlong
      {"\"\xED\xA0\x80\"", "invalid UTF-8"},  // a surrogate in UTF-8
      {"\"\xE6\xAB\"", "invalid UTF-8"},      // cut short
      {"\"a\x01\"", "control character in text"},
      {"\"\\u12G4\"", "invalid \\u escape"},
      {"9223372036854775808", "number too large"},
      {"[01]", "expected ',' or ']'"},
      {"[1,]", "unexpected character"},
      {"{\"a\" 1}", "expected ':'"},
      {"{\"a\": 1", "expected ',' or '}'"},
      {"1 2", "unexpected text after the end"},
      {"", "unexpected end of text"},
      {std::string(65, '[') + std::string(65, ']'), "nested too deeply"},
  };
  for (const auto& [text, message] : cases) {
    std::string got;
    EXPECT_FALSE(Parse(text, &got)) << text;
    EXPECT_EQ(got, message) << text;
  }
  EXPECT_TRUE(Parse(std::string(64, '[') + std::string(64, ']')));
  // 2^63 is refused above, but its negation is INT64_MIN and fits.
  EXPECT_EQ(Parse("-9223372036854775808")->integer, INT64_MIN);
  EXPECT_EQ(Parse("1.5e3")->kind, Json::Kind::kNumber);
}

TEST(Json, IntegerArraysArePackedUntilSomethingElseArrives) {
  const auto doc = Parse(R"({"a": [1, 2, 3], "b": [1, "x", 3], "c": []})");
  ASSERT_TRUE(doc);
  const Json* a = doc->Find("a");
  // An all-integer array fills `integers`, and `Size` counts those packed values.
  EXPECT_EQ(a->integers, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(a->Size(), 3u);
  const Json* b = doc->Find("b");
  EXPECT_EQ(b->Size(), 3u);
  EXPECT_EQ(b->IntegerAt(0), 1);
  // The string at index 1 has no integer, so `IntegerAt` returns an empty result there.
  EXPECT_FALSE(b->IntegerAt(1));
  EXPECT_EQ(b->IntegerAt(2), 3);
  EXPECT_EQ(doc->Find("c")->Size(), 0u);
  EXPECT_EQ(doc->Find("d"), nullptr);
}

TEST(Json, WriterIndentsObjectsAndKeepsInlineArraysOnOneLine) {
  JsonWriter w;
  w.BeginObject();
  w.Key("a");
  w.Integer(1);
  w.Key("grid");
  w.BeginArray(true);
  w.BeginArray(true);
  w.Integer(1);
  w.Integer(2);
  w.EndArray();
  w.BeginArray(true);
  w.EndArray();
  w.EndArray();
  w.Key("list");
  w.BeginArray();
  w.BeginObject();
  w.EndObject();
  w.String(std::string_view("x"));
  w.EndArray();
  w.EndObject();
  // Inline arrays stay on one line even when nested. Objects and the non-inline array put each
  // member on its own line, indented two spaces per level. An empty object prints as {}, and the
  // text ends with a newline.
  EXPECT_EQ(w.Take(), "{\n  \"a\": 1,\n  \"grid\": [[1, 2], []],\n  \"list\": [\n    {},\n    \"x\"\n  ]\n}\n");
}

}  // namespace
}  // namespace v860
