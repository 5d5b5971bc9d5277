// Integer division rounding down, for the raster's exact line rule and the view's pointer mapping.
#pragma once

#include <cstdint>

namespace gfx {

// floor(a / b) for b > 0; '/' truncates towards zero, one too high for a negative a.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace gfx
