// Messages between the console and the material-library program.
//
//   "->Msg协议" + "[" + total length + "]" + "[" + sender's slot, 3 digits + "]" + body
//
// The total length counts characters (code points), header included. It has six digits
// with leading zeros, or as many as it needs once a message reaches a million characters
// (a large material's hex does); a reader takes the digits between the first "[" and "]".
// A body is fields, each introduced by "@->"; field 1 is the message type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace v860 {

inline constexpr char kMessageTag[] = "->Msg协议";  // 7 characters
inline constexpr char kFieldSeparator[] = "@->";
inline constexpr std::size_t kTagCharacters = 7;
inline constexpr std::size_t kLengthDigits = 6;
// Fields 0..1000 of a body are kept; separators past that are read as text.
inline constexpr std::size_t kMaxFields = 1001;

// Message types.
inline constexpr char kAnnounce[] = "接收消息hwnd";
inline constexpr char kAnnounceOk[] = "接收消息hwnd OK";
inline constexpr char kFixtureInfo[] = "灯具信息01";
inline constexpr char kShowWindow[] = "显示接收窗口";
inline constexpr char kMaterialData[] = "素材数据01";
inline constexpr char kNotMaterialEditor[] = "非素材编辑界面";

// Code points of UTF-8 text; nullopt when it is not valid UTF-8.
std::optional<std::size_t> CountCharacters(std::string_view utf8);

// The whole message for a body sent from `slot` (1..200).
std::string WrapMessage(std::string_view body, int slot);

// The body's fields (field 0 is the text before the first separator, usually empty).
std::vector<std::string> SplitFields(std::string_view body);

// The fields of a message's body; nullopt when the text is not valid UTF-8, lacks the tag,
// has no length field or its length field differs from the text's length.
std::optional<std::vector<std::string>> ParseMessage(std::string_view text);

// Body "@->" + type + "@->" + each field.
std::string MessageBody(std::string_view type, const std::vector<std::string>& fields = {});

// A handle as ten decimal digits, and back (nullopt unless 1..10 digits).
std::string HandleText(std::uint64_t handle);
std::optional<std::uint64_t> ParseHandle(std::string_view text);

}  // namespace v860
