// What the layer needs from the place it draws to: a window (SDL2), nothing (headless) or the
// browser's canvas.
// All calls come from the program thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "input/console_line.hpp"
#include "input/input.hpp"
#include "raster/page.hpp"
#include "raster/palette.hpp"
#include "run/language.hpp"

namespace gfx {

// Reads one line of the console itself: standard input, or the page's console field.
using ConsoleReader = std::function<ConsoleLine()>;

class Backend {
  public:
    virtual ~Backend() = default;

    // Creates the window; false when it cannot (the cause is reported by the backend).
    virtual bool open(std::string_view caption) = 0;
    virtual void close() = 0;

    // The visual page changed: shown anew. `flip` is true when set_visual_page asked for it;
    // a window then waits for the display's refresh, as page flipping does.
    virtual void show(const Page& visual, bool flip) = 0;

    // The program is about to read the mouse x (the first read of a frame's mouse sample).
    virtual void before_mouse_read() = 0;
    // The program found the key queue empty. `blocking` is true inside read_key, which
    // calls this again until a byte is waiting.
    virtual void key_queue_empty(bool blocking) = 0;

    // The seed for seed_random (see run/run_settings.hpp).
    virtual std::uint32_t clock_seed() = 0;

    // The program reads its console, a line at a time; `read` reads the console itself. A replay
    // whose script holds console lines gives those instead (the run ends with kScriptUsedUp when
    // they are used up), and a recording writes what was read (input/console_line.hpp).
    virtual ConsoleLine console_line(const ConsoleReader& read) { return read(); }

    // The language of the program's own texts: GFX_LANG's, or a replayed recording's (which a
    // recording writes down, so that its replay draws the pictures the session showed).
    virtual Language language() { return language_from_env(); }
};

// The program's next console line, through the layer's backend (made here when the program
// reads its console before it opens its window, as regression does). For the console's stream
// buffer of each build (backends/desktop_console.cpp, backends/web/console.cpp).
ConsoleLine read_console_line(const ConsoleReader& read);

// The backend of this build, chosen once: on the desktop the headless one when GFX_BACKEND is
// "headless", else the window (recording when GFX_RECORD names a file); in the browser the
// page's canvas.
std::unique_ptr<Backend> make_backend(Input& in);

// The SDL2 window backend.
std::unique_ptr<Backend> make_window_backend(Input& in);
// The window backend, recording what the program receives when GFX_RECORD names a file.
std::unique_ptr<Backend> make_live_backend(Input& in);
// The headless backend; reads its script and settings from the environment.
std::unique_ptr<Backend> make_headless_backend(Input& in);

}  // namespace gfx
