// Where the 800 x 600 page shows in a window (or a canvas) of another size: the largest
// rectangle of its 4:3 shape that fits, centred, the rest black. Each window pixel shows the
// page pixel its position falls on (nearest neighbour), and the pointer maps back by the same
// rule, so a point follows the pointer at any size. Outside the rectangle the rule goes on at
// the same scale: 3 window pixels past the page's left edge at twice the size are 1.5 page
// pixels, which is page column -2.
#pragma once

#include <cstdint>

#include "raster/page.hpp"

namespace gfx {

struct View {
    int x = 0;  // the page's rectangle inside the window, in window pixels
    int y = 0;
    int width = kPageWidth;
    int height = kPageHeight;
    friend bool operator==(const View&, const View&) = default;
};

// The page's rectangle in a window of this size (a size below 1 counts as 1).
View fit_view(int window_width, int window_height);

// The page column shown at a window column, and the page row at a window row: floor of the
// scaled distance from the rectangle's corner, for any int position.
int page_x(const View& v, int window_x);
int page_y(const View& v, int window_y);

}  // namespace gfx
