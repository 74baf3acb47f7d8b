// Numbers in texts: the rules by which typed, stored and command-line numbers are read, and
// the seconds caption of a time in tenths. Each rule has one name; pick by where the text
// comes from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace v860 {

// Command-line values, link targets and whole settings values: digits only (no sign, no
// spaces), within [low, high]; nullopt otherwise, also for digits that overflow.
std::optional<int> ParseWholeNumber(std::string_view text, int low, int high);

// What a user typed into a number box: as ParseWholeNumber from 0 to `max`, with spaces
// around it allowed and at most six characters between them.
std::optional<int> ParseBoxNumber(std::string_view typed, int max);

// A settings-file value as the console has always read it: leading spaces or tabs, a sign,
// then the digits up to the first other character; 0 when there are none.
int LeadingInteger(std::string_view text);

// A time in tenths of a second as the windows caption it: 30 -> "3.0秒".
std::string TenthsSeconds(int tenths);

}  // namespace v860
