// The headless script reader on arbitrary text: a script or an error, never a crash, and the
// recording's check over it one short line; a console line it read, written again, reads back
// the same; the player, which reads the seeds and the console lines each at its own place, gives
// those the whole reading gives; and played as a growing text fed in pieces, it gives what it gives
// whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input/console_line.hpp"
#include "input/input.hpp"
#include "input/recording.hpp"
#include "input/script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto r = gfx::parse_script(text);
    if (!r.error.empty() && !r.script.frames.empty()) std::abort();
    // The check a replay makes first reads the text as the player does.
    if (gfx::check_script(text) != r.error) std::abort();
    // A refusal is one short line whatever the text holds: of the text it names only the program
    // the first line names, cut to its bound.
    const std::string problem = gfx::check_recording(text, "cubic_bezier");
    if (problem.size() > 200 || problem.find('\n') != std::string::npos) std::abort();
    for (const auto& f : r.script.frames) {
        if (f.count == 0) std::abort();
    }
    for (const auto& line : r.script.console) {
        const std::string written = gfx::console_line_text(line);
        std::string error;
        const auto back = gfx::parse_console_line(written.substr(0, written.size() - 1), error);
        if (!back || back->text != line.text || back->line_break != line.line_break) std::abort();
    }
    if (r.error.empty()) {
        gfx::ScriptPlayer player{std::string(text)};
        if (player.has_console() == r.script.console.empty()) std::abort();
        std::vector<std::uint32_t> seeds;
        for (std::uint32_t s = 0; player.next_seed(s);) seeds.push_back(s);
        if (seeds != r.script.seeds) std::abort();
        std::size_t n = 0;
        for (gfx::ConsoleLine line; player.next_console(line); ++n) {
            if (n >= r.script.console.size() || line.text != r.script.console[n].text ||
                line.line_break != r.script.console[n].line_break) {
                std::abort();
            }
        }
        if (n != r.script.console.size()) std::abort();

        // Fed in three pieces cut anywhere (where the first bytes say), read as far as it goes
        // after each, then whole: the same frames.
        std::vector<std::string> whole_frames, live_frames;
        auto take = [](gfx::ScriptPlayer& p, std::vector<std::string>& out) {
            gfx::Input in;
            while (p.next_frame(in)) {
                std::string f = std::to_string(in.mouse_x.load()) + ' ' +
                                std::to_string(in.mouse_y.load()) + ' ' +
                                std::to_string(in.mask.load());
                while (const auto k = in.keys.pop()) f += ' ' + std::to_string(*k);
                out.push_back(std::move(f));
            }
            if (p.waiting() != p.live() || !p.error().empty()) std::abort();
        };
        gfx::ScriptPlayer whole{std::string(text)};
        take(whole, whole_frames);
        gfx::ScriptPlayer live({}, gfx::ScriptPlayer::Text::growing);
        const std::size_t a = size > 0 ? data[0] % (size + 1) : 0;
        const std::size_t b = size > 1 ? a + data[1] % (size - a + 1) : a;
        for (const std::string_view piece :
             {text.substr(0, a), text.substr(a, b - a), text.substr(b)}) {
            live.append(piece);
            take(live, live_frames);
        }
        live.end_live();
        take(live, live_frames);
        if (live_frames != whole_frames) std::abort();
    }
    return 0;
}
