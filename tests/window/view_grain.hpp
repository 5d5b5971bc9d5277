// The grain page of window_probe: six exact entries of the default palette laid so that no two
// neighbouring pixels, across or down, share a colour. A window showing it at any size can be
// checked pixel for pixel against the view's rule (view_grain_expected.cpp).
#pragma once

#include <array>
#include <cstddef>

#include "gfx/types.hpp"

namespace view_grain {

// Entries 1 ... 6 of the default palette.
constexpr std::array<gfx::Colour, 6> kColours{{
    {0, 0, 168},
    {0, 168, 0},
    {0, 168, 168},
    {168, 0, 0},
    {168, 0, 168},
    {168, 84, 0},
}};

constexpr gfx::Colour colour(int x, int y) {
    return kColours[static_cast<std::size_t>(x % 3 + 3 * (y % 2))];
}

}  // namespace view_grain
