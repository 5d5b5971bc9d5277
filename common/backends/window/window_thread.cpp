#include "backends/window/window_thread.hpp"

#include <SDL.h>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "backends/program_name.hpp"
#include "backends/window/presenter.hpp"
#include "backends/window/sdl_keys.hpp"
#include "backends/window/window_platform.hpp"
#include "backends/window/x11_display.hpp"
#include "run/report.hpp"

namespace gfx {
namespace {

// The window thread's longest wait for events with no frame waiting: a new frame or the end
// wakes it.
constexpr std::chrono::milliseconds kIdleWait(500);
constexpr double kVsyncGuard = 0.75;  // with vsync, presents at most this close together
constexpr int kMinWidth = 160;        // the smallest window the user can make
constexpr int kMinHeight = 120;

// One line naming the cause and the fix.
void report_no_window() {
    report_line(std::string("gfx: cannot open the window: ") + SDL_GetError() + "; " +
                no_window_fix());
}

// SDL's drivers that make no window anyone can see: a program there would run unseen, and
// nobody could end it with its key.
bool unseen_driver(const char* name) {
    for (const char* unseen : {"dummy", "evdev", "offscreen"}) {
        if (name != nullptr && SDL_strcasecmp(name, unseen) == 0) return true;
    }
    return false;
}

void report_unseen_driver() {
    std::string line = std::string("gfx: cannot open the window: SDL's video driver '") +
                       SDL_GetCurrentVideoDriver() +
                       "' (SDL_VIDEODRIVER) shows no window; unset SDL_VIDEODRIVER";
#if !defined(_WIN32)
    line += ", or run it under Xvfb: xvfb-run -a " + program_name();
#endif
    report_line(line);
}

void report_no_drawing() {
    report_line(std::string("gfx: cannot draw in the window: ") + SDL_GetError() + "; " +
                no_drawing_fix());
}

// Ends SDL on the window thread; the program thread wakes it no more from now on.
void shut_down_sdl(FrameExchange& exchange, SDL_Window* window,
                   std::unique_ptr<Presenter> presenter) {
    x11::closing();
    presenter.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
    exchange.stopped();
    SDL_Quit();
}

// The window could not be made: the line that says why, SDL ended, the program told.
void fail(FrameExchange& exchange, SDL_Window* window, void (*report)()) {
    report();
    shut_down_sdl(exchange, window, nullptr);
    exchange.failed();
}

}  // namespace

void run_window(FrameExchange& exchange, Input& in, const std::string& caption) {
    // A write to the X server after it went away fails with EPIPE, which Xlib reports as a lost
    // display (exit code 1), instead of ending the process by SIGPIPE. Threads SDL or the GL
    // driver start from here inherit this.
#if !defined(_WIN32)
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
#endif
    // Ctrl+C in the console ends the program, and a drag past the window's edge keeps reporting
    // the pointer: both are part of how the window behaves, so the environment cannot change them.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_AUTO_CAPTURE, "1", SDL_HINT_OVERRIDE);
    // SDL on X11 drops a press it handles within 10 ms of the window taking the focus, timed
    // when it handles them: a window thread that a busy machine held back handles both at
    // once, however far apart they came, and the program never sees a button held down.
    // Every press counts, the one that gave the window the focus too.
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1", SDL_HINT_OVERRIDE);
    // The window surface is drawn by the CPU into X shared memory, not through a GL texture.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    // Only drivers that make a window someone can see: without a display SDL would fall back
    // to an offscreen one and the program would run unseen. SDL_VIDEODRIVER still decides.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, visible_video_drivers().c_str());
    x11::install_handlers();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        report_no_window();
        SDL_Quit();  // a failed start still holds what it set up
        exchange.failed();
        return;
    }
    if (unseen_driver(SDL_GetCurrentVideoDriver())) {
        report_unseen_driver();
        SDL_Quit();
        exchange.failed();
        return;
    }
    x11::watch_events();
    const std::uint32_t wake_type = SDL_RegisterEvents(1);
    // Hidden until the presenter is chosen: trying OpenGL makes the window anew, and a window
    // that shows and vanishes again would flicker (and mislead anyone looking for it).
    const WindowSize size = first_window_size();
    SDL_Window* window =
        SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         size.width, size.height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        fail(exchange, nullptr, report_no_window);
        return;
    }
    SDL_SetWindowMinimumSize(window, kMinWidth, kMinHeight);
    auto shown = std::make_unique<Page>();  // what the window shows, owned by this thread
    std::unique_ptr<Presenter> presenter = make_presenter(window, *shown);
    if (presenter == nullptr) {
        fail(exchange, window, report_no_drawing);
        return;
    }
    x11::watch(window);  // a GL renderer may have made the window anew
    SDL_ShowWindow(window);
    presenter->repaint();
    SDL_StartTextInput();

    EventState events;
    events.view = presenter->view();
    const bool vsync = presenter->vsync();
    const auto refresh = period_of(vsync ? display_rate(window) : kClockRate);
    std::function<void()> wake;  // none when SDL has no event type left: the waits time out
    if (wake_type != static_cast<std::uint32_t>(-1)) {
        wake = [wake_type] {
            SDL_Event e{};
            e.type = wake_type;
            SDL_PushEvent(&e);
        };
    }
    exchange.running(std::move(wake), refresh);
    for (;;) {
        bool expose = false;
        bool input_changed = false;
        SDL_Event e;
        const std::chrono::milliseconds wait = exchange.wait_limit(kIdleWait);
        if (SDL_WaitEventTimeout(&e, static_cast<int>(wait.count())) != 0) {
            bool modifiers_read = false;  // once for the mouse events of one batch
            do {
                x11::check_destroyed(e);
                if (const auto alt = x11::alt_at_key_press(e)) events.alt_at_press = alt;
                if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    // At once: the pointer events after it are in the new size's pixels.
                    presenter->resize();
                    events.view = presenter->view();
                }
                if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    expose = true;
                }
                if (e.type == SDL_RENDER_TARGETS_RESET) {
                    presenter->resize();  // what a renderer drew into its textures is gone
                    expose = true;
                }
                if (!modifiers_read && is_mouse_event(e)) {
                    if (const auto bits = x11::pointer_modifiers_now()) events.modifiers = *bits;
                    modifiers_read = true;
                }
                input_changed = handle_event(e, in, events) || input_changed;
            } while (SDL_PollEvent(&e) != 0);
        }

        // The flip: at its time the newest frame's changed rows are taken, and the program may
        // draw on while they are converted and presented.
        const FrameExchange::Take took = exchange.take(input_changed, *shown);
        if (took.quit) break;
        if (took.flip && !took.rows.empty()) {
            presenter->update(took.rows);
            if (vsync) {
                // The present has waited for the display; the guard keeps a vsync that stops
                // waiting from running the program faster than the display.
                exchange.presented(
                    std::chrono::duration_cast<PaceClock::duration>(refresh * kVsyncGuard));
            }
        } else if (expose) {
            presenter->repaint();
        }
    }
    shut_down_sdl(exchange, window, std::move(presenter));
}

}  // namespace gfx
