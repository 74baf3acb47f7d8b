/*
 * Builds and reads the framed messages. It counts code points, computes a length header that
 * includes itself, splits bodies into fields and converts handles. WrapMessage and ParseMessage
 * pair up: the written length counts the whole text, and the reader rejects any text whose
 * code-point count differs.
 */
#include "ipc/message.h"

#include <cstring>

#include "app/text.h"

namespace v860 {

namespace {

// 0 gives 1 and 999999 gives 6.
std::size_t DigitCount(std::size_t n) {
  std::size_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Every byte that is not a continuation byte (10xxxxxx) starts a code point; the tag is 11 bytes
// but counts 7.
std::optional<std::size_t> CountCharacters(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  std::size_t count = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

std::string WrapMessage(std::string_view body, int slot) {
  // A body that is not valid UTF-8 is counted in bytes instead.
  const std::size_t bodyCharacters = CountCharacters(body).value_or(body.size());
  // Header: tag, "[" digits "]", "[" 3 digits "]".
  std::size_t digits = kLengthDigits;
  while (DigitCount(kTagCharacters + 2 + digits + 5 + bodyCharacters) > digits) ++digits;
  // The 2 is the length brackets and the 5 is the slot field. A 20-character body gives 40,
  // written as "000040". A 999980-character body first sums to 1000000, which needs 7 digits, so
  // the total becomes 1000001.
  const std::size_t total = kTagCharacters + 2 + digits + 5 + bodyCharacters;
  std::string text = kMessageTag;
  text += "[" + ZeroPad(std::to_string(total), digits) + "]";
  text += "[" + ZeroPad(std::to_string(slot), 3) + "]";
  text += body;
  return text;
}

// "@->a@->b" gives {"", "a", "b"}, and an empty body gives {""}.
std::vector<std::string> SplitFields(std::string_view body) {
  constexpr std::string_view separator = kFieldSeparator;
  std::vector<std::string> fields(1);
  std::size_t start = 0;
  for (;;) {
    // Once kMaxFields fields exist the search stops, so the rest of the body, separators included,
    // goes into the last field.
    const std::size_t next = fields.size() < kMaxFields ? body.find(separator, start) : std::string_view::npos;
    fields.back().append(body.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
    if (next == std::string_view::npos) break;
    fields.emplace_back();
    start = next + separator.size();
  }
  return fields;
}

std::optional<std::vector<std::string>> ParseMessage(std::string_view text) {
  const std::optional<std::size_t> characters = CountCharacters(text);
  if (!characters) return std::nullopt;
  const std::size_t tagBytes = std::strlen(kMessageTag);
  if (text.substr(0, tagBytes) != kMessageTag) return std::nullopt;
  // The length field: the digits between the first "[" and "]", at least six of them.
  std::size_t pos = tagBytes;
  if (pos >= text.size() || text[pos] != '[') return std::nullopt;
  ++pos;
  std::size_t total = 0, digits = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    // Nine digits at most keeps total below one billion, so it cannot overflow.
    if (++digits > 9) return std::nullopt;
    total = total * 10 + static_cast<std::size_t>(text[pos] - '0');
    ++pos;
  }
  if (digits < kLengthDigits || pos >= text.size() || text[pos] != ']') return std::nullopt;
  // The count includes the header itself, as WrapMessage writes it.
  if (total != *characters) return std::nullopt;
  ++pos;
  // The sequence field is five characters; its content is not used.
  for (int skipped = 0; skipped < 5 && pos < text.size(); ++skipped) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  // If the text ends inside the skipped field, the body is empty and the result is {""}.
  return SplitFields(text.substr(pos));
}

std::string MessageBody(std::string_view type, const std::vector<std::string>& fields) {
  std::string body = kFieldSeparator;
  body += type;
  for (const std::string& f : fields) {
    body += kFieldSeparator;
    body += f;
  }
  return body;
}

// 42 becomes "0000000042".
std::string HandleText(std::uint64_t handle) { return ZeroPad(std::to_string(handle), 10); }

// Ten digits reach at most 9999999999, which fits in 64 bits.
std::optional<std::uint64_t> ParseHandle(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace v860
