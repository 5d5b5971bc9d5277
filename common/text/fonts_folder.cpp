// Windows: no fontconfig. The Liberation files of Debian's fonts-liberation ship in a folder
// named fonts beside the programs, and each face is found there by its file name, so the glyphs
// come from the very files the Linux build renders.
#include <windows.h>

#include <cstdio>
#include <string>

#include "backends/program_name.hpp"
#include "run/open_file.hpp"
#include "run/windows_text.hpp"
#include "text/fonts.hpp"

namespace gfx {
namespace {

struct FaceFile {
    std::string_view family;
    std::string_view file;
};

constexpr FaceFile kFaceFiles[] = {
    {"Liberation Mono", "LiberationMono-Regular.ttf"},
    {"Liberation Sans", "LiberationSans-Regular.ttf"},
    {"Liberation Serif", "LiberationSerif-Regular.ttf"},
};

constexpr bool has_every_face() {
    for (const std::string_view family : kFaceFamilies) {
        bool named = false;
        for (const FaceFile& f : kFaceFiles) named = named || f.family == family;
        if (!named) return false;
    }
    return true;
}
static_assert(has_every_face(), "a face the text asks for has no file in the fonts folder");

// The folder beside the program, as a UTF-8 path (the programs' code page is UTF-8, so FreeType
// and fopen open it by this name whatever the user's folders are called).
std::string fonts_folder() {
    const std::string program = program_name();
    const std::size_t slash = program.find_last_of("\\/");
    return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "\\fonts";
}

// FreeType opens a face by its narrow name, which Windows takes only up to 260 characters (the
// manifest's longPathAware reaches the wide calls alone). A longer one is handed over in its short
// (8.3) form where the volume keeps such names; where it keeps none, the face is reported as
// unreadable, with its file named.
std::string name_freetype_opens(const std::string& path) {
    std::wstring wide = wide_text(path);
    if (wide.size() < MAX_PATH) return path;
    constexpr std::wstring_view kLongForm = L"\\\\?\\";
    if (!wide.starts_with(kLongForm)) wide.insert(0, kLongForm);
    const DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (n == 0) return path;
    std::wstring short_name(n, L'\0');
    const DWORD written = GetShortPathNameW(wide.c_str(), short_name.data(), n);
    if (written == 0 || written >= n) return path;
    short_name.resize(written);
    if (short_name.starts_with(kLongForm)) short_name.erase(0, kLongForm.size());
    return short_name.size() < MAX_PATH ? utf8_text(short_name) : path;
}

}  // namespace

FontLookup find_font(std::string_view family) {
    FontLookup found;
    for (const FaceFile& f : kFaceFiles) {
        if (f.family != family) continue;
        const std::string path = fonts_folder() + "\\" + std::string(f.file);
        if (std::FILE* file = open_file(path, "rb")) {
            std::fclose(file);
            found.path = name_freetype_opens(path);
        }
    }
    return found;
}

std::string missing_fonts_fix(bool several) {
    return std::string("put ") + (several ? "them" : "it") + " back into " + fonts_folder() +
           " (the fonts folder of the package)";
}

}  // namespace gfx
