// Pictures of a page, as an 8-bit RGB PNG.
#pragma once

#include <string>

#include "raster/page.hpp"
#include "raster/palette.hpp"

namespace gfx {

// "" when the file is written whole; else the cause ("No space left on device"). Every write,
// the flush and the close are checked.
std::string write_png(const std::string& path, const Page& page, const Palette& palette);

}  // namespace gfx
