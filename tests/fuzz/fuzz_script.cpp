// The headless script reader on arbitrary text: a script or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "input/script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto r = gfx::parse_script(text);
    if (!r.error.empty() && !r.script.frames.empty()) std::abort();
    // The check a replay makes first reads the text as the player does.
    if (gfx::check_script(text) != r.error) std::abort();
    for (const auto& f : r.script.frames) {
        if (f.count == 0) std::abort();
    }
    return 0;
}
