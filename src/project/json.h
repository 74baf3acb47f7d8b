// A small JSON reader and writer for projects as text (v860ctl export/import). Strings are
// UTF-16 like the model's texts; a lone surrogate travels as a \u escape, so every text of
// an image survives the trip. Arrays of integers are stored packed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/text.h"

namespace v860 {

struct JsonMember;

struct Json {
  enum class Kind { kNull, kBool, kInteger, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;  // numbers with a fraction or an exponent
  Text string;
  // An array holds either only integers (packed) or nodes.
  std::vector<std::int64_t> integers;
  std::vector<Json> items;
  std::vector<JsonMember> members;

  bool IsArray() const { return kind == Kind::kArray; }
  std::size_t Size() const { return integers.empty() ? items.size() : integers.size(); }
  // Element i of an array when it is an integer.
  std::optional<std::int64_t> IntegerAt(std::size_t i) const;
  // Element i of an array of nodes; nullptr for a packed array.
  const Json* ItemAt(std::size_t i) const { return i < items.size() ? &items[i] : nullptr; }
  const Json* Find(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  Json value;
};

struct JsonError {
  std::size_t line = 0, column = 0;
  std::string message;
};

// Nesting deeper than 64 levels, invalid UTF-8, and integers beyond 64 bits are errors.
std::optional<Json> ParseJson(std::string_view text, JsonError& error);

// Writes indented JSON: objects one member per line; arrays either one element per line
// or, when opened as inline, on one line.
class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray(bool inlineArray = false);
  void EndArray();
  void Key(std::string_view key);
  void Integer(std::int64_t value);
  void String(const Text& value);
  void String(std::string_view utf8) { String(Utf16(utf8)); }
  std::string Take();

 private:
  struct Frame {
    bool object, inlineArray, empty;
  };
  void BeforeValue();
  void NewLine();
  void Quoted(const Text& value);
  std::string out_;
  std::vector<Frame> frames_;
  bool afterKey_ = false;
};

}  // namespace v860
