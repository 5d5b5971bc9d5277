#include "backends/program_name.hpp"

#include <fstream>

namespace gfx {

std::string program_name() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string name;
    if (cmdline && std::getline(cmdline, name, '\0') && !name.empty()) return name;
    return "<program>";
}

}  // namespace gfx
