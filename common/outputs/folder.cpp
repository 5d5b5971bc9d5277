#include "outputs/folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace gfx {

int folder_error(const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (access(dir.c_str(), W_OK | X_OK) != 0) return errno;
    return 0;
}

std::string file_name_problem(const std::string&) {
    return {};  // a device is a path of its own here (/dev/null), never a name in any folder
}

}  // namespace gfx
