// Where the layer's one-line reports go (a refused setting, an output that cannot be written, no
// window, missing fonts): standard error, where the user who started the program sees it. A
// Windows program started from Explorer has no standard error, so there the line is shown in a
// message box instead (run/report_windows.cpp).
#pragma once

#include <string_view>

namespace gfx {

// Shows one line (without its end) to the user, and returns once it is out.
void report_line(std::string_view line);

}  // namespace gfx
