// The headless script reader on arbitrary text: a script or an error, never a crash; a console
// line it read, written again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/console_line.hpp"
#include "input/script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto r = gfx::parse_script(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!r.error.empty() && !r.script.frames.empty()) std::abort();
    for (const auto& f : r.script.frames) {
        if (f.count == 0) std::abort();
    }
    for (const auto& line : r.script.console) {
        const std::string written = gfx::console_line_text(line);
        std::string error;
        const auto back = gfx::parse_console_line(written.substr(0, written.size() - 1), error);
        if (!back || back->text != line.text || back->line_break != line.line_break) std::abort();
    }
    return 0;
}
