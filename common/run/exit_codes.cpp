#include "run/exit_codes.hpp"

#include <string>

#include "outputs/outputs.hpp"
#include "run/report.hpp"

namespace gfx {

void refuse_setting(std::string_view what) {
    report_line("gfx: " + std::string(what));
    end_run(kBadSetting);
}

}  // namespace gfx
