#include "backends/scale.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "raster/palette.hpp"

namespace gfx {
namespace {

const std::uint8_t* row_of(const Page& p, int y) {
    return p.data() + static_cast<std::size_t>(y) * kPageWidth;
}

bool same_row(const Page& a, const Page& b, int y) {
    return std::memcmp(row_of(a, y), row_of(b, y), kPageWidth) == 0;
}

}  // namespace

PixelTable palette_pixels(int red_shift, int green_shift, int blue_shift) {
    PixelTable t{};
    const Palette& p = default_palette();
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = 0xFF000000u | (std::uint32_t{p[i].r} << red_shift) |
               (std::uint32_t{p[i].g} << green_shift) | (std::uint32_t{p[i].b} << blue_shift);
    }
    return t;
}

void RowBand::add(RowBand other) {
    if (other.empty()) return;
    if (empty()) {
        *this = other;
        return;
    }
    top = std::min(top, other.top);
    bottom = std::max(bottom, other.bottom);
}

RowBand changed_rows(const Page& a, const Page& b) {
    int top = 0;
    while (top < kPageHeight && same_row(a, b, top)) ++top;
    if (top == kPageHeight) return {};
    int bottom = kPageHeight - 1;
    while (bottom > top && same_row(a, b, bottom)) --bottom;
    return {top, bottom};
}

void copy_rows(Page& to, const Page& from, RowBand rows) {
    if (rows.empty()) return;
    const std::size_t start = static_cast<std::size_t>(rows.top) * kPageWidth;
    const std::size_t count = static_cast<std::size_t>(rows.bottom - rows.top + 1) * kPageWidth;
    std::memcpy(to.data() + start, from.data() + start, count);
}

void Scaler::set_view(const View& v) {
    view_ = v;
    columns_.resize(static_cast<std::size_t>(v.width));
    for (int i = 0; i < v.width; ++i) columns_[static_cast<std::size_t>(i)] = page_x(v, v.x + i);
    rows_.resize(static_cast<std::size_t>(v.height));
    for (int i = 0; i < v.height; ++i) rows_[static_cast<std::size_t>(i)] = page_y(v, v.y + i);
}

RowBand Scaler::convert(const Page& page, const PixelTable& colours, RowBand rows,
                        std::uint32_t* pixels, int pitch) const {
    RowBand written;
    const std::uint32_t* previous = nullptr;  // the window row just written, and its page row
    int previous_page_row = -1;
    for (int i = 0; i < view_.height; ++i) {
        const int py = rows_[static_cast<std::size_t>(i)];
        if (py < rows.top) continue;
        if (py > rows.bottom) break;
        const int wy = view_.y + i;
        std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(wy) * pitch + view_.x;
        if (py == previous_page_row) {
            // A page row shown on several window rows is converted once.
            std::memcpy(out, previous, static_cast<std::size_t>(view_.width) * sizeof *out);
        } else {
            const std::uint8_t* in = row_of(page, py);
            for (std::size_t x = 0; x < columns_.size(); ++x) out[x] = colours[in[columns_[x]]];
        }
        previous = out;
        previous_page_row = py;
        written.add({wy, wy});
    }
    return written;
}

}  // namespace gfx
