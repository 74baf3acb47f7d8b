/*
 * Formats transfer figures for the device windows: numbers rounded to tenths before printing,
 * sizes in K, progress percentages and bar ends clamped to their maximum, and the message shown
 * when the link is lost.
 */
#include "device/transfer_text.h"

#include <cmath>
#include <cstdio>

namespace v860 {

std::string OneDecimal(double value) {
  const double tenths = std::round(value * 10.0);
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
  return text;
}

std::string KiloText(std::size_t bytes) { return OneDecimal(static_cast<double>(bytes) / 1024.0); }

int ProgressPercent(std::size_t total, std::size_t done) {
  if (total == 0) return 0;
  const double percent = std::round(static_cast<double>(done) * 100.0 / static_cast<double>(total));
  // Rounding happens before the clamp, so done past total still gives at most 100: done 150 of
  // total 100 rounds to 150 and returns 100.
  return percent > 100.0 ? 100 : static_cast<int>(percent);
}

int ProgressBarEnd(int width, std::size_t total, std::size_t done) {
  if (total == 0 || width <= 0) return 0;
  const double end = std::round(static_cast<double>(width) * static_cast<double>(done) / static_cast<double>(total));
  return end > width ? width : static_cast<int>(end);
}

std::string LinkLostText(const std::string& reason) {
  // A reason that already contains 断开 is returned as it is, so "串口已断开" gets no prefix. An empty
  // reason gives the bare "连接已断开".
  if (reason.empty() || reason.find("断开") != std::string::npos) return reason.empty() ? "连接已断开" : reason;
  return "连接已断开：" + reason;
}

}  // namespace v860
