/*
 * Converts text between UTF-8, UTF-16 and GBK, and between numbers, bytes or UTF-16 code units and
 * upper-case hex. HexDigitValue is the one digit reader behind both hex parsers. DecodeUtf8 reads
 * one character and is shared by IsValidUtf8 and Utf16, so the two agree on what counts as valid.
 * The GBK conversions go through a single iconv call each, and any error iconv reports becomes
 * nullopt.
 */
#include "app/text.h"

#include <iconv.h>

#include <cmath>
#include <limits>

namespace v860 {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

namespace {

// Opens a fresh converter for each call and converts everything in one iconv call. The output is
// then trimmed by the room that is left, so any iconv error, including a sequence it cannot
// convert, gives nullopt.
std::optional<std::string> Iconv(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Room for four output bytes per input byte plus 16; for example, 3 input bytes get 28.
  std::string out(in.size() * 4 + 16, '\0');
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::string PadLeft(std::string_view text, std::size_t width, char fill) {
  std::string out;
  // A text already as wide as `width` or wider comes back whole, never cut: PadLeft("123", 2, '0')
  // gives "123".
  if (text.size() < width) out.assign(width - text.size(), fill);
  out.append(text);
  return out;
}

std::string ZeroPad(std::string_view text, std::size_t width) { return PadLeft(text, width, '0'); }

std::string HexByte(std::int64_t number) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  std::uint64_t n = static_cast<std::uint64_t>(number);
  if (number < 0) n = static_cast<std::uint32_t>(number);  // two's complement, as a 32-bit hex
  // Digits are put in front lowest first. The do-while writes "0" for zero, which ZeroPad makes
  // "00"; 10 gives "A", then "0A"; -1 gives "FFFFFFFF".
  do {
    out.insert(out.begin(), digits[n & 15]);
    n >>= 4;
  } while (n != 0);
  return ZeroPad(out, 2);
}

std::optional<std::int32_t> ScaleByPowerOfTwo(double value, int n) {
  // nearbyint rounds in the current rounding mode, which is to nearest-even by default. For
  // example, (1.5, 3) gives 12, and (0.3125, 3) gives 2.5, which rounds to 2.
  const double r = std::nearbyint(std::ldexp(value, n));
  // Written as a negated range test so that NaN, which fails both comparisons, also gives nullopt.
  if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  return static_cast<std::int32_t>(r);
}

std::uint8_t WordPart(std::int32_t value16, int part) {
  // Only the low 16 bits count: -2 becomes 0xFFFE, so part 1 is 0xFF and part 2 is 0xFE.
  const auto v = static_cast<std::uint16_t>(value16);
  if (part == 1) return static_cast<std::uint8_t>(v >> 8);
  if (part == 2) return static_cast<std::uint8_t>(v & 0xFF);
  return 0;
}

std::int16_t JoinWord(std::uint8_t high, std::uint8_t low) {
  // The inverse of WordPart: JoinWord(0xFF, 0xFE) gives -2.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((high << 8) | low));
}

std::string TextToHex(const Text& text) {
  std::string out;
  out.reserve(text.size() * 4);
  // HexByte gives at least two digits, and ZeroPad widens them to four: 'A' (0x41) becomes "0041".
  for (char16_t c : text) out += ZeroPad(HexByte(c), 4);
  return out;
}

std::optional<Text> HexToText(std::string_view hex) {
  Text out;
  // Stops once fewer than four characters remain, so "00410" gives one character.
  for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
    unsigned code = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int d = HexDigitValue(hex[i + k]);
      if (d < 0) return std::nullopt;
      code = code * 16 + static_cast<unsigned>(d);
    }
    // A leading 00 pair means the character of the last two digits: the same code.
    out.push_back(static_cast<char16_t>(code));
  }
  return out;
}

std::optional<std::size_t> HexToBytes(std::string_view hex, Bytes& out) {
  std::string clean;
  clean.reserve(hex.size());
  for (std::size_t i = 0; i < hex.size(); ++i) {
    const char c = hex[i];
    if (c == ' ' || c == ',' || c == '-') continue;
    // "0x" is dropped as a pair wherever it appears: "0x1A, 0x2B" becomes "1A2B", which gives the
    // bytes 0x1A and 0x2B.
    if (c == '0' && i + 1 < hex.size() && (hex[i + 1] == 'x' || hex[i + 1] == 'X')) {
      ++i;
      continue;
    }
    clean.push_back(c);
  }
  if (clean.empty() || clean.size() % 2 != 0) return std::size_t{0};
  Bytes bytes;
  bytes.reserve(clean.size() / 2);
  for (std::size_t i = 0; i < clean.size(); i += 2) {
    const int hi = HexDigitValue(clean[i]);
    const int lo = HexDigitValue(clean[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  // `out` is written only after every pair has parsed.
  out = std::move(bytes);
  return out.size();
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string BytesToHex(const Bytes& bytes, bool spaced) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
    if (spaced) out.push_back(' ');
  }
  return out;
}

namespace {

// One character of UTF-8 at s[i]: its code point and length, or not valid (a stray or
// missing continuation byte, an overlong form, a surrogate, past U+10FFFF).
struct Utf8Char {
  std::uint32_t cp = 0;
  std::size_t length = 1;
  bool valid = false;
};

Utf8Char DecodeUtf8(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // ASCII is one byte, valid as it stands.
  if (c < 0x80) return {c, 1, true};
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1Fu;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0Fu;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07u;
  } else {
    return {};
  }
  // A sequence cut off by the end of the text is invalid, with length 1, so callers step over one
  // byte at a time.
  if (i + len > s.size()) return {};
  for (std::size_t k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (cc & 0x3Fu);
  }
  // Rejects overlong forms: C0 80 decodes to 0 in two bytes, and a two-byte form must be at least
  // 0x80.
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return {};
  return {cp, len, true};
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  // An empty text is valid.
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = DecodeUtf8(s, i);
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

Text Utf16(std::string_view s) {
  Text out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = DecodeUtf8(s, i);
    // A byte that starts no valid character stands for itself as U+FFFD.
    std::uint32_t cp = c.valid ? c.cp : 0xFFFD;
    i += c.length;
    // Above the BMP, a character is split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
    // giving D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf8(const Text& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = text[i];
    // Only a high surrogate followed by a low one is joined into one code point. Any other
    // surrogate is written on its own as a three-byte form.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// The encoding names are those iconv knows, "UTF-8" and "GBK".
std::optional<std::string> GbkToUtf8(std::string_view gbk) { return Iconv("UTF-8", "GBK", gbk); }
std::optional<std::string> Utf8ToGbk(std::string_view utf8) { return Iconv("GBK", "UTF-8", utf8); }

}  // namespace v860
