// A recording: what a program received in its window, frame by frame, written as an input script
// (input/script.hpp), so that a replay, headless or in the browser, gives the program the same
// input at the same points: the same frames, the same pictures.
//
//   # recorded session of cubic_bezier ("CUBIC BEZIER CURVES"); replay with ...
//   language en         the language of the program's texts, when it is not Romanian
//   seed 1718031234     the clock reading a seed_random got
//   # t=351             the time of the lines below, in milliseconds since the window opened
//   400 300 0 x35       a run of equal frames without keys, counted
//   # t=1154
//   150 420 0 : 32      a frame whose start queued keys
//   console "5"         a line the program read from its console (input/console_line.hpp)
//
// The first line names the program: the browser's page refuses another program's recording, and
// the site lists each recording under its program. The language line follows it when the session
// showed the programs' texts in another language: a replay shows them so whatever GFX_LANG says,
// so that it draws the session's pictures, and a build without that language refuses the
// recording in one line rather than replay other pictures. A recording without one is Romanian (recordings made before
// the line existed are), and a Romanian session writes none, so its recording is as it was. The
// time comments are for a replay at the recorded pace and for tools that turn a recording into a
// video. A recording cut anywhere (a full disk, a killed process) replays up to its last whole line
// (input/script.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/types.hpp"
#include "input/console_line.hpp"
#include "input/input.hpp"
#include "run/language.hpp"

namespace gfx {

class ScriptPlayer;

// Where a recording's text goes: whole lines, and the line of the run of equal frames still being
// counted, held (and replaced as the run grows) until the next write puts it first. In a session
// an output file that keeps the held line safe from an interruption.
class RecordingOut {
  public:
    virtual ~RecordingOut() = default;
    virtual void write(std::string_view text) = 0;  // the held line, then `text`
    virtual void hold(std::string line) = 0;
};

class RecordingWriter {
  public:
    explicit RecordingWriter(RecordingOut& out) : out_(out) {}

    // The first line: the program's file name and its window's caption as shown; then the
    // language line, when the session's language is not Romanian.
    void header(std::string_view program, std::string_view caption,
                Language language = Language::romanian());
    // A frame began with this input, `ms` milliseconds after the window opened. Frames with the
    // same mouse and no keys make one line with a repeat count.
    void frame(const MouseState& mouse, const std::vector<Key>& keys, long long ms);
    // A seed_random got this seed (between the frames, in order).
    void seed(std::uint32_t seed);
    // The program read this line from its console. Before the header (a program that asks its
    // questions before it opens its window) it is written right after the header.
    void console(const ConsoleLine& line);

  private:
    std::string run_line() const;

    RecordingOut& out_;
    bool header_written_ = false;
    std::string before_header_;  // console lines read before the window opened
    MouseState run_;
    std::uint32_t run_count_ = 0;  // frames of the run being counted; 0: none
    long long run_ms_ = 0;
};

// A frame begins in a recorded session: the input gathered since the frame before (the window
// thread's, or the page's events) becomes the program's, and the frame is written, `ms`
// milliseconds after the window opened. The window's recorder and the browser's page both record
// through this, so a replay gives the program its input at the same points.
void record_frame(Input& gathered, Input& program, RecordingWriter& writer, long long ms);

// The frame a script's player gave the program last (ScriptPlayer::next_frame), written as a
// recording writes a frame the program took: its mouse, and its line's keys in the line's first
// frame only, at `ms` (a recording's frame lines carry their own time). A replay that ends in live
// input records the replayed part through this, so that its recording is the whole run.
void record_played_frame(const ScriptPlayer& player, RecordingWriter& writer, long long ms);

// The longest name the first line may give a program: far above any program's. A longer one names
// none of them, and is shown cut to this and "...", so that the line refusing it stays a line.
constexpr std::size_t kMaxProgramName = 64;

// The program a recording names in its first line; nothing when the first line names none (a
// script written by hand).
std::optional<std::string> recorded_program(std::string_view text);

// Why a text whose first line names no program is no recording (a script written by hand).
constexpr std::string_view kNamesNoProgram =
    "its first line names no program (\"# recorded session of NAME (\")";

// "" when `program` can replay the text; else one line saying why not: "it is a recording of
// bezier_path, not of cubic_bezier", or what is wrong with the script ("line 2: expected mouse x,
// y and button mask (...)").
std::string check_recording(std::string_view text, std::string_view program);

}  // namespace gfx
