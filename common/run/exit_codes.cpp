#include "run/exit_codes.hpp"

#include <cstdio>

#include "outputs/outputs.hpp"

namespace gfx {

void refuse_setting(std::string_view what) {
    std::fprintf(stderr, "gfx: %.*s\n", static_cast<int>(what.size()), what.data());
    end_run(kBadSetting);
}

}  // namespace gfx
