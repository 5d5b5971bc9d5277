#include "backends/window/x11_display.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backends/program_name.hpp"
#include "gfx/types.hpp"
#include "outputs/outputs.hpp"
#include "run/exit_codes.hpp"

namespace gfx::x11 {
namespace {

// Set and read on the window thread (Xlib calls its handlers on the thread that made the
// call), atomic only so that nothing depends on that.
std::atomic<bool> g_active{false};
std::atomic<::Window> g_window{0};
std::atomic<Display*> g_display{nullptr};
std::atomic<bool> g_closing{false};
std::atomic<int> g_probes{0};
std::atomic<bool> g_refused{false};

std::string display_name(Display* d) {
    const char* name = d != nullptr ? DisplayString(d) : nullptr;
    return name != nullptr && *name != '\0' ? name : "(unnamed)";
}

// Nothing can be drawn any more and the window thread cannot be unwound out of Xlib: the
// outputs go to disk, one line says why, and the process ends here without running exit
// handlers that would wait for this very thread. Neither waits long for an output or for
// standard error that nobody reads.
[[noreturn]] void end(const std::string& line) {
    report_when_ending(line + "\n");
    flush_outputs();
    std::_Exit(kNoDisplay);
}

int on_io_error(Display* d) {
    end("gfx: lost the connection to the display " + display_name(d) +
        " (the X server ended, the session dropped, or another program closed the connection); "
        "start " +
        program_name() + " again when the display is back");
}

int on_error(Display* d, XErrorEvent* e) {
    if (g_closing.load()) return 0;
    if (g_probes.load() > 0) {
        g_refused = true;
        return 0;
    }
    const ::Window watched = g_window.load();
    if ((e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch) &&
        watched != 0 && e->resourceid == watched) {
        end("gfx: another program destroyed the window on the display " + display_name(d) +
            "; start " + program_name() + " again");
    }
    char text[160] = {};
    XGetErrorText(d, e->error_code, text, sizeof text);
    end("gfx: the display " + display_name(d) + " refused a request of the window (" + text +
        ", request " + std::to_string(e->request_code) + "." + std::to_string(e->minor_code) +
        "); start " + program_name() + " again");
}

}  // namespace

bool active() {
    return g_active.load();
}

void install_handlers() {
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(on_error);
}

void watch_events() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    g_active = true;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void closing() {
    g_closing = true;
    g_window = 0;
    g_display = nullptr;
}

void watch(SDL_Window* window) {
    g_closing = false;
    if (!active()) return;
    ::Window id = 0;
    Display* display = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11) {
        id = info.info.x11.window;
        display = info.info.x11.display;
    }
    g_window = id;
    g_display = display;
}

ProbeGuard::ProbeGuard() {
    if (g_probes.fetch_add(1) == 0) g_refused = false;
}

ProbeGuard::~ProbeGuard() {
    g_probes.fetch_sub(1);
}

bool ProbeGuard::refused() const {
    return g_refused.load();
}

std::optional<std::uint16_t> pointer_modifiers_now() {
    Display* display = g_display.load();
    const ::Window window = g_window.load();
    if (display == nullptr || window == 0) return std::nullopt;
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(display, window, &root, &child, &root_x, &root_y, &x, &y, &mask) == 0) {
        return std::nullopt;  // the pointer is on another screen: its state is not ours to read
    }
    std::uint16_t bits = 0;
    if ((mask & ShiftMask) != 0) bits |= kShift;
    if ((mask & ControlMask) != 0) bits |= kCtrl;
    return bits;
}

void check_destroyed(const SDL_Event& e) {
    if (e.type != SDL_SYSWMEVENT || e.syswm.msg == nullptr ||
        e.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return;
    }
    const XEvent& x = e.syswm.msg->msg.x11.event;
    const ::Window watched = g_window.load();
    if (x.type == DestroyNotify && watched != 0 && x.xdestroywindow.window == watched) {
        end("gfx: another program destroyed the window on the display " +
            display_name(x.xdestroywindow.display) + "; start " + program_name() + " again");
    }
}

std::optional<bool> alt_at_key_press(const SDL_Event& e) {
    if (e.type != SDL_SYSWMEVENT || e.syswm.msg == nullptr ||
        e.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type != KeyPress) return std::nullopt;
    // Mod1 is Alt on every layout X ships; AltGr (ISO_Level3_Shift) sets another bit.
    return (x.xkey.state & Mod1Mask) != 0;
}

}  // namespace gfx::x11
