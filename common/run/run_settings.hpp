// What a run is given from outside the program, read once by whichever backend serves it: the
// input script (GFX_SCRIPT, played frame by frame) and the seed (GFX_SEED, and the script's seed
// lines). Also the small parsers of the headless backend's own settings, kept apart so that
// tests can give them any value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "input/script.hpp"

namespace gfx {

// Far above any real script (a long recording is a few megabytes): a file without end
// (/dev/zero) stops here instead of filling the memory.
constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;

struct ScriptFile {
    std::string text;
    std::string error;  // "" when read; else what went wrong, naming the file
};
// The whole file, when it holds at most `limit` bytes.
ScriptFile read_script_file(const std::string& path, std::size_t limit = kMaxScriptBytes);

// A whole number written in decimal digits only (no sign, no blanks, no overflow), at most max.
std::optional<std::uint64_t> parse_whole_number(std::string_view text, std::uint64_t max);

// GFX_PNG_FRAMES: frame numbers from 1 and "end", separated by commas; nothing when malformed.
struct PictureFrames {
    std::set<std::uint64_t> frames;
    bool end = false;
};
std::optional<PictureFrames> parse_picture_frames(std::string_view list);

// The picture of frame N: frame_00005.png, frame_4294967297.png.
std::string frame_picture_name(std::uint64_t frame);

// The wall clock's milliseconds, their low 32 bits: the seed when nothing fixes one.
std::uint32_t clock_seed();

// GFX_BACKEND on the desktop: "headless", or nothing (unset or empty) for the window. Any other
// value (a misspelling, or the blank that cmd's `set GFX_BACKEND=headless & ...` leaves at its
// end) gives nothing: a batch run must not open a window and wait there for a person.
enum class DesktopBackend { kWindow, kHeadless };
std::optional<DesktopBackend> parse_desktop_backend(const char* value);
// Reads GFX_BACKEND; a value it does not know ends the run with kBadSetting and one line.
DesktopBackend desktop_backend_from_env();

// The language of a run's own texts: a script's language line; else Romanian for a recording
// (those made before recordings named their language are all Romanian, and must replay as they
// were made); else GFX_LANG's. `script` is what script_language found; nothing without a script.
Language run_language(const std::optional<ScriptLanguage>& script);

struct RunSettings {
    std::optional<ScriptPlayer> script;      // GFX_SCRIPT, when set
    std::optional<std::uint32_t> seed;       // GFX_SEED, when set
    Language language;                       // run_language of the script, as read

    // The value of the next seed_random: the script's next seed line, else GFX_SEED, else the
    // clock.
    std::uint32_t next_seed();
};

// Reads GFX_SCRIPT, GFX_SEED and GFX_LANG. A file that cannot be read, a malformed script or seed
// ends the run with kBadSetting and one line; `seed_name` is what that line calls the seed (the
// browser's page sets it from its address, not from GFX_SEED). With `program` named, a recording of
// another program is refused as well, in the line the browser's page gives (check_recording);
// the page asks that itself before the program starts, so it names none.
RunSettings read_run_settings(std::string_view program, std::string_view seed_name = "GFX_SEED");

}  // namespace gfx
