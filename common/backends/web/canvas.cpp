// The browser build's backend: the visual page on the page's canvas, the keyboard and the pointer
// from the page (web/program.js). There is no thread: where the desktop build waits (a flip, a
// key read, a poll) the program yields to the browser (ASYNCIFY), which shows the canvas and
// delivers events meanwhile, so the programs' loops run unchanged.
//
// ?seed=N fixes the seed as GFX_SEED does; ?replay=URL plays a recording (a headless script)
// instead of the page's input, frame by frame as the headless backend feeds it, at the pace its
// time comments give (the page can pause it, step it and change its speed); ?bench=URL runs a
// script as fast as it goes, without showing it, and times its frames; with &show=1 it shows
// every flip and yields to the browser as a live page does, only without waiting for the
// display: the cost of a frame's flip, canvas upload and unwinding beside its drawing. ?record
// records the session as GFX_RECORD does in the window, with the same writer: the page's input
// reaches the program only where a frame of input begins, and each frame's line goes to the
// page, which offers the file. A live replay (GFX_LIVE, set by the page) plays a recording that
// grows as its session goes on: the page brings its text as it arrives (Module.gfx.replayAppend,
// replayHold, replayEnd), and where the text has no more yet the program waits for it, yielding
// to the browser, instead of ending as a used-up script does. A replay that continues
// (GFX_CONTINUE, set by the page from &continue) ends in the page's input instead of ending the
// program: it records what the program takes as ?record does, the replayed frames with the
// recording's times, and where the script is used up the program goes on in the same run with
// the page's input, its recording too, the clock going on from the last replayed time.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backends/backend.hpp"
#include "backends/scale.hpp"
#include "backends/web/dom_input.hpp"
#include "backends/web/drawing_yield.hpp"
#include "backends/web/values_page.hpp"
#include "input/recording.hpp"
#include "outputs/outputs.hpp"
#include "run/exit_codes.hpp"
#include "run/frame_rule.hpp"
#include "run/run_settings.hpp"

// The JavaScript halves; Module.gfx is the page's side (web/program.js).
// clang-format off
EM_JS(void, js_canvas_put, (const void* first_row, int width, int top, int rows, int left,
                            int columns), {
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, first_row, rows * width * 4);
    Module.gfx.context.putImageData(new ImageData(bytes, width, rows), 0, top, left, 0, columns,
                                    rows);
    Module.gfx.canvasPut();
});
EM_ASYNC_JS(void, js_next_frame, (), { await Module.gfx.nextFrame(); });
EM_ASYNC_JS(void, js_next_input, (int ms), { await Module.gfx.nextInput(ms); });
EM_ASYNC_JS(void, js_breathe, (), { await Module.gfx.breathe(); });
EM_JS(int, js_take_event, (char* line, int size), {
    const e = Module.gfx.takeEvent();
    if (e === null) return 0;
    stringToUTF8(e, line, size);
    return 1;
});
EM_JS(void, js_window_opened, (), { Module.gfx.opened(); });
// 1 when the user takes over: the replay ends after this frame.
EM_ASYNC_JS(int, js_replay_frame, (double time_ms), {
    return (await Module.gfx.replayFrame(time_ms)) ? 1 : 0;
});
EM_JS(void, js_bench_frame, (), { Module.gfx.benchFrame(); });
// A live replay's text as the page brought it, in order: its size and kind (0 text, 1 the held
// run line, 2 the end), -1 when there is none yet; then its bytes.
EM_ASYNC_JS(void, js_replay_wait, (), { await Module.gfx.replayMore(); });
EM_JS(int, js_replay_next, (int* kind), {
    const item = Module.gfx.replayPeek();
    if (item === null) return -1;
    HEAP32[kind >> 2] = item.kind;
    return item.bytes.length;
});
EM_JS(void, js_replay_take, (char* to), { HEAPU8.set(Module.gfx.replayShift().bytes, to); });
EM_JS(void, js_first_frame, (), { Module.gfx.firstFrame(); });
EM_JS(void, js_recording_write, (const char* text, int size), {
    Module.gfx.recordingWrite(UTF8ToString(text, size));
});
EM_JS(void, js_recording_hold, (const char* line, int size), {
    Module.gfx.recordingHold(UTF8ToString(line, size));
});
EM_JS(void, js_console_echo, (const char* text, int size), {
    Module.gfx.echoConsole(UTF8ToString(text, size));
});
EM_JS(void, js_replay_continued, (int taken), { Module.gfx.replayContinued(taken !== 0); });
EM_JS(void, js_program_name, (char* name, int size), {
    stringToUTF8(Module.gfx.program, name, size);
});
// clang-format on

namespace gfx {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kInputWaitMs = 10;  // a poll or key read that found nothing looks again after this
constexpr auto kBreatheEvery = 16ms;  // a long pass on the visible page lets the page show it
// A recording's frames without a time of their own follow the one before at the display's pace.
constexpr double kFrameMs = 1000.0 / 60.0;

enum class Mode { live, replay, bench, bench_shown };

// A recording's text goes to the page as it is written; the page keeps the held line apart and
// puts it first at the next write, as the window's output file does.
class PageOut final : public RecordingOut {
  public:
    void write(std::string_view text) override {
        js_recording_write(text.data(), static_cast<int>(text.size()));
    }
    void hold(std::string line) override {
        js_recording_hold(line.data(), static_cast<int>(line.size()));
    }
};

// A session recorded in the page: the page's events gather here, and become the program's input
// where a frame begins.
struct PageRecording {
    PageOut out;
    RecordingWriter writer{out};
    Input gathered;
    FrameRule rule;
    Clock::time_point start = Clock::now();

    void frame(Input& program) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        record_frame(gathered, program, writer, ms);
    }
};

bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

std::string page_program_name() {
    std::array<char, 64> name{};
    js_program_name(name.data(), static_cast<int>(name.size()));
    return name.data();
}

// Canvas pixels are R, G, B, A bytes: as a little-endian 32-bit value, A B G R.
PixelTable rgba_table() {
    return palette_pixels(0, 8, 16);
}

class Canvas final : public Backend {
  public:
    // The page sets GFX_SEED from ?seed=N, so a refusal names the seed, not the variable; it has
    // checked that a recording is this program's before it started it.
    explicit Canvas(Input& in)
        : in_(in), colours_(rgba_table()), settings_(read_run_settings("", "the seed")) {
        if (settings_.script) {
            const char* env = std::getenv("GFX_BENCH");
            const std::string_view bench = env != nullptr ? env : "";
            mode_ = bench.empty()     ? Mode::replay
                    : bench == "show" ? Mode::bench_shown
                                      : Mode::bench;
            if (mode_ == Mode::replay && set("GFX_LIVE")) {
                // The text so far, played as a growing one (read_run_settings has checked it).
                std::string text = read_script_file(std::getenv("GFX_SCRIPT")).text;
                live_bytes_ = text.size();
                settings_.script.emplace(std::move(text), ScriptPlayer::Text::growing);
            } else if (mode_ == Mode::replay && set("GFX_CONTINUE")) {
                recording_ = std::make_unique<PageRecording>();
            }
        } else if (set("GFX_RECORD")) {
            recording_ = std::make_unique<PageRecording>();
        }
    }

    bool open(std::string_view caption) override {
        if (recording_) {
            recording_->start = Clock::now();
            recording_->writer.header(page_program_name(), caption, language());
        }
        shown_->fill(0);
        rgba_->fill(colours_[0]);
        put({kAllRows, 0, kPageWidth - 1});
        js_window_opened();
        return true;
    }

    // The page keeps the last picture, and the values of that picture; it offers a new start.
    void close() override { offer_values_to_page(); }

    void show(const Page& visual, bool flip) override {
        if (mode_ == Mode::bench) return;  // as headless: nothing is shown, nothing waits
        if (!shown_once_) {
            shown_once_ = true;
            js_first_frame();
        }
        put(convert_changed(visual));
        if (flip) {
            poll_.flipped();
            // A replay keeps its pace at the frames' starts; a flip only lets the page show it.
            if (mode_ == Mode::replay || mode_ == Mode::bench_shown) {
                breathe();
            } else {
                yield_for_frame();
            }
        } else if (kDrawingMayYield && Clock::now() - last_yield_ >= kBreatheEvery) {
            // A pass drawing for long onto the visible page: the page shows it as it grows
            // and stays responsive, and keys wait in the queue. Only a pass: in a frame loop
            // the drawing operations are built unable to yield (drawing_yield.cpp), and its
            // picture is shown at the flip.
            breathe();
        }
    }

    void before_mouse_read() override {
        if (settings_.script) {
            if (frames_rule_.on_mouse_read()) next_script_frame();
            return;
        }
        if (poll_.on_mouse_read()) wait_for_input();
        if (recording_ && recording_->rule.on_mouse_read()) recording_->frame(in_);
    }

    void key_queue_empty(bool blocking) override {
        if (settings_.script) {
            if (frames_rule_.on_key_queue_empty(blocking)) next_script_frame();
            return;
        }
        if (poll_.on_key_queue_empty(blocking)) wait_for_input();
        if (recording_ && recording_->rule.on_key_queue_empty(blocking)) recording_->frame(in_);
    }

    std::uint32_t clock_seed() override {
        // A live recording's seed line may be still to come.
        while (settings_.script && settings_.script->live()) {
            if (std::uint32_t seed = 0; settings_.script->next_seed(seed)) return seed;
            if (!settings_.script->waiting()) break;
            wait_for_more_text();
        }
        const std::uint32_t seed = settings_.next_seed();
        if (recording_) recording_->writer.seed(seed);
        return seed;
    }

    // A replay's language is its recording's. A live one may not have come to its language line
    // yet: the program waits for it, as for any line still to come, unless the recording's first
    // line has come and a held run follows it (a session still in its first frames), which no
    // language line can come before.
    Language language() override {
        if (language_) return *language_;
        if (settings_.script && settings_.script->live()) {
            ScriptLanguage says;
            for (;;) {
                says = script_language(settings_.script->text(), settings_.script->live());
                if (says.known || (says.recording && settings_.script->holding())) break;
                wait_for_more_text();
            }
            language_ = run_language(says);
        } else {
            language_ = settings_.language;
        }
        return *language_;
    }

    // A replay whose recording holds the console's lines gives them, shown in the page's console
    // as if typed; a recording keeps what was typed there.
    ConsoleLine console_line(const ConsoleReader& read) override {
        if (settings_.script && settings_.script->has_console()) {
            ConsoleLine line;
            bool given = false;
            while (!(given = settings_.script->next_console(line)) && settings_.script->waiting()) {
                wait_for_more_text();
            }
            if (given) {
                const std::string shown = line.text + (line.line_break ? "\n" : "");
                js_console_echo(shown.data(), static_cast<int>(shown.size()));
                if (recording_) recording_->writer.console(line);
                return line;
            }
            if (!recording_) end_run(kScriptUsedUp);
            // The recording ended while its program waited at the console: the answer is the
            // page's, and the frames go on from the next one the program begins.
            hand_over(false);
        }
        ConsoleLine line = read();
        if (recording_) recording_->writer.console(line);
        return line;
    }

  private:
    // The rows and the columns where the canvas is out of date.
    struct Changed {
        RowBand rows;
        int left = 0, right = -1;
    };

    // Brings what the canvas shows up to the visual page, converting only the pixels that
    // changed, eight at a time: most of the band a dragged curve changes is the background it
    // was before. The conversion of every pixel of the band was most of a shown frame's cost.
    Changed convert_changed(const Page& visual) {
        Changed c{changed_rows(*shown_, visual)};
        if (c.rows.empty()) return c;
        constexpr std::size_t kWord = sizeof(std::uint64_t);
        static_assert(kPageWidth % kWord == 0);
        c.left = kPageWidth;
        std::uint8_t* const shown = shown_->data();
        const std::uint8_t* const next = visual.data();
        std::uint32_t* const rgba = rgba_->data();
        for (int y = c.rows.top; y <= c.rows.bottom; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * kPageWidth;
            for (std::size_t x = 0; x < kPageWidth; x += kWord) {
                std::uint64_t was = 0, now = 0;
                std::memcpy(&was, shown + row + x, kWord);
                std::memcpy(&now, next + row + x, kWord);
                if (was == now) continue;
                std::memcpy(shown + row + x, next + row + x, kWord);
                for (std::size_t i = row + x; i < row + x + kWord; ++i) rgba[i] = colours_[next[i]];
                c.left = std::min(c.left, static_cast<int>(x));
                c.right = std::max(c.right, static_cast<int>(x + kWord - 1));
            }
        }
        return c;
    }

    // Only the changed rectangle is put on the canvas.
    void put(const Changed& c) {
        if (c.rows.empty() || c.right < c.left) return;
        js_canvas_put(rgba_->data() + static_cast<std::size_t>(c.rows.top) * kPageWidth,
                      kPageWidth, c.rows.top, c.rows.bottom - c.rows.top + 1, c.left,
                      c.right - c.left + 1);
    }

    // Each way of giving way to the page takes the values published since along, so that the
    // panel shows those of the picture the page is about to show.
    void yield_for_frame() {
        offer_values_to_page();
        js_next_frame();
        after_yield();
    }

    void breathe() {
        offer_values_to_page();
        js_breathe();
        after_yield();
    }

    // A loop that polls without flipping waits for input, or a short while.
    void wait_for_input() {
        offer_values_to_page();
        js_next_input(kInputWaitMs);
        after_yield();
    }

    // What the page queued meanwhile; a replay keeps the page's input from the program, and a
    // recording holds it back until the next frame begins.
    void after_yield() {
        last_yield_ = Clock::now();
        std::array<char, 512> line{};
        Input& to = recording_ ? recording_->gathered : in_;
        while (js_take_event(line.data(), static_cast<int>(line.size())) != 0) {
            if (!settings_.script) apply_dom_event(line.data(), to, dom_);
        }
    }

    // A frame of the script begins: a replay waits for its time (the page paces, pauses and
    // steps it), a bench run only notes it. A replay that continues records it, and at the
    // script's end makes this frame the first of the page's input.
    void next_script_frame() {
        if (taking_over_) {
            hand_over(true);
            if (recording_) recording_->frame(in_);
            return;
        }
        while (!settings_.script->next_frame(in_)) {
            if (!settings_.script->error().empty()) {
                refuse_setting("the live recording, " + settings_.script->error());
            }
            if (!settings_.script->waiting()) {
                if (!recording_) end_run(kScriptUsedUp);
                hand_over(false);
                recording_->frame(in_);
                return;
            }
            wait_for_more_text();
        }
        const ScriptFrame* line = settings_.script->current();
        if (settings_.script->line_began() && line->time_ms >= 0) {
            frame_ms_ = static_cast<double>(line->time_ms);
        } else if (frames_ > 0) {
            frame_ms_ += kFrameMs;
        }
        ++frames_;
        if (recording_) {
            record_played_frame(*settings_.script, recording_->writer, std::llround(frame_ms_));
        }
        if (mode_ == Mode::bench || mode_ == Mode::bench_shown) {
            js_bench_frame();
            return;
        }
        offer_values_to_page();
        // A growing replay (a session followed as it goes on) is not the viewer's to take.
        taking_over_ = js_replay_frame(frame_ms_) != 0 && !settings_.script->live();
        after_yield();
    }

    // A replay that continues has played its script, or the user took over: the program is the
    // page's from here, in the same run. A recording goes on where the replay left it: its frame
    // rule where the script's stood, its clock from the last replayed time (times keep
    // increasing). The pointer stays where the replay left it with no button held (the user holds
    // none yet), so that nothing moves until the user does.
    void hand_over(bool taken) {
        settings_.script.reset();  // a seed from here on is GFX_SEED's or the clock's, as live
        mode_ = Mode::live;
        taking_over_ = false;
        const MouseState at{in_.mouse_x.load(std::memory_order_relaxed),
                            in_.mouse_y.load(std::memory_order_relaxed), 0};
        if (recording_) {
            recording_->rule = frames_rule_;
            recording_->start = Clock::now() - std::chrono::milliseconds(std::llround(frame_ms_));
            recording_->gathered.set_mouse(at);
        } else {
            in_.set_mouse(at);
        }
        js_replay_continued(taken ? 1 : 0);
    }

    // A live replay found no more of its text: it takes what the page brought meanwhile, or
    // yields to the browser until the page brings some.
    void wait_for_more_text() {
        if (take_page_text()) return;
        offer_values_to_page();
        js_replay_wait();
        after_yield();
        take_page_text();
    }

    bool take_page_text() {
        bool any = false;
        int kind = 0;
        for (int size; (size = js_replay_next(&kind)) >= 0;) {
            std::string text(static_cast<std::size_t>(size), '\0');
            js_replay_take(text.data());
            any = true;
            if (kind == 0) {
                // No more than the reader takes of a whole recording.
                if (text.size() > kMaxScriptBytes - live_bytes_) {
                    refuse_setting("the live recording holds more than " +
                                   std::to_string(kMaxScriptBytes >> 20) +
                                   " MiB, the most a recording may hold");
                }
                live_bytes_ += text.size();
                settings_.script->append(text);
            } else if (kind == 1) {
                // One the player refuses (no run of frames) changes nothing: the run's own line
                // brings its frames when it comes.
                static_cast<void>(settings_.script->hold(text));
            } else {
                settings_.script->end_live();
            }
        }
        return any;
    }

    Input& in_;
    PixelTable colours_;
    std::unique_ptr<Page> shown_ = std::make_unique<Page>();  // what the canvas shows
    std::unique_ptr<std::array<std::uint32_t, kPageWidth* kPageHeight>> rgba_ =
        std::make_unique<std::array<std::uint32_t, kPageWidth * kPageHeight>>();
    DomState dom_;
    RunSettings settings_;  // a script: a replay or a bench run
    Mode mode_ = Mode::live;
    std::unique_ptr<PageRecording> recording_;  // a live session being recorded
    FrameRule frames_rule_;  // a script's frames
    PollRule poll_;          // the page's own input
    double frame_ms_ = 0;    // the recorded time of the frame in progress
    std::uint64_t frames_ = 0;
    std::size_t live_bytes_ = 0;  // of a live replay's text so far
    // The run's language, once asked.
    std::optional<Language> language_;
    bool shown_once_ = false;
    // The user took over: the next frame is the page's.
    bool taking_over_ = false;
    Clock::time_point last_yield_ = Clock::now();
};

}  // namespace

std::unique_ptr<Backend> make_backend(Input& in) {
    return std::make_unique<Canvas>(in);
}

}  // namespace gfx

// The page asks this before it starts a replay, naming the program it loaded: "" when the
// program can play the script the page wrote for it (GFX_SCRIPT), else one line saying why not
// ("it is a recording of bezier_path, not of cubic_bezier", "line 3: expected mouse x, ..."), so
// that a refused recording gives one clear line and nothing else. The text is read from the file,
// not handed over: a long recording would not fit on the stack a string argument is copied to.
extern "C" EMSCRIPTEN_KEEPALIVE const char* gfx_check_recording(const char* program) {
    static std::string problem;
    const char* path = std::getenv("GFX_SCRIPT");
    const gfx::ScriptFile file = gfx::read_script_file(path != nullptr ? path : "");
    problem = file.error.empty() ? gfx::check_recording(file.text, program) : file.error;
    return problem.c_str();
}
