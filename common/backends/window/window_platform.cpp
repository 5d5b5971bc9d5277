// Linux: X11, or Wayland besides where the session has one; a display that is missing is usually
// a machine without one, where Xvfb gives one.
#include "backends/window/window_platform.hpp"

#include <cstdlib>

#include "backends/program_name.hpp"
#include "raster/page.hpp"

namespace gfx {

std::string visible_video_drivers() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0' ? "x11,wayland" : "x11";
}

std::string no_window_fix() {
    return "no display? run it under Xvfb: xvfb-run -a " + program_name();
}

std::string no_drawing_fix() {
    return "check the display's graphics driver, or run it under Xvfb: xvfb-run -a " +
           program_name();
}

// A desktop that scales for a dense display tells SDL's X11 window nothing of it: the window
// is the page's size, and the user may enlarge it.
WindowSize first_window_size() {
    return {kPageWidth, kPageHeight};
}

}  // namespace gfx
