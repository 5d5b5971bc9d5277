#include "run/report.hpp"

#include <cstdio>

namespace gfx {

void report_line(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

}  // namespace gfx
