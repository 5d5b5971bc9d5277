// Compiled into each program of the browser build, not into the layer: whether its drawing
// operations may give way to the page (cmake/web.cmake sets GFX_DRAWING_MAY_YIELD from the
// program's loop kind). A pass draws its figure straight onto the visible page and the page shows
// it as it grows, so a circle or a line may yield; a frame loop draws on the hidden page and shows
// it when it flips, so its drawing never yields, and the build leaves the drawing operations out
// of ASYNCIFY's instrumentation, which made them a third slower.
#include "drawing_yield.hpp"

namespace gfx {

extern const bool kDrawingMayYield = GFX_DRAWING_MAY_YIELD != 0;

}  // namespace gfx
