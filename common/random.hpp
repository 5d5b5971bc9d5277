// The random integers of the programs: the Mersenne Twister (whose sequence the C++ standard
// fixes) and our own reduction to [0, k). Each standard library reduces in its own way in
// std::uniform_int_distribution, so with it the same seed would scatter the points differently
// in the browser build than on the desktop. The reduction below is the one the desktop's
// library uses (a 32 x 32 -> 64-bit multiply, redrawing the few values that would bias the
// result), so seeds keep giving the pictures they always gave.
#pragma once

#include <cstdint>
#include <random>

namespace gfx {

// Uniform in [0, k) for k >= 1; draws one or, rarely, more values from the generator.
std::uint32_t random_below(std::mt19937& generator, std::uint32_t k);

}  // namespace gfx
