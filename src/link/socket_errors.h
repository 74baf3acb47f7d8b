// What the socket layer says about an error number, as its message box shows it.
#pragma once

#include <string>

namespace v860 {

inline constexpr char kSocketErrorTitle[] = "CSocketMaster.PostSocket";

// "Connection refused." for 10061; "Unknown error." for numbers without a text.
std::string SocketErrorDescription(int number);

}  // namespace v860
