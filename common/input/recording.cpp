#include "input/recording.hpp"

#include "input/script.hpp"

namespace gfx {
namespace {

bool name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

void RecordingWriter::header(std::string_view program, std::string_view caption,
                             Language language) {
    std::string line = std::string(kRecordingIntro) + std::string(program) + " (\"";
    // The header is one line whatever the caption holds, or the recording would not replay.
    for (const char c : caption) line += c == '\n' || c == '\r' ? ' ' : c;
    line += "\"); replay with GFX_BACKEND=headless GFX_SCRIPT=<this file>\n";
    if (!language.is_romanian()) {
        line += "language " + std::string(language.code()) + '\n';
    }
    out_.write(line + before_header_);
    before_header_.clear();
    header_written_ = true;
}

void RecordingWriter::frame(const MouseState& m, const std::vector<Key>& keys, long long ms) {
    const bool same =
        run_count_ > 0 && keys.empty() && m.x == run_.x && m.y == run_.y && m.mask == run_.mask;
    if (same && run_count_ < kMaxRepeat) {
        ++run_count_;
        out_.hold(run_line());
        return;
    }
    if (keys.empty()) {
        out_.write({});  // the run before, if any
        run_ = m;
        run_count_ = 1;
        run_ms_ = ms;
        out_.hold(run_line());
        return;
    }
    run_count_ = 0;
    std::string line = "# t=" + std::to_string(ms) + '\n' + std::to_string(m.x) + ' ' +
                       std::to_string(m.y) + ' ' + std::to_string(m.mask) + " :";
    for (const Key k : keys) line += ' ' + std::to_string(k);
    out_.write(line + '\n');
}

void RecordingWriter::seed(std::uint32_t seed) {
    run_count_ = 0;  // the held run is written before the seed, and a frame after it starts anew
    out_.write("seed " + std::to_string(seed) + '\n');
}

void RecordingWriter::console(const ConsoleLine& line) {
    if (!header_written_) {
        before_header_ += console_line_text(line);
        return;
    }
    run_count_ = 0;  // as for a seed: the held run is written first
    out_.write(console_line_text(line));
}

std::string RecordingWriter::run_line() const {
    std::string line = "# t=" + std::to_string(run_ms_) + '\n' + std::to_string(run_.x) + ' ' +
                       std::to_string(run_.y) + ' ' + std::to_string(run_.mask);
    if (run_count_ > 1) line += " x" + std::to_string(run_count_);
    return line + '\n';
}

void record_frame(Input& gathered, Input& program, RecordingWriter& writer, long long ms) {
    const MouseState m = gathered.take_mouse();
    std::vector<Key> keys;
    while (const auto k = gathered.keys.pop()) keys.push_back(*k);
    program.set_mouse(m);
    for (const Key k : keys) program.keys.push(k);
    writer.frame(m, keys, ms);
}

void record_played_frame(const ScriptPlayer& player, RecordingWriter& writer, long long ms) {
    const ScriptFrame* line = player.current();
    if (line == nullptr) return;
    static const std::vector<Key> kNoKeys;
    writer.frame(line->mouse, player.line_began() ? line->keys : kNoKeys, ms);
}

std::optional<std::string> recorded_program(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // as the script reader skips it
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.starts_with(kRecordingIntro)) return std::nullopt;
    line.remove_prefix(kRecordingIntro.size());
    std::size_t n = 0;
    while (n < line.size() && name_character(line[n])) ++n;
    if (n == 0 || line.substr(n, 2) != " (") return std::nullopt;
    if (n > kMaxProgramName) return std::string(line.substr(0, kMaxProgramName)) + "...";
    return std::string(line.substr(0, n));
}

std::string check_recording(std::string_view text, std::string_view program) {
    if (const auto named = recorded_program(text); named && *named != program) {
        return "it is a recording of " + *named + ", not of " + std::string(program);
    }
    return check_script(text);
}

}  // namespace gfx
