// The display hooks of x11_display.hpp on Windows, where there is no X server: no connection
// that can be lost or refuse a request (a GL context that cannot be made is just not made), and
// no other program can destroy the window. Only the keyboard's state for the mouse messages is
// asked of the system, for the same reason as on X11: Shift or Ctrl may have gone down while
// another window had the focus.
#include <windows.h>

#include "backends/window/x11_display.hpp"
#include "gfx/types.hpp"

namespace gfx::x11 {

bool active() {
    return false;
}

void install_handlers() {}
void watch_events() {}
void watch(SDL_Window*) {}
void closing() {}

ProbeGuard::ProbeGuard() = default;
ProbeGuard::~ProbeGuard() = default;

bool ProbeGuard::refused() const {
    return false;
}

std::optional<std::uint16_t> pointer_modifiers_now() {
    std::uint16_t bits = 0;
    // The high bit: the key is down now.
    if ((GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0) bits |= kShift;
    if ((GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0) bits |= kCtrl;
    return bits;
}

void check_destroyed(const SDL_Event&) {}

// No X event comes before a key's: the key's own modifiers decide, where the left Alt is Alt and
// the right one (AltGr on the layouts that have it) types its character.
std::optional<bool> alt_at_key_press(const SDL_Event&) {
    return std::nullopt;
}

}  // namespace gfx::x11
