#include "outputs/values.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "outputs/outputs.hpp"
#include "outputs/trace.hpp"
#include "run/frame_rule.hpp"

namespace gfx {
namespace {

#if defined(__EMSCRIPTEN__)
constexpr bool kPagePanel = true;  // the page shows the values beside the canvas
#else
constexpr bool kPagePanel = false;
#endif

// Program thread only; flush_outputs reaches the file through the outputs registry.
std::unique_ptr<OutputFile> g_file;
bool g_opened = false;
bool g_wanted = false;
std::vector<ValueRow> g_rows;
std::size_t g_next = 0;  // where the next row is looked for first: programs publish in order
std::uint64_t g_version = 0;
FrameRule g_rule;
std::uint64_t g_frame = 0;   // the frame in progress, 0 before the first
std::uint64_t g_marked = 0;  // the last frame the file has a "frame N" line for
void (*g_waiting)(MouseState) = nullptr;

bool wanted() {
    if (!g_opened) values_open_from_env();
    return g_wanted;
}

ValueRow& row_named(std::string_view name) {
    if (g_next < g_rows.size() && g_rows[g_next].name == name) return g_rows[g_next++];
    for (std::size_t i = 0; i < g_rows.size(); ++i) {
        if (g_rows[i].name == name) {
            g_next = i + 1;
            return g_rows[i];
        }
    }
    g_rows.push_back({std::string(name), {}, 0, {}, {}, false});
    g_next = g_rows.size();
    return g_rows.back();
}

void write_line(std::string_view line) {
    if (g_file == nullptr) return;
    std::string text;
    if (g_frame != g_marked) {
        g_marked = g_frame;
        text = "frame ";
        text += std::to_string(g_frame);
        text += '\n';
    }
    text += line;
    g_file->write(text);
}

// Numbers compare by their bits: a NaN that stays a NaN is no change.
bool same_number(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void publish(std::string_view name, std::array<double, 2> numbers, int count, Digits digits,
             std::string_view text) {
    if (!wanted()) return;
    ValueRow& r = row_named(name);
    if (r.shown && r.count == count && same_number(r.numbers[0], numbers[0]) &&
        same_number(r.numbers[1], numbers[1]) && r.digits.count == digits.count &&
        r.digits.significant == digits.significant && r.text == text) {
        return;
    }
    r.numbers = numbers;
    r.count = count;
    r.digits = digits;
    r.text = text;
    r.shown = true;
    ++g_version;
    if (g_file == nullptr) return;
    std::string line = "value ";
    append_quoted(line, r.name);
    for (int i = 0; i < count; ++i) {
        line += ' ';
        append_number(line, r.numbers[static_cast<std::size_t>(i)]);
    }
    if (count == 0 || !text.empty()) {
        line += ' ';
        append_quoted(line, text);
    }
    line += '\n';
    write_line(line);
}

void begin_frame() {
    ++g_frame;
}

// A page line holds no tab or line break but those between its fields.
void append_field(std::string& out, std::string_view text) {
    for (char c : text) out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
}

}  // namespace

void values_open_from_env() {
    if (g_opened) return;
    g_opened = true;
    g_wanted = kPagePanel;
    if constexpr (!kPagePanel) {
        const char* path = std::getenv("GFX_VALUES");
        if (path == nullptr || *path == '\0') return;
        // Written through: a line at a time, rarely more than a few a frame, and a process
        // killed outright (SIGKILL, Windows' "End process") keeps every line it wrote.
        g_file = OutputFile::open("values", path, "GFX_VALUES", true);
        g_wanted = true;
    }
}

void values_flush() {
    if (g_file != nullptr) g_file->flush();
}

void values_close() {
    if (g_file == nullptr) return;
    g_file->close();
    g_file.reset();
}

void values_on_mouse_read() {
    if (g_rule.on_mouse_read()) begin_frame();
}

void values_on_key_queue_empty(bool blocking) {
    if (g_rule.on_key_queue_empty(blocking)) begin_frame();
}

void values_while_waiting(const Input& in) {
    if (g_waiting == nullptr || !wanted()) return;
    g_waiting({in.mouse_x.load(std::memory_order_relaxed),
               in.mouse_y.load(std::memory_order_relaxed),
               in.mask.load(std::memory_order_relaxed)});
}

const std::vector<ValueRow>& value_rows() {
    return g_rows;
}

std::uint64_t values_version() {
    return g_version;
}

std::string shown_number(double v, Digits digits) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    constexpr int kMostDigits = 17;    // a double has no more to show
    constexpr double kLongest = 1e15;  // past this, digits before the point are only noise
    constexpr int kLongDigits = 6;
    const int count = std::clamp(digits.count, 0, kMostDigits);
    char buf[48];
    if (digits.significant) {
        std::snprintf(buf, sizeof buf, "%.*g", std::max(count, 1), v);
    } else if (std::fabs(v) < kLongest) {
        std::snprintf(buf, sizeof buf, "%.*f", count, v);
    } else {
        std::snprintf(buf, sizeof buf, "%.*g", kLongDigits, v);
    }
    std::string s = buf;
    // A small negative value rounded to zero reads as zero, not "-0.000".
    if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
    return s;
}

std::string shown_value(const ValueRow& row) {
    if (row.count == 0) return row.text;
    if (row.count == 1) return shown_number(row.numbers[0], row.digits);
    std::string point = "(";
    point += shown_number(row.numbers[0], row.digits);
    point += ", ";
    point += shown_number(row.numbers[1], row.digits);
    point += ')';
    return point;
}

std::string values_page_text() {
    std::string out;
    for (const ValueRow& r : g_rows) {
        if (!r.shown) continue;
        append_field(out, r.name);
        out += '\t';
        append_field(out, shown_value(r));
        out += '\t';
        if (r.count > 0) append_field(out, r.text);
        for (int i = 0; i < r.count; ++i) {
            out += '\t';
            append_number(out, r.numbers[static_cast<std::size_t>(i)]);
        }
        if (r.count == 0) {
            out += '\t';
            append_field(out, r.text);
        }
        out += '\n';
    }
    return out;
}

void show_value(std::string_view name, double value, Digits digits, std::string_view note) {
    publish(name, {value, 0.0}, 1, digits, note);
}

void show_point(std::string_view name, Point p, Digits digits, std::string_view note) {
    publish(name, {p.x, p.y}, 2, digits, note);
}

void show_point(std::string_view name, int number, Point p, Digits digits, std::string_view note) {
    if (!wanted()) return;  // the name is not even made
    std::string numbered(name);
    numbered += std::to_string(number);
    publish(numbered, {p.x, p.y}, 2, digits, note);
}

void show_text(std::string_view name, std::string_view text) {
    publish(name, {0.0, 0.0}, 0, {}, text);
}

void hide_value(std::string_view name) {
    if (!wanted()) return;
    ValueRow& r = row_named(name);
    if (!r.shown) return;
    r.shown = false;
    ++g_version;
    std::string line = "hide ";
    append_quoted(line, r.name);
    line += '\n';
    write_line(line);
}

void while_waiting_for_key(void (*f)(MouseState pointer)) {
    g_waiting = f;
}

}  // namespace gfx
