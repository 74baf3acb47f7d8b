// Input quoted in a message: control characters escaped (a room name must not retitle or
// clear the terminal) and long values shortened (a 15 MB field is not repeated whole).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace v860::ctl {

inline constexpr std::size_t kQuotedBytes = 80;

// 'value' in single quotes: bytes below 0x20 and 0x7F as \xNN, a backslash doubled; more than
// kQuotedBytes bytes are cut at a character boundary and end with "...' (N bytes)".
std::string Quoted(std::string_view value);

}  // namespace v860::ctl
