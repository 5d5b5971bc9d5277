// A recording as it grows: sent a line at a time while the session goes on (to a class's hub),
// and replayed as its lines arrive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "input/script.hpp"

namespace gfx {

// A recording checked a line at a time as it grows, by the rules a replay reads it with, so a
// hub refuses exactly what a replay would refuse, with the same words.
class RecordingLineCheck {
  public:
    // `program`: the program the recording must be of (its first line must name it).
    explicit RecordingLineCheck(std::string program);
    // "" when `line` (without its line break) may follow the lines taken so far, and takes it;
    // else one line saying why not, worded as check_recording words it ("line 2: ..." or "it is
    // a recording of X, not of Y"), and nothing changes. Going over kMaxScriptBytes in total is
    // refused too (so every stored session replays).
    std::string add(std::string_view line);
    // "" when `line` may stand as the held run line now (a frame line: mouse x y mask, optional
    // xN, as the recording writer holds it), else why not. Takes nothing.
    std::string check_held(std::string_view line) const;
    std::size_t bytes() const { return bytes_; }  // of the lines taken, each with its line break
    std::size_t lines() const { return lines_.line_no(); }  // taken so far

  private:
    std::string program_;
    ScriptLines lines_;
    std::size_t bytes_ = 0;
};

}  // namespace gfx
