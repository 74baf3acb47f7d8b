// Texts from the material-library program: the parser must accept only messages whose
// length field matches, and a protocol fed any text must stay within its ring and fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ipc/message.h"
#include "ipc/message_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto fields = v860::ParseMessage(text);
  if (fields) {
    if (fields->empty() || fields->size() > v860::kMaxFields) std::abort();
    // Whatever was accepted is well-formed: its own length, and the body wraps again into
    // a message that reads back to the same fields.
    std::string body;
    for (std::size_t i = 0; i < fields->size(); ++i) body += (i ? v860::kFieldSeparator : "") + (*fields)[i];
    const auto again = v860::ParseMessage(v860::WrapMessage(body, 1));
    if (fields->size() < v860::kMaxFields && (!again || *again != *fields)) std::abort();
  }

  v860::MessageProtocol protocol;
  protocol.SetRole(v860::MessageRole::kClient);
  std::size_t material = 0;
  protocol.materialReceived = [&](const v860::Bytes& bytes) { material += bytes.size(); };
  if (protocol.Receive(text) != fields.has_value()) std::abort();
  for (int i = 0; i < 3; ++i) (void)protocol.Tick();
  if (protocol.PendingCount() < 0 || protocol.WriteSlot() < 1 || protocol.WriteSlot() > v860::kMessageSlots + 1)
    std::abort();
  if (material > size / 2) std::abort();
  return 0;
}
