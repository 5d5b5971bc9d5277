// The default 256-entry palette and the nearest-entry lookup of RGB colours.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/types.hpp"

namespace gfx {

using Palette = std::array<Colour, 256>;

// Entries 0-15 the classic sixteen colours, 16-31 a grey ramp, 32-247 colour ramps
// (24 hues x 3 saturations x 3 intensities), 248-250 the named colours the ramps do not
// hold closely (light cyan, light green, light blue, see palette.cpp), 251-255 black. Every
// colour of types.hpp maps to an entry of its own hue, nearer to it than to any other.
const Palette& default_palette();

// The entry nearest to c in RGB distance; ties go to the lower index.
std::uint8_t nearest_entry(Colour c);

}  // namespace gfx
