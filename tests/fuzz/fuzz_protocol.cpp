// The hub's messages on arbitrary input: a reason or a message, never a crash; a reason is one
// line; and a message that parses formats to text that parses to the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = hub::parse(text);
    if (const auto* error = std::get_if<hub::ParseError>(&parsed)) {
        if (error->reason.empty() || error->reason.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const hub::Message& message = std::get<hub::Message>(parsed);
    const auto again = hub::parse(hub::format(message));
    const auto* same = std::get_if<hub::Message>(&again);
    if (same == nullptr || !(*same == message)) std::abort();
    return 0;
}
