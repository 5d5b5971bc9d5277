/*
 * Passes the program's published values to the page's panel by calling Module.gfx.values with
 * their text, built afresh each time.
 */
#include "backends/web/values_page.hpp"

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "outputs/values.hpp"

// clang-format off
EM_JS(void, js_values, (const char* text), { Module.gfx.values(UTF8ToString(text)); });
// clang-format on

namespace gfx {

void offer_values_to_page() {
    static std::uint64_t offered = 0;
    // The static counter skips building any text while the values are unchanged.
    if (values_version() == offered) return;
    offered = values_version();
    const std::string text = values_page_text();
    js_values(text.c_str());
}

}  // namespace gfx
