/*
 * Reads and writes JSON text for the project. ParseJson runs a recursive-descent Parser over UTF-8
 * input into a Json tree, decoding strings to UTF-16 Text and keeping the first error with its
 * line and column. Arrays made only of integers are kept in a compact integer vector, and
 * IntegerAt reads either form. JsonWriter builds indented text with a stack of frames recording
 * whether each open container is empty and inline, so BeforeValue can place commas and line
 * breaks. Key sets a flag so that the next value follows it on the same line.
 */
#include "project/json.h"

#include <charconv>

namespace v860 {

// After parsing, an array's elements are in integers while all are integers, otherwise all in
// items; a non-integer element gives nullopt.
std::optional<std::int64_t> Json::IntegerAt(std::size_t i) const {
  if (i < integers.size()) return integers[i];
  if (i < items.size() && items[i].kind == Kind::kInteger) return items[i].integer;
  return std::nullopt;
}

// Linear search; with duplicate keys the first member wins.
const Json* Json::Find(std::string_view key) const {
  for (const JsonMember& m : members)
    if (m.key == key) return &m.value;
  return nullptr;
}

namespace {

// Value fails at depth 64, so at most 64 containers nest and recursion stays bounded.
constexpr int kMaxDepth = 64;

class Parser {
 public:
  Parser(std::string_view text, JsonError& error) : text_(text), error_(error) {}

  // Whitespace is allowed around the value; anything else after it fails.
  std::optional<Json> Document() {
    Json value;
    SkipSpace();
    if (!Value(value, 0)) return std::nullopt;
    SkipSpace();
    if (pos_ != text_.size()) return Fail("unexpected text after the end");
    return value;
  }

 private:
  std::nullopt_t Fail(std::string message) {
    if (error_.message.empty()) {
      error_.line = 1;
      error_.column = 1;
      for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
          ++error_.line;
          error_.column = 1;
        } else {
          ++error_.column;
        }
      }
      error_.message = std::move(message);
    }
    return std::nullopt;
  }
  bool Failed(std::string message) {
    Fail(std::move(message));
    return false;
  }

  void SkipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // A shorter remainder simply compares unequal, so Word never reads past the end.
  bool Word(std::string_view w) {
    if (text_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  // Dispatch on the first character; null leaves out as it was given.
  bool Value(Json& out, int depth) {
    if (depth >= kMaxDepth) return Failed("nested too deeply");
    if (pos_ >= text_.size()) return Failed("unexpected end of text");
    const char c = text_[pos_];
    if (c == '{') return Object(out, depth);
    if (c == '[') return Array(out, depth);
    if (c == '"') {
      out.kind = Json::Kind::kString;
      return String(out.string);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return Number(out);
    if (Word("true")) {
      out.kind = Json::Kind::kBool;
      out.boolean = true;
      return true;
    }
    if (Word("false")) {
      out.kind = Json::Kind::kBool;
      return true;
    }
    if (Word("null")) return true;
    return Failed("unexpected character");
  }

  bool Object(Json& out, int depth) {
    out.kind = Json::Kind::kObject;
    // Skips the '{' that Value already saw.
    ++pos_;
    SkipSpace();
    if (Take('}')) return true;
    for (;;) {
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') return Failed("expected a member name");
      Text key;
      // Keys are decoded to UTF-16 then stored as UTF-8; duplicates are all kept, in order.
      if (!String(key)) return false;
      SkipSpace();
      if (!Take(':')) return Failed("expected ':'");
      SkipSpace();
      Json value;
      if (!Value(value, depth + 1)) return false;
      out.members.push_back(JsonMember{Utf8(key), std::move(value)});
      SkipSpace();
      if (Take('}')) return true;
      if (!Take(',')) return Failed("expected ',' or '}'");
    }
  }

  bool Array(Json& out, int depth) {
    out.kind = Json::Kind::kArray;
    ++pos_;
    SkipSpace();
    if (Take(']')) return true;
    for (;;) {
      SkipSpace();
      Json value;
      if (!Value(value, depth + 1)) return false;
      // Integers gather in integers while items is empty. The first non-integer moves them into
      // items in order, and every later element goes to items: [1, 2, "a", 3] ends with items 1,
      // 2, "a", 3.
      if (value.kind == Json::Kind::kInteger && out.items.empty()) {
        out.integers.push_back(value.integer);
      } else {
        // Unpack once a non-integer arrives.
        for (std::int64_t v : out.integers) {
          Json n;
          n.kind = Json::Kind::kInteger;
          n.integer = v;
          out.items.push_back(std::move(n));
        }
        out.integers.clear();
        // Releases the integer vector's memory once the array has moved to items.
        out.integers.shrink_to_fit();
        out.items.push_back(std::move(value));
      }
      SkipSpace();
      if (Take(']')) return true;
      if (!Take(',')) return Failed("expected ',' or ']'");
    }
  }

  // Optional minus, then 0 or digits starting 1..9, then optional fraction and exponent. In "01"
  // only "0" is read, so the "1" fails as the next token.
  bool Number(Json& out) {
    const std::size_t start = pos_;
    Take('-');
    if (Take('0')) {
    } else if (pos_ < text_.size() && text_[pos_] >= '1' && text_[pos_] <= '9') {
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    } else {
      return Failed("invalid number");
    }
    bool integral = true;
    if (Take('.')) {
      integral = false;
      if (!Digits()) return Failed("invalid number");
    }
    if (Take('e') || Take('E')) {
      integral = false;
      if (!Take('+')) Take('-');
      if (!Digits()) return Failed("invalid number");
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (integral) {
      out.kind = Json::Kind::kInteger;
      const auto r = std::from_chars(first, last, out.integer);
      if (r.ec != std::errc() || r.ptr != last) {
        // Integers beyond the int64 range fail instead of becoming doubles; pos_ goes back so the
        // error points at the number's start.
        pos_ = start;
        return Failed("number too large");
      }
    } else {
      out.kind = Json::Kind::kNumber;
      const auto r = std::from_chars(first, last, out.number);
      // An out-of-range double is accepted, not refused.
      if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return Failed("invalid number");
    }
    return true;
  }
  bool Digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  // Needs exactly four hex digits; fewer left in the text fails.
  bool Hex4(std::uint32_t& v) {
    if (pos_ + 4 > text_.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[pos_++];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) return false;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  }

  bool String(Text& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= text_.size()) return Failed("unterminated text");
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return Failed("control character in text");
      if (c == '\\') {
        ++pos_;
        if (pos_ >= text_.size()) return Failed("unterminated text");
        const char e = text_[pos_++];
        switch (e) {
          case '"':
            out.push_back(u'"');
            break;
          case '\\':
            out.push_back(u'\\');
            break;
          case '/':
            out.push_back(u'/');
            break;
          case 'b':
            out.push_back(u'\b');
            break;
          case 'f':
            out.push_back(u'\f');
            break;
          case 'n':
            out.push_back(u'\n');
            break;
          case 'r':
            out.push_back(u'\r');
            break;
          case 't':
            out.push_back(u'\t');
            break;
          case 'u': {
            std::uint32_t v = 0;
            if (!Hex4(v)) return Failed("invalid \\u escape");
            out.push_back(static_cast<char16_t>(v));
            break;
          }
          default:
            return Failed("invalid escape");
        }
        continue;
      }
      // One UTF-8 sequence.
      std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4. A
      // continuation byte or a lead of F8 or above gives 0 and fails.
      if (len == 0 || pos_ + len > text_.size()) return Failed("invalid UTF-8");
      std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
      for (std::size_t k = 1; k < len; ++k) {
        const auto n = static_cast<unsigned char>(text_[pos_ + k]);
        if ((n & 0xC0) != 0x80) return Failed("invalid UTF-8");
        cp = (cp << 6) | (n & 0x3Fu);
      }
      static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      // Overlong forms, values past U+10FFFF and encoded surrogates fail; C0 80 decodes to 0,
      // below the 0x80 minimum for two bytes.
      if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Failed("invalid UTF-8");
      pos_ += len;
      // Code points above U+FFFF become a surrogate pair: U+1F600 gives D83D DE00.
      if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      } else {
        out.push_back(static_cast<char16_t>(cp));
      }
    }
  }

  std::string_view text_;
  JsonError& error_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Json> ParseJson(std::string_view text, JsonError& error) {
  // Reset each call, since Fail records only while the message is empty.
  error = JsonError{};
  return Parser(text, error).Document();
}

// ---- Writer ----

void JsonWriter::NewLine() {
  out_.push_back('\n');
  // Two spaces of indent per open container.
  out_.append(frames_.size() * 2, ' ');
}

void JsonWriter::BeforeValue() {
  // A value after a key stays on the key's line with no comma; a top-level value gets no
  // separator.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (frames_.empty()) return;
  Frame& f = frames_.back();
  if (!f.empty) out_.push_back(',');
  // Inline arrays separate with ", ", other containers put each value on its own line.
  if (f.inlineArray) {
    if (!f.empty) out_.push_back(' ');
  } else {
    NewLine();
  }
  f.empty = false;
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  // A new frame starts empty and not inline.
  frames_.push_back({true, false, true});
}

void JsonWriter::EndObject() {
  const bool empty = frames_.back().empty;
  frames_.pop_back();
  // Popping first makes the closing brace indent to the parent's depth; an empty object prints {}.
  if (!empty) NewLine();
  out_.push_back('}');
  // A top-level object ends with a newline.
  if (frames_.empty()) out_.push_back('\n');
}

void JsonWriter::BeginArray(bool inlineArray) {
  BeforeValue();
  out_.push_back('[');
  // Inside an inline array everything stays on the line.
  const bool parentInline = !frames_.empty() && frames_.back().inlineArray;
  frames_.push_back({false, inlineArray || parentInline, true});
}

void JsonWriter::EndArray() {
  const Frame f = frames_.back();
  frames_.pop_back();
  // Empty and inline arrays close on the same line.
  if (!f.empty && !f.inlineArray) NewLine();
  out_.push_back(']');
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  // The key goes through UTF-16 so Quoted escapes it like any string.
  Quoted(Utf16(key));
  out_ += ": ";
  afterKey_ = true;
}

void JsonWriter::Integer(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::String(const Text& value) {
  BeforeValue();
  Quoted(value);
}

void JsonWriter::Quoted(const Text& value) {
  static const char* kHex = "0123456789abcdef";
  auto escape = [this](std::uint32_t u) {
    out_ += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out_.push_back(kHex[(u >> shift) & 0xF]);
  };
  out_.push_back('"');
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    if (c == u'"') {
      out_ += "\\\"";
    } else if (c == u'\\') {
      out_ += "\\\\";
    } else if (c == u'\n') {
      out_ += "\\n";
    } else if (c == u'\r') {
      out_ += "\\r";
    } else if (c == u'\t') {
      out_ += "\\t";
    } else if (c < 0x20) {
      escape(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF) {
      out_ += Utf8(value.substr(i, 2));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      escape(c);  // a lone surrogate has no UTF-8 form
    } else {
      out_ += Utf8(Text(1, c));
    }
  }
  out_.push_back('"');
}

// Leaves the writer empty, with no open containers or pending key, ready to reuse.
std::string JsonWriter::Take() {
  std::string out = std::move(out_);
  out_.clear();
  frames_.clear();
  afterKey_ = false;
  return out;
}

}  // namespace v860
