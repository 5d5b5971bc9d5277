// view_grain_expected W H: the window of that size showing window_probe's grain page by the
// view's rule (backends/view.hpp), as a binary PPM on standard output, for ImageMagick's compare.
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "backends/view.hpp"
#include "view_grain.hpp"

namespace {

bool to_int(std::string_view s, int& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
    int w = 0, h = 0;
    if (argc != 3 || !to_int(argv[1], w) || !to_int(argv[2], h)) {
        std::fprintf(stderr, "usage: view_grain_expected WIDTH HEIGHT > expected.ppm\n");
        return 2;
    }
    const gfx::View v = gfx::fit_view(w, h);
    std::printf("P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            gfx::Colour c{0, 0, 0};
            if (x >= v.x && x < v.x + v.width && y >= v.y && y < v.y + v.height) {
                c = view_grain::colour(gfx::page_x(v, x), gfx::page_y(v, y));
            }
            row[static_cast<std::size_t>(x) * 3] = c.r;
            row[static_cast<std::size_t>(x) * 3 + 1] = c.g;
            row[static_cast<std::size_t>(x) * 3 + 2] = c.b;
        }
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
