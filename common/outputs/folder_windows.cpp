// Windows: a folder's attributes through its wide name. Whether it takes files is known only by
// making one (its access rights are not a permission mask, and its read-only attribute means
// nothing to Explorer), so that is left to the first output, which names the cause itself.
#include <windows.h>

#include <cerrno>

#include "outputs/folder.hpp"
#include "run/windows_text.hpp"

namespace gfx {

int folder_error(const std::string& dir) {
    const DWORD attributes = GetFileAttributesW(wide_text(dir).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

}  // namespace gfx
