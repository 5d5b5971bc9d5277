#include "backends/view.hpp"

#include <algorithm>

#include "raster/floor_div.hpp"

namespace gfx {
namespace {

int scale_back(int window, int origin, int size, int page_size) {
    const std::int64_t page =
        floor_div((std::int64_t{window} - origin) * page_size, std::max(size, 1));
    // The pointer is reported as 16 bits anyway; keep the result in int for any window value.
    return static_cast<int>(std::clamp<std::int64_t>(page, INT32_MIN, INT32_MAX));
}

}  // namespace

View fit_view(int window_width, int window_height) {
    const int w = std::max(window_width, 1);
    const int h = std::max(window_height, 1);
    View v;
    if (std::int64_t{w} * kPageHeight <= std::int64_t{h} * kPageWidth) {
        v.width = w;  // as wide as the window: black above and below
        v.height = std::max(1, static_cast<int>(std::int64_t{w} * kPageHeight / kPageWidth));
    } else {
        v.height = h;  // as high as the window: black left and right
        v.width = std::max(1, static_cast<int>(std::int64_t{h} * kPageWidth / kPageHeight));
    }
    v.x = (w - v.width) / 2;
    v.y = (h - v.height) / 2;
    return v;
}

int page_x(const View& v, int window_x) {
    return scale_back(window_x, v.x, v.width, kPageWidth);
}

int page_y(const View& v, int window_y) {
    return scale_back(window_y, v.y, v.height, kPageHeight);
}

}  // namespace gfx
