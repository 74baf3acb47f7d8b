// Text and hex conversions shared by the link, the image and the data files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace v860 {

// Texts of the model are UTF-16, as they travel in images and files.
using Text = std::u16string;
using Bytes = std::vector<std::uint8_t>;

std::string PadLeft(std::string_view text, std::size_t width, char fill);
std::string ZeroPad(std::string_view text, std::size_t width);
// Upper-case hex, at least two digits.
std::string HexByte(std::int64_t number);
// value * 2^n rounded; nullopt outside the signed 32-bit range.
std::optional<std::int32_t> ScaleByPowerOfTwo(double value, int n);
// part 1 = high byte, part 2 = low byte, anything else 0.
std::uint8_t WordPart(std::int32_t value16, int part);
std::int16_t JoinWord(std::uint8_t high, std::uint8_t low);
// Four upper-case hex digits per UTF-16 code unit.
std::string TextToHex(const Text& text);
// nullopt when a group is not hex; a trailing partial group is ignored.
std::optional<Text> HexToText(std::string_view hex);
// 0-15 for a hex digit of either case, -1 for anything else.
int HexDigitValue(char c);
// Separators " , - 0x 0X" are dropped. Empty or odd length gives 0 and leaves out alone;
// a pair that is not hex gives nullopt and leaves out alone.
std::optional<std::size_t> HexToBytes(std::string_view hex, Bytes& out);
bool Contains(std::string_view text, std::string_view part);
// Bytes as upper-case hex pairs, each followed by one space when spaced.
std::string BytesToHex(const Bytes& bytes, bool spaced = false);

// UTF-8 <-> UTF-16 for the boundary to settings files and the command line.
Text Utf16(std::string_view utf8);
std::string Utf8(const Text& text);
bool IsValidUtf8(std::string_view bytes);
// GBK (Chinese Windows ANSI) <-> UTF-8; nullopt when not convertible.
std::optional<std::string> GbkToUtf8(std::string_view gbk);
std::optional<std::string> Utf8ToGbk(std::string_view utf8);

}  // namespace v860
