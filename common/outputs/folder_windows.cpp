// Windows: a folder's attributes through its wide name. Whether it takes files is known only by
// making one (its access rights are not a permission mask, and its read-only attribute means
// nothing to Explorer), so that is left to the first output, which names the cause itself. A file
// named as a device (nul.txt, COM1) would be that device, so it is refused by its name.
#include <windows.h>

#include <cerrno>

#include "outputs/device_names.hpp"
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

std::string file_name_problem(const std::string& path) {
    const std::string device = windows_device_name(path);
    if (device.empty()) return {};
    return device + " names a device on Windows, not a file";
}

}  // namespace gfx
