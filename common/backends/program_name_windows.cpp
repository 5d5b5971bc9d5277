// Windows: the program's path from the loader (there is no /proc), in UTF-8 whatever the folder
// is called; its file name without ".exe", so that a recording names the program as on Linux.
#include <windows.h>

#include <string>

#include "backends/program_name.hpp"
#include "run/windows_text.hpp"

namespace gfx {

std::string program_name() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return "<program>";
        if (n < path.size()) {
            path.resize(n);
            return utf8_text(path);
        }
        path.resize(path.size() * 2);  // cut short: a long path (\\?\ names reach 32767)
    }
}

std::string program_file_name() {
    std::string name = program_name();
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (name.size() > 4) {
        std::string ext = name.substr(name.size() - 4);
        for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext == ".exe") name.resize(name.size() - 4);
    }
    return name;
}

}  // namespace gfx
