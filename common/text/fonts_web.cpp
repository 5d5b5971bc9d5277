// The browser build's faces: the site packs the Liberation files of the Debian package at the
// paths they have there, so the glyphs come from the very same files as on the desktop. The
// build's list of them (cmake/web.cmake) is the one the packer uses.
#include <cstdio>
#include <string>

#include "text/fonts.hpp"
#include "text/packed_faces.hpp"

namespace gfx {
namespace {

constexpr bool packs_every_face() {
    for (const std::string_view family : kFaceFamilies) {
        bool packed = false;
        for (const auto& [name, path] : kPackedFaces) packed = packed || name == family;
        if (!packed) return false;
    }
    return true;
}
static_assert(packs_every_face(), "the site packs no file for a face the text asks for");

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

std::string missing_fonts_fix(bool several) {
    return std::string("install ") + (several ? "them" : "it") +
           " with `apt-get install fonts-liberation`";
}

}  // namespace gfx
