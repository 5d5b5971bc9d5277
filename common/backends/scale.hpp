// The page as 32-bit pixels of a window of any size, through the view (nearest neighbour), and
// the bands of rows that changed between two pages, so a window converts and presents only
// what is new.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "backends/view.hpp"
#include "raster/page.hpp"

namespace gfx {

// Rows top ... bottom, both included; empty when bottom < top.
struct RowBand {
    int top = 0;
    int bottom = -1;
    bool empty() const { return bottom < top; }
    void add(RowBand other);
    friend bool operator==(const RowBand&, const RowBand&) = default;
};

constexpr RowBand kAllRows{0, kPageHeight - 1};

// The rows where the two pages differ: from the first differing row to the last.
RowBand changed_rows(const Page& a, const Page& b);
void copy_rows(Page& to, const Page& from, RowBand rows);

// 32-bit pixel values of the 256 palette entries, in the window's pixel format.
using PixelTable = std::array<std::uint32_t, 256>;
// The palette as opaque 32-bit pixels with red, green and blue at these bit positions.
PixelTable palette_pixels(int red_shift, int green_shift, int blue_shift);

class Scaler {
  public:
    void set_view(const View& v);
    const View& view() const { return view_; }
    // Writes every window pixel of the view's rectangle that shows a page row of `rows`, into
    // an image whose rows are `pitch` pixels apart; returns the window rows it wrote.
    RowBand convert(const Page& page, const PixelTable& colours, RowBand rows,
                    std::uint32_t* pixels, int pitch) const;

  private:
    View view_;
    std::vector<int> columns_;  // page column of each window column of the rectangle
    std::vector<int> rows_;     // page row of each window row of the rectangle
};

}  // namespace gfx
