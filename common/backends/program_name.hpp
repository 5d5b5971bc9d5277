// The program's own path as it was started, for messages that tell the user how to start it
// again (the kernel's short name stops at 15 characters).
#pragma once

#include <string>

namespace gfx {

std::string program_name();
// Its file name alone ("cubic_bezier").
std::string program_file_name();

}  // namespace gfx
