// What the window thread does differently on each platform: window_platform.cpp on Linux (X11,
// or Wayland where the session has it), window_platform_windows.cpp on Windows.
#pragma once

#include <string>

namespace gfx {

// The SDL video drivers that make a window someone can see, for SDL_HINT_VIDEODRIVER: without a
// display SDL would fall back to an offscreen one and the program would run unseen.
std::string visible_video_drivers();

// What the user can do when no window can be opened, and when nothing can draw in it: the end
// of the one line that says so.
std::string no_window_fix();
std::string no_drawing_fix();

// The window's size when it opens, after SDL_Init: the page's 800 x 600 where one pixel of the
// display is one pixel of the page; where the display scales everything (Windows at 150 % or
// 200 %), as large as the scale makes other windows, so that the page shows as on a display
// without scaling, each page pixel a block of whole pixels when the scale is whole.
struct WindowSize {
    int width = 0;
    int height = 0;
};
WindowSize first_window_size();

}  // namespace gfx
