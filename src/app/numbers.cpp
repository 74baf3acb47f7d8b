/*
 * Parses whole numbers typed into boxes and formats tenths of a second.
 */
#include "app/numbers.h"

namespace v860 {

// Accepts digits only, with no sign. Parsing stops as soon as the value passes `high`, so it
// cannot overflow. For example, "0042" gives 42.
std::optional<int> ParseWholeNumber(std::string_view text, int low, int high) {
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > high) return std::nullopt;
  }
  if (value < low) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<int> ParseBoxNumber(std::string_view typed, int max) {
  while (!typed.empty() && typed.front() == ' ') typed.remove_prefix(1);
  while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
  // After trimming spaces, text longer than six characters is refused.
  if (typed.size() > 6) return std::nullopt;
  return ParseWholeNumber(typed, 0, max);
}

int LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // The value is capped at 1000000000, and any further digits are ignored.
    if (v > 1000000000) {
      v = 1000000000;
      break;
    }
  }
  return static_cast<int>(negative ? -v : v);
}

// Formats tenths as seconds: -15 gives "-1.5秒".
std::string TenthsSeconds(int tenths) {
  const int magnitude = tenths < 0 ? -tenths : tenths;
  return (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10) + "秒";
}

}  // namespace v860
