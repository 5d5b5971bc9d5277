// Whether this program's drawing operations may yield to the page (drawing_yield.cpp).
#pragma once

namespace gfx {

extern const bool kDrawingMayYield;

}  // namespace gfx
