// set.ini as a user or an old Windows console left it (UTF-8 or GBK, any line ends, any
// bytes): a value written reads back, written twice gives the same file, and the other
// keys read as before. The last byte picks the key and the value written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/key_value.h"

namespace {

constexpr std::array<std::string_view, 4> kKeys = {"版本", "IP", "1继电器常开", "k"};
// ASCII, text GBK holds, text it lacks (the file turns UTF-8), empty, a line break.
constexpr std::array<std::string_view, 5> kValues = {"115200", "动感", "한국어 ✓", "", "a\r\n版本=0"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::uint8_t pick = data[size - 1];
  const std::string_view key = kKeys[pick % kKeys.size()];
  const std::string_view value = kValues[pick / kKeys.size() % kValues.size()];

  const std::optional<std::string> written = v860::WithKeyValue(bytes, key, value);
  if (!written) {
    // Only a value that would break its line is refused.
    if (value.find('\n') == std::string_view::npos) std::abort();
    return 0;
  }
  if (v860::FindKeyValue(*written, key) != value) std::abort();
  if (v860::WithKeyValue(*written, key, value) != written) std::abort();
  for (const std::string_view other : kKeys)
    if (other != key && v860::FindKeyValue(*written, other) != v860::FindKeyValue(bytes, other)) std::abort();
  return 0;
}
