// The program-facing operations: drawing state, pages and input over one backend.
#include "gfx/gfx.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "backends/backend.hpp"
#include "input/input.hpp"
#include "outputs/outputs.hpp"
#include "outputs/trace.hpp"
#include "outputs/values.hpp"
#include "page_view.hpp"
#include "random.hpp"
#include "raster/page.hpp"
#include "raster/palette.hpp"
#include "raster/screen_coord.hpp"
#include "run/exit_codes.hpp"
#include "run/language.hpp"
#include "text/text.hpp"

namespace gfx {
namespace {

struct Position {
    int x = 0;
    int y = 0;
    bool valid = true;  // false after a move to a non-finite point: the next line_to only moves
};

// The mouse of the program's frame, taken when it reads the mouse x (the first of the three
// values a frame reads) and read by the program thread only.
MouseState g_mouse;

// A circle as the raster drew it.
struct DrawnCircle {
    int page = -1;  // -1: none
    int x = 0, y = 0, r = 0;
    std::uint8_t colour = 0;
    friend bool operator==(const DrawnCircle&, const DrawnCircle&) = default;
};

struct State {
    std::array<Page, kPageCount> pages{};
    int active = 0;
    int visual = 0;
    std::uint8_t colour = 15;  // always the palette entry nearest colour_rgb (white: 15)
    Colour colour_rgb = kWhite;
    Position pos;
    TextSettings text;
    bool visual_dirty = false;  // the visual page was drawn on since the backend last saw it
    // Drawing straight onto the visual page (a pass program) is shown as it grows.
    int visual_ops = 0;  // operations on it since the clock was last read
    std::chrono::steady_clock::time_point visual_shown{};
    // The last circle drawn, when nothing else has been drawn since: drawing it again changes
    // no pixel (a path sampled finer than a pixel repeats its centres).
    DrawnCircle last_circle;
    bool open = false;
    std::unique_ptr<Backend> backend;
    std::optional<Language> language;  // asked of the backend at the first program text
    std::mt19937 random{1};

    // At exit: the window closes first (its thread joined, a recording finished), then the
    // trace; an output that fails on the way ends the process with kOutputFailed.
    ~State() {
        outputs_exiting();
        backend.reset();
        trace_close();
        values_close();
    }
};

// The state once made, read without the static's guard (circle() runs 130 000 times a frame).
State* g_state = nullptr;

[[gnu::noinline]] State& make_state() {
    // The input outlives the state: a window thread still running at exit (a program that
    // never closed its window) writes to it until ~State joins the thread.
    input();
    static State s;
    g_state = &s;
    return s;
}

State& state() {
    return g_state != nullptr ? *g_state : make_state();
}

// Nearest palette entries of recent colours; programs switch among a handful of colours.
std::uint8_t palette_index(Colour c) {
    struct Slot {
        Colour c;
        std::uint8_t index = 0;
        bool used = false;
    };
    static std::array<Slot, 64> cache{};
    Slot& slot = cache[(c.r * 7u + c.g * 13u + c.b * 31u) % cache.size()];
    if (!slot.used || !(slot.c == c)) slot = {c, nearest_entry(c), true};
    return slot.index;
}

Page& active_page() {
    return state().pages[static_cast<std::size_t>(state().active)];
}

bool on_screen(auto... c) {
    return ((c != kNoScreen) && ...);
}

// What the drawing operations share on their way to the page. The browser build of a frame loop
// leaves every function of this namespace out of ASYNCIFY's instrumentation by its name
// (cmake/web.cmake, whose build stops if the name names nothing): none of them may yield there.
namespace drawing {

void publish_if_dirty();

// A pass draws its whole figure onto the visible page before it waits for a key, which can take
// minutes; the window shows the page as it grows, at about the display's rate. The clock is
// read once every few hundred operations, so this costs next to nothing per operation.
constexpr int kOpsPerClockRead = 256;
constexpr auto kGrowingPageInterval = std::chrono::milliseconds(16);

void touched(State& s) {
    if (s.active != s.visual) return;
    s.visual_dirty = true;
    if (++s.visual_ops < kOpsPerClockRead) return;
    s.visual_ops = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - s.visual_shown < kGrowingPageInterval) return;
    s.visual_shown = now;
    publish_if_dirty();
}

// Any drawing but a circle: what it drew may cover the last circle.
void touched() {
    State& s = state();
    s.last_circle = {};
    touched(s);
}

// Lets the backend see the visible page when the program draws straight onto it.
void publish_if_dirty() {
    State& s = state();
    if (s.visual_dirty && s.open) {
        s.visual_dirty = false;
        s.backend->show(s.pages[static_cast<std::size_t>(s.visual)], false);
    }
}

}  // namespace drawing

using drawing::publish_if_dirty;
using drawing::touched;

// Made on first use, so that the clock seed and the trace work before the window opens.
Backend& backend() {
    State& s = state();
    if (!s.backend) {
        trace_open_from_env();
        values_open_from_env();
        s.backend = make_backend(input());
    }
    return *s.backend;
}

// The program's Romanian text as this run shows it. Only a text of the catalogs asks the run's
// language, so a number or a label before it never makes the backend; once it is known, a
// Romanian run looks nothing up.
std::string_view shown_text(std::string_view text) {
    State& s = state();
    if (!s.language) {
        if (!is_program_text(text)) return text;
        s.language = backend().language();
    }
    return s.language->text(text).value_or(text);
}

bool valid_page(int page) {
    return page >= 0 && page < kPageCount;
}

}  // namespace

Input& input() {
    static Input in;
    return in;
}

ConsoleLine read_console_line(const ConsoleReader& read) {
    return backend().console_line(read);
}

std::string_view in_run_language(std::string_view text) {
    return shown_text(text);
}

int open_window(Driver driver, Mode mode, std::string_view romanian_caption) {
    State& s = state();
    trace_open_from_env();
    values_open_from_env();
    // The trace shows the caption as the window does.
    const std::string_view caption = shown_text(romanian_caption);
    trace_text("window", {static_cast<double>(driver), static_cast<double>(mode)}, caption);
    if (s.open) return 0;
    if (!backend().open(caption)) {
        // Nobody could see or end a program without its window, so it stops here; the
        // backend has said why.
        end_run(kNoDisplay);
    }
    // The defaults after opening.
    for (Page& p : s.pages) p.fill(0);
    s.active = 0;
    s.visual = 0;
    s.colour_rgb = kWhite;
    s.colour = palette_index(kWhite);
    s.pos = {};
    s.text = TextSettings{Font::kCourierNew, kLeftToRight, 2, Horizontal::kLeft, Vertical::kTop};
    s.visual_dirty = false;
    s.last_circle = {};
    s.open = true;
    s.backend->show(s.pages[0], false);
    return 0;
}

void close_window() {
    State& s = state();
    trace_op("close", {});
    if (!s.open) return;
    publish_if_dirty();
    s.backend->close();
    s.open = false;
    trace_flush();
    values_flush();
}

int max_x() {
    return kPageWidth - 1;
}
int max_y() {
    return kPageHeight - 1;
}

void set_active_page(int page) {
    trace_op("active", {static_cast<double>(page)});
    if (valid_page(page)) state().active = page;
}

void set_visual_page(int page) {
    State& s = state();
    trace_op("visual", {static_cast<double>(page)});
    if (!valid_page(page)) return;
    s.visual = page;
    s.visual_dirty = false;
    if (s.open) s.backend->show(s.pages[static_cast<std::size_t>(page)], true);
}

void clear_page() {
    trace_op("clear", {});
    active_page().fill(0);
    state().pos = {};
    touched();
}

void set_colour(Colour c) {
    trace_op("colour",
             {static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b)});
    State& s = state();
    // A curve's programs set its colour before every segment, nearly always the one it has.
    if (c == s.colour_rgb) return;
    s.colour_rgb = c;
    s.colour = palette_index(c);
}

namespace {
namespace drawing {

// Any circle but the one just drawn (and that one when traced or far off).
[[gnu::noinline]] void draw_new_circle(State& s, int cx, int cy, int r) {
    if (!on_screen(cx, cy, r)) return;
    const DrawnCircle c{s.active, cx, cy, r, s.colour};
    const DrawnCircle& last = s.last_circle;
    if (!(c == last)) {
        Page& page = s.pages[static_cast<std::size_t>(s.active)];
        if (last.page == c.page && last.r == r && last.colour == c.colour) {
            draw_circle_moved(page, last.x, last.y, cx, cy, r, c.colour);
        } else {
            draw_circle(page, cx, cy, r, c.colour);
        }
        s.last_circle = c;
    }
    touched(s);
}

[[gnu::noinline]] void traced_or_far_circle(double x, double y, double radius) {
    if (tracing()) trace_op("circle", {x, y, radius});
    draw_new_circle(state(), to_screen_int(x), to_screen_int(y), to_screen_int(radius));
}

}  // namespace drawing

using drawing::draw_new_circle;
using drawing::traced_or_far_circle;

}  // namespace

// The road view of a path calls this 130 000 times a frame, mostly for the circle just drawn
// (samples finer than a pixel): on a hidden page that case is a few comparisons and no call.
void circle(double x, double y, double radius) {
    State* const state_made = g_state;
    if (state_made == nullptr || tracing() ||
        !(near_screen(x) && near_screen(y) && near_screen(radius))) {
        traced_or_far_circle(x, y, radius);
        return;
    }
    const int cx = to_screen_int_near(x), cy = to_screen_int_near(y),
              r = to_screen_int_near(radius);
    State& s = *state_made;
    const DrawnCircle& last = s.last_circle;
    const bool same = cx == last.x && cy == last.y && r == last.r && s.active == last.page &&
                      s.colour == last.colour;
    // The visible page counts its operations (a pass shows its figure as it grows).
    if (!same || s.active == s.visual) draw_new_circle(s, cx, cy, r);
}

void line(double x1, double y1, double x2, double y2) {
    if (tracing()) trace_op("line", {x1, y1, x2, y2});
    const int a = to_screen_int(x1), b = to_screen_int(y1), c = to_screen_int(x2),
              d = to_screen_int(y2);
    if (!on_screen(a, b, c, d)) return;
    draw_line(active_page(), a, b, c, d, state().colour);
    state().pos = {c, d, true};
    touched();
}

void move_to(double x, double y) {
    if (tracing()) trace_op("moveto", {x, y});
    const int a = to_screen_int(x), b = to_screen_int(y);
    state().pos = on_screen(a, b) ? Position{a, b, true} : Position{0, 0, false};
}

void line_to(double x, double y) {
    if (tracing()) trace_op("lineto", {x, y});
    State& s = state();
    const int a = to_screen_int(x), b = to_screen_int(y);
    if (!on_screen(a, b)) {
        s.pos.valid = false;
        return;
    }
    if (s.pos.valid) {
        draw_line(active_page(), s.pos.x, s.pos.y, a, b, s.colour);
        touched();
    }
    s.pos = {a, b, true};
}

void put_pixel(double x, double y, Colour c) {
    trace_op("pixel",
             {x, y, static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b)});
    const int a = to_screen_int(x), b = to_screen_int(y);
    if (!on_screen(a, b)) return;
    plot(active_page(), a, b, palette_index(c));
    touched();
}

void set_text_style(Font font, int direction, int size) {
    trace_op("style", {static_cast<double>(font), static_cast<double>(direction),
                       static_cast<double>(size)});
    TextSettings& t = state().text;
    t.font = font;
    t.direction = direction;
    t.size = size;
}

void set_text_justify(Horizontal horizontal, Vertical vertical) {
    trace_op("justify", {static_cast<double>(horizontal), static_cast<double>(vertical)});
    TextSettings& t = state().text;
    t.horizontal = horizontal;
    t.vertical = vertical;
}

void write_text(double x, double y, std::string_view romanian_text) {
    const std::string_view text = shown_text(romanian_text);
    trace_text("text", {x, y}, text);
    const int a = to_screen_int(x), b = to_screen_int(y);
    if (!on_screen(a, b)) return;
    draw_text(active_page(), a, b, text, state().text, state().colour);
    touched();
}

bool key_pressed() {
    Input& in = input();
    if (!in.keys.empty()) return true;
    publish_if_dirty();
    backend().key_queue_empty(false);
    values_on_key_queue_empty(false);
    return !in.keys.empty();
}

Key read_key() {
    Input& in = input();
    for (;;) {
        if (const auto k = in.keys.pop()) return *k;
        publish_if_dirty();
        backend().key_queue_empty(true);
        values_on_key_queue_empty(true);
        values_while_waiting(in);
    }
}

std::uint16_t mouse_x() {
    publish_if_dirty();
    backend().before_mouse_read();
    values_on_mouse_read();
    g_mouse = input().take_mouse();
    return g_mouse.x;
}

std::uint16_t mouse_y() {
    return g_mouse.y;
}

std::uint16_t button_mask() {
    return g_mouse.mask;
}

void seed_random() {
    State& s = state();
    const std::uint32_t seed = backend().clock_seed();
    trace_op("seed", {static_cast<double>(seed)});
    s.random.seed(seed);
}

std::int32_t random_int(std::int32_t k) {
    if (k <= 0) return 0;
    return static_cast<std::int32_t>(random_below(state().random, static_cast<std::uint32_t>(k)));
}

// The layer's own tests and benchmarks read the pages (page_view.hpp).

const Page& page_view(int page) {
    return state().pages[static_cast<std::size_t>(valid_page(page) ? page : 0)];
}
int active_page_number() {
    return state().active;
}
int visual_page_number() {
    return state().visual;
}

}  // namespace gfx
