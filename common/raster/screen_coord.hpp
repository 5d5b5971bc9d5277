// Double -> Screen coordinate conversion.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "gfx/types.hpp"

namespace gfx {

// Rounds half to even and keeps the low 16 bits as two's complement (32768 -> -32768,
// 65539 -> 3). Defined for every finite double; NaN and infinities give no coordinate.
std::optional<ScreenCoord> to_screen(double v);

// The same as a plain int, kNoScreen for NaN and infinities: the drawing operations' hot path,
// where the optional would cost more than a small circle.
constexpr int kNoScreen = -65536;

// Every value at or beyond 2^51 in magnitude, NaN and the infinities.
int to_screen_int_far(double v);

// The magic-number rounding below needs doubles computed as doubles (no x87 excess precision).
static_assert(FLT_EVAL_METHOD == 0);

// The values programs pass, for which to_screen_int_near is right: not NaN, below 2^51.
inline bool near_screen(double v) {
    return std::fabs(v) < 2251799813685248.0;  // false for NaN
}

// v + 1.5 * 2^52 lies in [2^52, 2^53), where the doubles are the whole numbers: the sum is
// rounded to a whole number, half to even, and its low mantissa bits are that number in two's
// complement. One addition and no branch.
inline int to_screen_int_near(double v) {
    const double shifted = v + 6755399441055744.0;
    std::uint64_t bits;  // memcpy, not std::bit_cast: the browser build's library lacks it
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
}

// Inline: the road view of a path converts 400 000 coordinates a frame, and a call per
// coordinate cost more than its circles.
inline int to_screen_int(double v) {
    return near_screen(v) ? to_screen_int_near(v) : to_screen_int_far(v);
}

}  // namespace gfx
