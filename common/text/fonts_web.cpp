// The browser build's faces: the site packs the Liberation files of the Debian package at the
// paths they have there, so the glyphs come from the very same files as on the desktop.
#include <array>
#include <cstdio>
#include <utility>

#include "text/fonts.hpp"

namespace gfx {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kPackedFaces{{
    {"Liberation Mono", "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf"},
    {"Liberation Sans", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"},
    {"Liberation Serif", "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"},
}};

}  // namespace

FontLookup find_font(std::string_view family) {
    FontLookup found;
    for (const auto& [name, path] : kPackedFaces) {
        if (name != family) continue;
        if (std::FILE* f = std::fopen(std::string(path).c_str(), "rb")) {
            std::fclose(f);
            found.path = path;
        }
    }
    return found;
}

}  // namespace gfx
