#include "input/script.hpp"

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

// One line: nothing (blank or a comment), a seed, a frame or a console line. `last` is the mouse
// of the frame before, if any, which ':' repeats. "" when the line is valid, else what is wrong
// with it.
enum class LineKind { nothing, seed, frame, console };
std::string parse_line(std::string_view line, const MouseState* last, LineKind& kind,
                       ScriptFrame& f, std::uint32_t& seed, ConsoleLine& console) {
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
    const std::string err =
        parse_line(line, any_frame_ ? &last_mouse_ : nullptr, kind, frame, seed, console);
    if (!err.empty()) {
        error = "line " + std::to_string(line_no_ + 1) + ": " + err;
        return Kind::error;
    }
    ++line_no_;
    switch (kind) {
        case LineKind::nothing:
            if (const auto t = time_comment(line)) time_ms_ = *t;
            return Kind::nothing;
        case LineKind::seed:
            return Kind::seed;
        case LineKind::console:
            return Kind::console;
        case LineKind::frame:
            break;
    }
    frame.time_ms = time_ms_;
    last_mouse_ = frame.mouse;
    any_frame_ = true;
    return Kind::frame;
}

std::string parse_run_line(std::string_view line, ScriptFrame& frame) {
    // A run's line names its mouse, so it reads alike after any line: read with no frame before,
    // a ':' is refused.
    LineKind kind = LineKind::nothing;
    std::uint32_t seed = 0;
    ConsoleLine console;
    ScriptFrame f;
    if (std::string err = parse_line(line, nullptr, kind, f, seed, console); !err.empty()) {
        return err;
    }
    if (kind != LineKind::frame || !f.keys.empty()) {
        return "a run of frames is mouse x, y and button mask, and a repeat or none";
    }
    frame = std::move(f);
    return "";
}

ScriptReader::ScriptReader(std::string_view text, Lines lines)
    : rest_(text), utf16_(saved_as_utf16(text)), lines_(lines) {
    // A byte-order mark, as some editors save UTF-8 files: not part of the first line.
    if (rest_.starts_with("\xEF\xBB\xBF")) rest_.remove_prefix(3);
    if (rest_.starts_with(kRecordingIntro) && !rest_.ends_with('\n')) {
        const std::size_t last_break = rest_.rfind('\n');
        rest_ = last_break == std::string_view::npos ? std::string_view{}
                                                     : rest_.substr(0, last_break + 1);
    }
}

ScriptReader::Item ScriptReader::next(ScriptFrame& frame, std::uint32_t& seed, ConsoleLine& console,
                                      std::string& error) {
    if (utf16_) {
        utf16_ = false;
        rest_ = {};
        error = std::string(kUtf16Text);
        return Item::error;
    }
    while (!rest_.empty()) {
        const std::size_t nl = rest_.find('\n');
        const std::string_view line = rest_.substr(0, nl);
        rest_.remove_prefix(nl == std::string_view::npos ? rest_.size() : nl + 1);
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
                rest_ = {};
                return Item::error;
        }
    }
    return Item::end;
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
                return r;
            case ScriptReader::Item::error:
                r.script = {};
                return r;
        }
    }
}

ScriptPlayer::ScriptPlayer(std::string text)
    : text_(std::make_unique<const std::string>(std::move(text))),
      frames_(*text_),
      seeds_(*text_, ScriptReader::Lines::seeds),
      console_(*text_, ScriptReader::Lines::console) {
    // Whether the console is the script's or standard input's is known before the first read.
    ConsoleLine line;
    if (next_console(line)) first_console_ = std::move(line);
    has_console_ = first_console_.has_value();
}

bool ScriptPlayer::next_frame(Input& in) {
    if (!started_ || used_ >= line_.count) {
        ScriptFrame f;
        std::uint32_t seed = 0;
        ConsoleLine console;
        std::string error;
        ScriptReader::Item item;
        while ((item = frames_.next(f, seed, console, error)) == ScriptReader::Item::seed ||
               item == ScriptReader::Item::console) {
        }
        // The end, or an error, which check_script refused before any play.
        if (item != ScriptReader::Item::frame) return false;
        line_ = std::move(f);
        used_ = 0;
        started_ = true;
    }
    in.set_mouse(line_.mouse);
    if (used_ == 0) {
        for (const Key k : line_.keys) in.keys.push(k);
    }
    ++used_;
    return true;
}

bool ScriptPlayer::next_seed(std::uint32_t& seed) {
    ScriptFrame f;
    ConsoleLine console;
    std::string error;
    // A seeds' reader gives nothing else; an error, which check_script refused, ends it.
    return seeds_.next(f, seed, console, error) == ScriptReader::Item::seed;
}

bool ScriptPlayer::next_console(ConsoleLine& line) {
    if (first_console_) {
        line = std::move(*first_console_);
        first_console_.reset();
        return true;
    }
    ScriptFrame f;
    std::uint32_t seed = 0;
    std::string error;
    return console_.next(f, seed, line, error) == ScriptReader::Item::console;
}

}  // namespace gfx
