// The page's "Save picture": what the canvas shows, as the very PNG file the desktop writes for
// the same page (GFX_PNG_DIR), through the same writer (outputs/png.cpp) over Debian's libpng and
// zlib. A small module of its own (picture.js, picture.wasm), loaded when the picture is asked
// for: it outlives the program, whose runtime ends with the program, so a picture can be saved
// after the end too, and the programs do not carry libpng.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "outputs/png.hpp"
#include "raster/page.hpp"
#include "raster/palette.hpp"

// `rgba` holds the canvas's 800 x 600 pixels as R, G, B, A bytes. Each is a colour of the palette
// (the canvas shows nothing else), so it names an entry, and the entry's colour is what the PNG
// holds. Writes the PNG to `path` in the module's file system; "" when written, else why not.
extern "C" EMSCRIPTEN_KEEPALIVE const char* gfx_picture_png(const std::uint8_t* rgba,
                                                            const char* path) {
    static std::string problem;
    const gfx::Palette& palette = gfx::default_palette();
    std::unordered_map<std::uint32_t, std::uint8_t> entry;
    // The lowest entry of a colour that several entries share: any gives the same bytes.
    for (int i = 255; i >= 0; --i) {
        const gfx::Colour c = palette[static_cast<std::size_t>(i)];
        entry[static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b] =
            static_cast<std::uint8_t>(i);
    }
    const auto page = std::make_unique<gfx::Page>();
    for (std::size_t p = 0; p < page->size(); ++p) {
        const std::uint8_t* px = rgba + p * 4;
        const auto found = entry.find(static_cast<std::uint32_t>(px[0]) << 16 |
                                      static_cast<std::uint32_t>(px[1]) << 8 | px[2]);
        if (found == entry.end() || px[3] != 255) {
            problem = "the pixel at (" + std::to_string(p % gfx::kPageWidth) + ", " +
                      std::to_string(p / gfx::kPageWidth) + ") is no colour of the palette";
            return problem.c_str();
        }
        (*page)[p] = found->second;
    }
    problem = gfx::write_png(path, *page, palette);
    return problem.c_str();
}
