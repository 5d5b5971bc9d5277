#include "backends/program_name.hpp"

#include <fstream>

namespace gfx {

std::string program_name() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string name;
    if (cmdline && std::getline(cmdline, name, '\0') && !name.empty()) return name;
    return "<program>";
}

std::string program_file_name() {
    const std::string path = program_name();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace gfx
