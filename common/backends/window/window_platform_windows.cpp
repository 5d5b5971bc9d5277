// Windows: the programs are aware of the display's scale (their manifest says so), so Windows
// neither stretches nor blurs their windows, and the window itself is made as large as the
// scale asks; the view then shows the page in it as in any window of that size (at 200 % each
// page pixel is a block of 2 x 2 pixels, and the pointer maps back through the same view).
#include "backends/window/window_platform.hpp"

#include <SDL.h>


#include "backends/program_name.hpp"
#include "raster/page.hpp"

namespace gfx {
namespace {

constexpr int kUnscaledDpi = 96;  // Windows' 100 %
// A DPI beyond this is taken as a wrong answer, not as a 1000 % display.
constexpr float kLargestDpi = kUnscaledDpi * 8;

int scaled(int size, int dpi) {
    return static_cast<int>((static_cast<long long>(size) * dpi + kUnscaledDpi / 2) /
                            kUnscaledDpi);
}

}  // namespace

std::string visible_video_drivers() {
    return "windows";
}

std::string no_window_fix() {
    return "check the display's graphics driver, then start " + program_file_name() + " again";
}

std::string no_drawing_fix() {
    return no_window_fix();
}

WindowSize first_window_size() {
    // The window opens centred on the first display, at that display's scale.
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) != 0 || !(dpi >= kUnscaledDpi) ||
        dpi > kLargestDpi) {
        return {kPageWidth, kPageHeight};
    }
    const int whole_dpi = static_cast<int>(dpi + 0.5f);
    return {scaled(kPageWidth, whole_dpi), scaled(kPageHeight, whole_dpi)};
}

}  // namespace gfx
