// The values a program publishes, handed to the page's panel (web/values.js).
#pragma once

namespace gfx {

// Called where the program gives way to the page (a flip, a wait for input): the rows go to the
// page when they changed since the last call, and nothing is done when they did not. The page
// shows them at its next paint.
void offer_values_to_page();

}  // namespace gfx
