// Windows: a file by its wide name, so that a path longer than 260 characters opens where
// Windows allows it (the narrow calls convert the name in a buffer of 260 characters first).
#include <cstdio>

#include "run/open_file.hpp"
#include "run/windows_text.hpp"

namespace gfx {

std::FILE* open_file(const std::string& path, const char* mode) {
    return _wfopen(wide_text(path).c_str(), wide_text(mode).c_str());
}

}  // namespace gfx
