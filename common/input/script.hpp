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
//   language en               the language of the program's own texts (run/language.hpp):
//                             ro or a code of the build's catalogs, any other is refused; at
//                             most one such line, before any frame, seed or console line; it
//                             holds whatever GFX_LANG says
//
// Mouse values may be -32768 ... 65535 (negative ones keep their low 16 bits, as a window
// reports a pointer left of or above the client area). Keys of a repeated line are queued in
// its first frame only. A UTF-8 byte-order mark at the start is skipped; a text saved as UTF-16
// (Windows' "Unicode", PowerShell 5's redirection) is refused whole, in every build, with one line
// that says so. A recording's comment "# t=1234" gives the time of the lines after it, in
// milliseconds since the window opened.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/types.hpp"
#include "input/console_line.hpp"
#include "input/input.hpp"
#include "run/language.hpp"

namespace gfx {

constexpr std::uint32_t kMaxRepeat = 10'000'000;  // the most frames one line may stand for

// How a recording's first line begins (input/recording.hpp). A recording is written in whole
// lines, so one whose last line has no line break was cut there (a full disk, a process killed
// while writing): that line is not read, and the replay ends where the recording was cut
// instead of taking a cut number ("32" cut to "3") as input.
constexpr std::string_view kRecordingIntro = "# recorded session of ";

struct ScriptFrame {
    MouseState mouse;
    std::uint32_t count = 1;  // frames this line stands for
    std::vector<Key> keys;
    std::int64_t time_ms = -1;  // from the latest "# t=N" comment before it; -1: none
};

// The rules a script's lines are read by, a line at a time: what a line may be after the lines
// before it (a ':' needs a frame before it), its number, and the time the last "# t=N" gave. The
// reader of a whole text (ScriptReader) and the check of a recording as it grows
// (input/recording_stream.hpp) both read their lines through this, so both take and refuse the
// same lines with the same words.
class ScriptLines {
  public:
    enum class Kind { nothing, frame, seed, console, error };
    // Reads `line` (without its line break) as the next line: a frame (into `frame`, with the
    // time), a seed (into `seed`), a console line (into `console`), or nothing (blank, a
    // comment). An error puts "line N: what is wrong" into `error` and changes nothing.
    Kind read(std::string_view line, ScriptFrame& frame, std::uint32_t& seed, ConsoleLine& console,
              std::string& error);
    // Counts a line that a reader of a text known to be valid passes unread.
    void skip() { ++line_no_; }
    std::size_t line_no() const { return line_no_; }  // of the last line read or skipped
    // What the language line said, once it was read.
    std::optional<Language> language() const { return language_; }

  private:
    std::size_t line_no_ = 0;
    std::int64_t time_ms_ = -1;
    MouseState last_mouse_;
    bool any_frame_ = false;
    bool any_input_ = false;  // a frame, seed or console line was read
    std::optional<Language> language_;
};

// The line of a run of equal frames, as a recording holds it while the run grows ("400 300 0 x35":
// a mouse given in full, a repeat or none, no keys) into `frame`; "" when it is one, else what is
// wrong with it.
std::string parse_run_line(std::string_view line, ScriptFrame& frame);

// Whether a text is saved as UTF-16 (kUtf16Text), seen in its first two bytes.
bool saved_as_utf16(std::string_view text);

// Reads a script's lines in order, one at a time: a replay holds the text and the line at hand,
// never the whole script taken apart (a script of 64 MiB of ':' lines would take 25 times that
// as frames).
class ScriptReader {
  public:
    // Which lines a reader gives. A reader of a text known to be valid that wants only its seeds,
    // or only its console lines, skips the other lines unread.
    enum class Lines { all, seeds, console };
    explicit ScriptReader(std::string_view text, Lines lines = Lines::all);

    enum class Item { frame, seed, console, end, error, wait };
    // Reads up to the next frame line (into `frame`), seed line (into `seed`) or console line
    // (into `console`); `error` says what is wrong ("line N: ...") when the text is no valid
    // script there, or what the whole text is when it is none (kUtf16Text). A live reader gives
    // `wait` where a whole text would end: at its end, and at a line whose line break has not
    // come yet (nor what the text is, before its first line break).
    Item next(ScriptFrame& frame, std::uint32_t& seed, ConsoleLine& console, std::string& error);

    // Whether the text still grows (a session sent as it goes on); a reader that stops being live
    // reads the text it has as a whole one.
    void set_live(bool live) { live_ = live; }
    // The same text with more at its end, wherever it is now.
    void grow(std::string_view text) { text_ = text; }
    std::size_t line_no() const { return rules_.line_no(); }  // of the last line read
    std::optional<Language> language() const { return rules_.language(); }
    // Whether the text's first line is a recording's (known once something was read).
    bool recording() const { return recording_; }

  private:
    std::string_view text_;
    std::size_t at_ = 0;  // where the next line begins
    Lines lines_ = Lines::all;
    ScriptLines rules_;
    bool begun_ = false;      // the text's start was read: what it is, and its mark
    bool recording_ = false;  // its first line is a recording's: a last line cut is not read
    bool done_ = false;       // an error ended it
    bool live_ = false;
};

// Why a text saved as UTF-16 is no script, and what to do about it.
constexpr std::string_view kUtf16Text = "it is saved as UTF-16; save it again as UTF-8";

// "" when the text is a valid script; else "line N: what is wrong" (or kUtf16Text). One pass,
// holding nothing.
std::string check_script(std::string_view text);

// What a script says of its language: the language line's, if it has one; whether that is known
// yet (a growing text may not have come to its second line); and whether it is a recording.
struct ScriptLanguage {
    std::optional<Language> named;
    bool known = false;
    bool recording = false;
};
// `text` is a valid script, or the start of one that grows.
ScriptLanguage script_language(std::string_view text, bool growing = false);

// A whole script taken apart, for tools and tests that look at small scripts; a replay plays
// the text with ScriptPlayer instead.
struct Script {
    std::vector<ScriptFrame> frames;
    std::vector<std::uint32_t> seeds;
    std::vector<ConsoleLine> console;
};

struct ScriptResult {
    Script script;
    std::string error;  // "" when the text is a valid script; else as check_script says
};

ScriptResult parse_script(std::string_view text);

// Plays a script frame by frame, as the program takes its input: at each frame's start the next
// frame's mouse state becomes the input and, in the first frame of a line, its keys are queued.
// It holds the text and reads it as it goes, the frames, the seeds and the console lines each at
// their own place.
//
// A growing text (a session replayed while it goes on, its lines arriving as they are written)
// is played live: a read at its end waits for more (waiting()) instead of finding the script used
// up, until end_live() says that the text is whole. Its console is always the text's: a
// recording keeps every line its program read, and they may not have come yet. Between the lines
// the player may be given the line of the run of equal frames the recording is still counting
// (hold(), "400 300 0 x35"): at the end of the text it plays the frames that line announces, and
// when the run's own line arrives (it is always the next frame line: the writer puts the held line
// first at its next write) the frames already played are passed. Should that line not continue
// the run (another mouse, keys, fewer frames), the frames played were not the recording's: the
// replay stops there (error()), since it can no longer show what the session showed.
class ScriptPlayer {
  public:
    enum class Text { whole, growing };
    // `text` is a valid script (check_script says so), or the start of one that grows; an empty
    // text is a script without frames.
    explicit ScriptPlayer(std::string text = {}, Text kind = Text::whole);

    // The next frame's input goes into `in`; false (and nothing changes) when it is used up, or
    // when a live text has no more yet (waiting()).
    bool next_frame(Input& in);
    // The line of the frame that next_frame gave last; nullptr before the first.
    const ScriptFrame* current() const { return started_ ? &line_ : nullptr; }
    // Whether the frame next_frame gave last is the first of its line.
    bool line_began() const { return used_ == 1; }
    // The next seed line's value, in order; false when there is none left, or none yet.
    bool next_seed(std::uint32_t& seed);
    // Whether the script gives the program's console (it holds console lines, or grows).
    bool has_console() const { return has_console_; }
    // The next console line, in order; false when they are used up, or none has come yet.
    bool next_console(ConsoleLine& line);

    // A growing text: more of it (any part of a line; a line is read once its line break came).
    void append(std::string_view text);
    // A growing text: the line of the run of equal frames being counted after the text so far,
    // as the recording's writer holds it (a "# t=N" line before it gives its time); it replaces
    // the one before. "" when taken, else why not (and nothing changes).
    std::string hold(std::string_view text);
    // The text is whole: a read at its end finds the script used up, as for a whole text.
    void end_live();
    bool live() const { return live_; }
    // The text so far.
    std::string_view text() const { return *text_; }
    // Whether a held run follows the text so far (hold()): no line can come before its frames.
    bool holding() const { return hold_.has_value(); }
    // Whether the read that gave nothing last waits for more of a live text.
    bool waiting() const { return waiting_; }
    // Why a live text cannot be played on ("line N: ..."); "" while it can.
    const std::string& error() const { return error_; }

  private:
    // A frame line that the reader gives: the held run's own line, once frames of it were played.
    bool take_line(ScriptFrame& f);

    std::unique_ptr<std::string> text_;  // where it is stays put when the player moves
    ScriptReader frames_;                // all three read *text_
    ScriptReader seeds_;
    ScriptReader console_;
    std::optional<ConsoleLine> first_console_;  // read ahead: whether there is any
    bool has_console_ = false;
    ScriptFrame line_;        // the line of the frame in progress
    std::uint32_t used_ = 0;  // frames of that line already begun
    bool started_ = false;
    bool live_ = false;
    bool waiting_ = false;
    std::string error_;
    std::optional<ScriptFrame> hold_;  // the held run, after the whole text so far
    bool playing_hold_ = false;        // line_ is the held run
    ScriptFrame played_run_;           // the held run whose frames were played ahead of its line
    std::uint32_t played_ahead_ = 0;   // how many; 0: none
};

}  // namespace gfx
