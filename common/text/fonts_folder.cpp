// Windows: no fontconfig. The Liberation files of Debian's fonts-liberation ship in a folder
// named fonts beside the programs, and each face is found there by its file name, so the glyphs
// come from the very files the Linux build renders.
#include <cstdio>
#include <string>

#include "backends/program_name.hpp"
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

}  // namespace

FontLookup find_font(std::string_view family) {
    FontLookup found;
    for (const FaceFile& f : kFaceFiles) {
        if (f.family != family) continue;
        const std::string path = fonts_folder() + "\\" + std::string(f.file);
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            std::fclose(file);
            found.path = path;
        }
    }
    return found;
}

std::string missing_fonts_fix(bool several) {
    return std::string("put ") + (several ? "them" : "it") + " back into " + fonts_folder() +
           " (the fonts folder of the package)";
}

}  // namespace gfx
