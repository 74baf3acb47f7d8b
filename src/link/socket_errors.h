// What the socket layer says about an error number, as its message box shows it.
#pragma once

#include <string>

namespace v860 {

inline constexpr char kSocketErrorTitle[] = "网络错误";

// One Chinese text per error number, e.g. 10061 (connection refused); "未知网络错误" for
// numbers without a text.
std::string SocketErrorDescription(int number);

}  // namespace v860
