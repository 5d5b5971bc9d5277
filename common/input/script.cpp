#include "input/script.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace gfx {
namespace {

struct Cursor {
    std::string_view rest;

    void skip_blanks() {
        while (!rest.empty() &&
               (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r')) {
            rest.remove_prefix(1);
        }
    }
    bool at_end() {
        skip_blanks();
        return rest.empty() || rest.front() == '#';
    }
    std::string_view word() {
        skip_blanks();
        std::size_t n = 0;
        if (!rest.empty() && rest.front() == '\'') {
            // A quoted character: 'c' (the character may be a blank).
            n = rest.size() >= 3 && rest[2] == '\'' ? 3 : rest.size();
        } else {
            while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t' && rest[n] != '\r' &&
                   rest[n] != '#')
                ++n;
        }
        const std::string_view w = rest.substr(0, n);
        rest.remove_prefix(n);
        return w;
    }
};

bool parse_int(std::string_view w, long long lo, long long hi, long long& out) {
    if (w.empty()) return false;
    long long v = 0;
    const auto res = std::from_chars(w.data(), w.data() + w.size(), v);
    if (res.ec != std::errc() || res.ptr != w.data() + w.size()) return false;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// One line: nothing (blank or a comment), a seed, a frame, a console line or the language line.
// `last` is the mouse of the frame before, if any, which ':' repeats. "" when the line is valid,
// else what is wrong with it.
enum class LineKind { nothing, seed, frame, console, language };
std::string parse_line(std::string_view line, const MouseState* last, LineKind& kind,
                       ScriptFrame& f, std::uint32_t& seed, ConsoleLine& console,
                       Language& language) {
    kind = LineKind::nothing;
    std::string console_error;
    if (auto read = parse_console_line(line, console_error)) {
        console = std::move(*read);
        kind = LineKind::console;
        return "";
    }
    if (!console_error.empty()) return console_error;
    Cursor c{line};
    if (c.at_end()) return "";
    std::string_view first = c.word();
    if (first == "seed") {
        long long v = 0;
        if (!parse_int(c.word(), 0, std::numeric_limits<std::uint32_t>::max(), v)) {
            return "seed wants a whole number 0 ... 4294967295";
        }
        if (!c.at_end()) return "unexpected words after the seed";
        seed = static_cast<std::uint32_t>(v);
        kind = LineKind::seed;
        return "";
    }
    if (first == "language") {
        const std::string_view code = c.word();
        // The word is said back only when it looks like a code: the line is anyone's recording.
        const bool code_like =
            code.size() <= 8 && std::all_of(code.begin(), code.end(), [](char x) {
                return (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z') || x == '_' || x == '-';
            });
        if (code.empty() || !code_like || !c.at_end()) {
            return "language wants one code: " + known_language_codes();
        }
        // A recording in a language this build lacks cannot show the pictures it was made with.
        const auto named = language_from_code(code);
        if (!named) {
            return "language " + std::string(code) + " is not in this build, which has " +
                   known_language_codes();
        }
        language = *named;
        kind = LineKind::language;
        return "";
    }
    f = ScriptFrame{};
    if (first == ":") {
        if (last == nullptr) return "':' repeats the mouse of the frame before, but there is none";
        f.mouse = *last;
    } else {
        long long v[3] = {0, 0, 0};
        std::string_view w = first;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) w = c.word();
            if (!parse_int(w, -32768, 65535, v[i])) {
                return "expected mouse x, y and button mask (whole numbers -32768 ... 65535)";
            }
        }
        auto low16 = [](long long x) { return static_cast<std::uint16_t>(x & 0xFFFF); };
        f.mouse = {low16(v[0]), low16(v[1]), low16(v[2])};
        if (c.at_end()) {
            kind = LineKind::frame;
            return "";
        }
        std::string_view w2 = c.word();
        if (!w2.empty() && w2.front() == 'x') {
            long long n = 0;
            if (!parse_int(w2.substr(1), 1, kMaxRepeat, n)) return "a repeat is x1 ... x10000000";
            f.count = static_cast<std::uint32_t>(n);
            w2 = c.at_end() ? std::string_view{} : c.word();
        }
        if (!w2.empty() && w2 != ":") return "expected ':' before the keys";
        if (w2.empty()) {
            kind = LineKind::frame;
            return "";
        }
    }
    // Keys after the ':'.
    while (!c.at_end()) {
        const std::string_view k = c.word();
        if (k.size() == 3 && k.front() == '\'' && k.back() == '\'') {
            f.keys.push_back(static_cast<Key>(static_cast<unsigned char>(k[1])));
            continue;
        }
        long long v = 0;
        if (!parse_int(k, 0, 255, v))
            return "a key is a byte 0 ... 255 or a character in single quotes";
        f.keys.push_back(static_cast<Key>(v));
    }
    kind = LineKind::frame;
    return "";
}

// Whether the line is of those a reader of some lines only wants.
bool wanted_line(std::string_view line, ScriptReader::Lines lines) {
    Cursor c{line};
    if (c.at_end()) return false;
    const std::string_view first = c.word();
    return first == (lines == ScriptReader::Lines::seeds ? "seed" : "console");
}

// "# t=1234": the time a recording gives the lines after it.
std::optional<std::int64_t> time_comment(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with("# t=")) return std::nullopt;
    line.remove_prefix(4);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    long long v = 0;
    if (!parse_int(line, 0, std::numeric_limits<std::int64_t>::max(), v)) return std::nullopt;
    return v;
}

}  // namespace

// UTF-16 text: its byte-order mark, or a NUL in its first two bytes (an ASCII character's other
// half). No script holds a NUL: a console line writes every byte outside printable ASCII as \xNN.
bool saved_as_utf16(std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
    return text.size() >= 2 && (text[0] == '\0' || text[1] == '\0');
}

ScriptLines::Kind ScriptLines::read(std::string_view line, ScriptFrame& frame, std::uint32_t& seed,
                                    ConsoleLine& console, std::string& error) {
    LineKind kind = LineKind::nothing;
    Language named;
    std::string err =
        parse_line(line, any_frame_ ? &last_mouse_ : nullptr, kind, frame, seed, console, named);
    // The language holds for the whole run, so it is said once, before any input.
    if (kind == LineKind::language && (language_ || any_input_)) {
        err = "the language line comes once, before the frames, seeds and console lines";
    }
    if (!err.empty()) {
        error = "line " + std::to_string(line_no_ + 1) + ": " + err;
        return Kind::error;
    }
    ++line_no_;
    switch (kind) {
        case LineKind::nothing:
            if (const auto t = time_comment(line)) time_ms_ = *t;
            return Kind::nothing;
        case LineKind::language:
            language_ = named;
            return Kind::nothing;
        case LineKind::seed:
            any_input_ = true;
            return Kind::seed;
        case LineKind::console:
            any_input_ = true;
            return Kind::console;
        case LineKind::frame:
            break;
    }
    frame.time_ms = time_ms_;
    last_mouse_ = frame.mouse;
    any_frame_ = true;
    any_input_ = true;
    return Kind::frame;
}

std::string parse_run_line(std::string_view line, ScriptFrame& frame) {
    // A run's line names its mouse, so it reads alike after any line: read with no frame before,
    // a ':' is refused.
    LineKind kind = LineKind::nothing;
    std::uint32_t seed = 0;
    ConsoleLine console;
    ScriptFrame f;
    Language language;
    if (std::string err = parse_line(line, nullptr, kind, f, seed, console, language);
        !err.empty()) {
        return err;
    }
    if (kind != LineKind::frame || !f.keys.empty()) {
        return "a run of frames is mouse x, y and button mask, and a repeat or none";
    }
    frame = std::move(f);
    return "";
}

ScriptReader::ScriptReader(std::string_view text, Lines lines) : text_(text), lines_(lines) {}

ScriptReader::Item ScriptReader::next(ScriptFrame& frame, std::uint32_t& seed, ConsoleLine& console,
                                      std::string& error) {
    if (done_) return Item::end;
    if (!begun_) {
        // What the text is shows in its first two bytes and its first line.
        if (live_ && (text_.size() < 2 || text_.find('\n') == std::string_view::npos)) {
            return Item::wait;
        }
        begun_ = true;
        if (saved_as_utf16(text_)) {
            done_ = true;
            error = std::string(kUtf16Text);
            return Item::error;
        }
        // A byte-order mark, as some editors save UTF-8 files: not part of the first line.
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        recording_ = text_.substr(at_).starts_with(kRecordingIntro);
    }
    while (at_ < text_.size()) {
        const std::size_t nl = text_.find('\n', at_);
        if (nl == std::string_view::npos) {
            if (live_) return Item::wait;      // the rest of the line is still to come
            if (recording_) return Item::end;  // cut there: a part of a line is no input
        }
        const std::size_t end = nl == std::string_view::npos ? text_.size() : nl;
        const std::string_view line = text_.substr(at_, end - at_);
        at_ = nl == std::string_view::npos ? text_.size() : nl + 1;
        if (lines_ != Lines::all && !wanted_line(line, lines_)) {  // known to be valid
            rules_.skip();
            continue;
        }
        switch (rules_.read(line, frame, seed, console, error)) {
            case ScriptLines::Kind::nothing:
                continue;
            case ScriptLines::Kind::frame:
                return Item::frame;
            case ScriptLines::Kind::seed:
                return Item::seed;
            case ScriptLines::Kind::console:
                return Item::console;
            case ScriptLines::Kind::error:
                done_ = true;
                return Item::error;
        }
    }
    return live_ ? Item::wait : Item::end;
}

std::string check_script(std::string_view text) {
    ScriptReader reader(text);
    ScriptFrame frame;
    std::uint32_t seed = 0;
    ConsoleLine console;
    std::string error;
    for (;;) {
        const ScriptReader::Item item = reader.next(frame, seed, console, error);
        if (item == ScriptReader::Item::end) return "";
        if (item == ScriptReader::Item::error) return error;
    }
}

ScriptLanguage script_language(std::string_view text, bool growing) {
    ScriptReader reader(text);
    reader.set_live(growing);
    ScriptFrame frame;
    std::uint32_t seed = 0;
    ConsoleLine console;
    std::string error;
    // The language line comes before any input: the first item read settles it.
    const ScriptReader::Item first = reader.next(frame, seed, console, error);
    return {reader.language(), reader.language() || first != ScriptReader::Item::wait,
            reader.recording()};
}

ScriptResult parse_script(std::string_view text) {
    ScriptResult r;
    ScriptReader reader(text);
    ScriptFrame frame;
    std::uint32_t seed = 0;
    ConsoleLine console;
    for (;;) {
        switch (reader.next(frame, seed, console, r.error)) {
            case ScriptReader::Item::frame:
                r.script.frames.push_back(frame);
                break;
            case ScriptReader::Item::seed:
                r.script.seeds.push_back(seed);
                break;
            case ScriptReader::Item::console:
                r.script.console.push_back(std::move(console));
                break;
            case ScriptReader::Item::end:
            case ScriptReader::Item::wait:  // a whole text's reader never waits
                return r;
            case ScriptReader::Item::error:
                r.script = {};
                return r;
        }
    }
}

ScriptPlayer::ScriptPlayer(std::string text, Text kind)
    : text_(std::make_unique<std::string>(std::move(text))),
      frames_(*text_),
      seeds_(*text_, ScriptReader::Lines::seeds),
      console_(*text_, ScriptReader::Lines::console),
      live_(kind == Text::growing) {
    if (live_) {
        frames_.set_live(true);
        seeds_.set_live(true);
        console_.set_live(true);
        has_console_ = true;  // its lines may be still to come
        return;
    }
    // Whether the console is the script's or standard input's is known before the first read.
    ConsoleLine line;
    if (next_console(line)) first_console_ = std::move(line);
    has_console_ = first_console_.has_value();
}

namespace {

bool same_mouse(const MouseState& a, const MouseState& b) {
    return a.x == b.x && a.y == b.y && a.mask == b.mask;
}

}  // namespace

bool ScriptPlayer::take_line(ScriptFrame& f) {
    if (played_ahead_ == 0) {
        line_ = std::move(f);
        used_ = 0;
        return true;
    }
    if (!same_mouse(f.mouse, played_run_.mouse) || !f.keys.empty() || f.count < played_ahead_) {
        error_ = "line " + std::to_string(frames_.line_no()) + ": it does not go on with the " +
                 std::to_string(played_ahead_) + " frames of " +
                 std::to_string(played_run_.mouse.x) + " " + std::to_string(played_run_.mouse.y) +
                 " " + std::to_string(played_run_.mouse.mask) + " that its held line announced";
        return false;
    }
    line_ = std::move(f);
    used_ = played_ahead_;  // those frames were played from the held line
    played_ahead_ = 0;
    return true;
}

bool ScriptPlayer::next_frame(Input& in) {
    waiting_ = false;
    if (!error_.empty()) return false;
    while (!started_ || used_ >= line_.count) {
        ScriptFrame f;
        std::uint32_t seed = 0;
        ConsoleLine console;
        std::string error;
        ScriptReader::Item item;
        while ((item = frames_.next(f, seed, console, error)) == ScriptReader::Item::seed ||
               item == ScriptReader::Item::console) {
        }
        if (item == ScriptReader::Item::frame) {
            if (!take_line(f)) return false;
            playing_hold_ = false;
            started_ = true;
            continue;  // a line whose frames were all played ahead gives none more
        }
        if (item == ScriptReader::Item::wait) {
            // The held run's frames, which follow the text so far, are known already.
            // Only where a whole line ended: the held run follows what was written.
            const bool at_line_end = !text_->empty() && text_->back() == '\n';
            const bool more_held =
                at_line_end && hold_ && hold_->count > played_ahead_ &&
                (played_ahead_ == 0 || same_mouse(hold_->mouse, played_run_.mouse));
            if (!more_held) {
                waiting_ = true;
                return false;
            }
            line_ = *hold_;
            used_ = played_ahead_;
            played_run_ = *hold_;
            playing_hold_ = true;
            started_ = true;
            break;
        }
        // An error: a whole text was refused before any play (check_script), a growing one stops
        // here and says why.
        if (item == ScriptReader::Item::error) error_ = error;
        return false;
    }
    in.set_mouse(line_.mouse);
    if (used_ == 0) {
        for (const Key k : line_.keys) in.keys.push(k);
    }
    ++used_;
    if (playing_hold_) played_ahead_ = used_;
    return true;
}

bool ScriptPlayer::next_seed(std::uint32_t& seed) {
    waiting_ = false;
    ScriptFrame f;
    ConsoleLine console;
    std::string error;
    // A seeds' reader gives nothing else; an error, which check_script refused, ends it.
    const ScriptReader::Item item = seeds_.next(f, seed, console, error);
    waiting_ = item == ScriptReader::Item::wait;
    return item == ScriptReader::Item::seed;
}

bool ScriptPlayer::next_console(ConsoleLine& line) {
    waiting_ = false;
    if (first_console_) {
        line = std::move(*first_console_);
        first_console_.reset();
        return true;
    }
    ScriptFrame f;
    std::uint32_t seed = 0;
    std::string error;
    const ScriptReader::Item item = console_.next(f, seed, line, error);
    waiting_ = item == ScriptReader::Item::wait;
    return item == ScriptReader::Item::console;
}

void ScriptPlayer::append(std::string_view text) {
    if (text.empty()) return;
    text_->append(text);
    frames_.grow(*text_);
    seeds_.grow(*text_);
    console_.grow(*text_);
    // The text goes past the place the run was held at: the run's own line begins it.
    hold_.reset();
}

std::string ScriptPlayer::hold(std::string_view text) {
    if (!live_) return "a held line belongs to a growing recording";
    std::optional<ScriptFrame> run;
    std::int64_t time_ms = -1;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (const auto t = time_comment(line)) {
            time_ms = *t;
            continue;
        }
        if (run) return "a held line is one line";
        ScriptFrame f;
        if (std::string error = parse_run_line(line, f); !error.empty()) return error;
        run = std::move(f);
    }
    if (!run) return "a held line is one line";
    run->time_ms = time_ms;
    // The run grows while its frames are played: the frame in progress takes the new count.
    if (playing_hold_ && same_mouse(run->mouse, line_.mouse) && run->count > line_.count) {
        line_.count = run->count;
    }
    hold_ = std::move(run);
    return "";
}

void ScriptPlayer::end_live() {
    live_ = false;
    frames_.set_live(false);
    seeds_.set_live(false);
    console_.set_live(false);
    hold_.reset();  // a held line is no line of the text: only what was written is
}

}  // namespace gfx
