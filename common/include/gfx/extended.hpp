// Extended precision, the same on every platform: the x87's 80-bit format (a 64-bit mantissa,
// rounding to nearest even), which is long double on the desktops the programs came from.
//
// gfx::Extended is long double where long double is that format (x86 Linux and Windows), and
// the software type x87::Extended elsewhere (WebAssembly, whose long double is a 128-bit type).
// Both give the same bits for + − × ÷, comparisons, conversions from integers and doubles and
// the conversion to double (static_cast). gfx::log and gfx::exp are the desktop C library's
// logl and expl, whose last bit the FPU's microcode may round either way near a midpoint (see
// x87/log_exp.hpp); gfx::correctly_rounded_log has the same bits everywhere.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

#include "x87/extended.hpp"
#include "x87/log_exp.hpp"

namespace gfx {

inline constexpr bool kLongDoubleIsX87 = std::numeric_limits<long double>::radix == 2 &&
                                         std::numeric_limits<long double>::digits == 64 &&
                                         std::numeric_limits<long double>::max_exponent == 16384;

using Extended = std::conditional_t<kLongDoubleIsX87, long double, x87::Extended>;

// For Extended as long double: the C library's logl and expl, which x87::Extended's log and exp
// reproduce.
inline long double log(long double x) {
    return std::log(x);
}
inline long double exp(long double x) {
    return std::exp(x);
}
using x87::exp;
using x87::log;

// ln x correctly rounded to the 80-bit format, computed in software on every platform, so that
// a table of logarithms has the same bits in every build. It is also what GCC makes of
// std::log of a constant while compiling; the C library's logl (FYL2X) differs from it in the
// last bit for about a quarter of the whole numbers.
constexpr Extended correctly_rounded_log(Extended x) {
    // The same 80 bits, read as the software type and back (for x87::Extended, the same value).
    return x87::bit_cast<Extended>(x87::correctly_rounded_log(x87::bit_cast<x87::Extended>(x)));
}

}  // namespace gfx
