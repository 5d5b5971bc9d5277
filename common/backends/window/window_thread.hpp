// The window thread: it owns SDL and the X connection, the window and its events, and shows the
// frames it takes from the program thread through a presenter at the display's pace.
#pragma once

#include <string>

#include "backends/window/frame_exchange.hpp"
#include "input/input.hpp"

namespace gfx {

// Runs the window until the program asks it to end. Reports to `exchange` whether the window
// runs (after one line on stderr when it cannot); the events go into `in`.
void run_window(FrameExchange& exchange, Input& in, const std::string& caption);

}  // namespace gfx
