// The input script: what the program receives, frame by frame. The headless backend plays it, and
// so does a replay in the browser; a recording made in the window is one (input/recording.hpp).
//
//   # a comment runs to the end of the line
//   seed 1234                 the value of the next seed_random (in order of the seed lines)
//   120 80 1                  one frame: mouse x, y and button mask
//   120 80 1 x3               the same for three frames
//   400 300 0 : 27            a frame whose start queues Esc
//   : 0 72                    mouse as in the frame before; queues the two bytes of Up
//   : 'a' 'b' ' '             characters in single quotes stand for their bytes
//   console "5"               what the program reads from its console, a line at a time, in
//                             order (input/console_line.hpp); a script without such lines
//                             leaves the console to standard input, or the page's console
//
// Mouse values may be -32768 ... 65535 (negative ones keep their low 16 bits, as a window
// reports a pointer left of or above the client area). Keys of a repeated line are queued in
// its first frame only. A UTF-8 byte-order mark at the start is skipped. A recording's comment
// "# t=1234" gives the time of the lines after it, in milliseconds since the window opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/types.hpp"
#include "input/console_line.hpp"
#include "input/input.hpp"

namespace gfx {

constexpr std::uint32_t kMaxRepeat = 10'000'000;  // the most frames one line may stand for

struct ScriptFrame {
    MouseState mouse;
    std::uint32_t count = 1;  // frames this line stands for
    std::vector<Key> keys;
    std::int64_t time_ms = -1;  // from the latest "# t=N" comment before it; -1: none
};

struct Script {
    std::vector<ScriptFrame> frames;
    std::vector<std::uint32_t> seeds;
    std::vector<ConsoleLine> console;
};

struct ScriptResult {
    Script script;
    std::string error;  // "" when the text is a valid script; else "line N: what is wrong"
};

ScriptResult parse_script(std::string_view text);

// Plays a script frame by frame, as the program takes its input: at each frame's start the next
// frame's mouse state becomes the input and, in the first frame of a line, its keys are queued.
class ScriptPlayer {
  public:
    explicit ScriptPlayer(Script script) : script_(std::move(script)) {}
    // The next frame's input goes into `in`; false (and nothing changes) when it is used up.
    bool next_frame(Input& in);
    // The line of the frame that next_frame gave last; nullptr before the first.
    const ScriptFrame* current() const { return current_; }
    // The next seed line's value, in order; false when there is none left.
    bool next_seed(std::uint32_t& seed);
    // Whether the script gives the program's console (it holds console lines).
    bool has_console() const { return !script_.console.empty(); }
    // The next console line, in order; false when they are used up.
    bool next_console(ConsoleLine& line);

  private:
    Script script_;
    std::size_t line_ = 0;    // line of the next frame
    std::uint32_t used_ = 0;  // frames of that line already begun
    std::size_t seed_ = 0;
    std::size_t console_ = 0;
    const ScriptFrame* current_ = nullptr;
};

}  // namespace gfx
