// The desktop build's choice of backend.
#include "backends/backend.hpp"
#include "run/run_settings.hpp"

namespace gfx {

std::unique_ptr<Backend> make_backend(Input& in) {
    if (desktop_backend_from_env() == DesktopBackend::kHeadless) return make_headless_backend(in);
    return make_live_backend(in);
}

}  // namespace gfx
