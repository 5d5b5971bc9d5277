// What the window backend needs of X11 itself, beyond SDL. Xlib ends the whole process from
// the window thread when the display goes away or refuses a request; here the program ends
// instead with one line that says what happened, exit code 1, and the outputs it was asked to
// write on disk. X types stay inside x11_display.cpp (Xlib's macros clash with ordinary names).
// Windows has no X server: x11_display_windows.cpp does there what of this applies.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace gfx::x11 {

// True when SDL runs on X11; the rest of this file does nothing otherwise.
bool active();

// Installs the handlers for a lost display and for refused requests. Called on the window thread
// before SDL_Init, so that SDL, which chains its own handler to the one it finds and puts that
// one back when it shuts down, keeps them in place to the end.
void install_handlers();

// Asks SDL for the raw X events (the window's destruction). Called after SDL_Init.
void watch_events();

// The window whose destruction by another program ends this one, and whose pointer state
// pointer_modifiers_now reads.
void watch(SDL_Window* window);

// The backend is destroying its window and shutting SDL down: from now on a refused request is
// no fault. (A wake-up message SDL sent to the window from another connection may reach the
// server only after the window is gone, and be refused.)
void closing();

// While one lives, a refused request is not fatal but only noted: creating a GL context on a
// display without a usable driver is refused that way, and the backend then draws without GL.
class ProbeGuard {
  public:
    ProbeGuard();
    ~ProbeGuard();
    ProbeGuard(const ProbeGuard&) = delete;
    ProbeGuard& operator=(const ProbeGuard&) = delete;
    bool refused() const;
};

// The Shift and Ctrl bits of the keyboard's state as the X server has it now, for the mouse
// messages at hand: the keys may have gone down while another window had the focus, so the
// window's own key events do not tell. (SDL hands the pointer events' own state only after it
// has queued their mouse events, so the server is asked instead.)
std::optional<std::uint16_t> pointer_modifiers_now();

// Ends the program when `e` reports that another program destroyed the watched window.
void check_destroyed(const SDL_Event& e);

// For the X event of a key press (which SDL hands over just before its key event): whether Alt
// itself was down, X's Alt modifier. AltGr is another modifier (the third level), though SDL
// reports it as the right Alt. nullopt for any other event.
std::optional<bool> alt_at_key_press(const SDL_Event& e);

}  // namespace gfx::x11
