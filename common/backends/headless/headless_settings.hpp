// What the headless backend reads from the environment and the script file, and how it names
// its pictures: kept apart so that tests can give them any value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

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

}  // namespace gfx
