#include "input/recording_stream.hpp"

#include <utility>

#include "input/console_line.hpp"
#include "input/recording.hpp"
#include "run/run_settings.hpp"

namespace gfx {
namespace {

static_assert(kMaxScriptBytes % (std::size_t{1} << 20) == 0);
// What passing kMaxScriptBytes is called, in the words the browser's page uses for a file.
std::string past_the_limit() {
    return "the recording would hold more than " + std::to_string(kMaxScriptBytes >> 20) +
           " MiB, the most a recording may hold";
}

// The bytes a line takes with its line break, when they fit beside `taken`.
bool fits(std::size_t taken, std::string_view line) {
    return taken <= kMaxScriptBytes && line.size() < kMaxScriptBytes - taken;
}

}  // namespace

RecordingLineCheck::RecordingLineCheck(std::string program) : program_(std::move(program)) {}

std::string RecordingLineCheck::add(std::string_view line) {
    const std::string number = "line " + std::to_string(lines_.line_no() + 1) + ": ";
    // Two lines in one would be numbered as one, and a comment would hide the second.
    if (line.find('\n') != std::string_view::npos) return number + "it holds a line break";
    if (!fits(bytes_, line)) return number + past_the_limit();
    std::string_view text = line;
    if (lines_.line_no() == 0) {
        // The first line, as check_recording reads a whole text's: what the text is saved as,
        // then the program it names (a byte-order mark before it skipped, as the reader skips it).
        if (saved_as_utf16(line)) return std::string(kUtf16Text);
        const auto named = recorded_program(line);
        if (!named) return std::string(kNamesNoProgram);
        if (*named != program_) return "it is a recording of " + *named + ", not of " + program_;
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    }
    ScriptFrame frame;
    std::uint32_t seed = 0;
    ConsoleLine console;
    std::string error;
    if (lines_.read(text, frame, seed, console, error) == ScriptLines::Kind::error) return error;
    bytes_ += line.size() + 1;
    return "";
}

std::string RecordingLineCheck::check_held(std::string_view line) const {
    // A run is held between the lines of a recording, so after its first line.
    if (lines_.line_no() == 0) return "a held line comes before the recording's first line";
    if (line.find('\n') != std::string_view::npos) return "the held line holds a line break";
    // Held now, written as a line later: it must fit then.
    if (!fits(bytes_, line)) return "the held line: " + past_the_limit();
    ScriptFrame frame;
    if (std::string error = parse_run_line(line, frame); !error.empty()) {
        return "the held line: " + error;
    }
    return "";
}

}  // namespace gfx
