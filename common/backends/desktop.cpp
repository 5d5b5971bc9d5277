// The desktop build's choice of backend.
#include <cstdlib>
#include <string_view>

#include "backends/backend.hpp"

namespace gfx {

std::unique_ptr<Backend> make_backend(Input& in) {
    const char* which = std::getenv("GFX_BACKEND");
    if (which != nullptr && std::string_view(which) == "headless") return make_headless_backend(in);
    return make_live_backend(in);
}

}  // namespace gfx
