// Numbers as the device windows show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace v860 {

// One decimal, rounded half away from zero: 12.25 -> "12.3".
std::string OneDecimal(double value);
// Bytes in K with one decimal: 12595 -> "12.3".
std::string KiloText(std::size_t bytes);
// done * 100 / total rounded, at most 100; 0 when total is 0.
int ProgressPercent(std::size_t total, std::size_t done);
// width * done / total rounded, at most width; 0 when total is 0.
int ProgressBarEnd(int width, std::size_t total, std::size_t done);
// Why a transfer stopped when its link went away, said once: "连接已断开", or the reason the
// link gave when that already says it ("串口已断开"), else "连接已断开：" + reason.
std::string LinkLostText(const std::string& reason);

}  // namespace v860
