// A program for the Wine test kit: SDL2, FreeType and libpng linked statically into one .exe,
// shown working under Wine. It renders a text with FreeType, writes it as PNG with libpng,
// reads that file back and shows it, with blocks of known colours, in an 800 x 600 window;
// it prints what it reads from the window on standard output and ends on Esc with code 42.
//
//   wine_probe [--font FILE] [--glyph-png FILE] [--no-window]
//
//   --font FILE       the face (default: fonts/LiberationSans-Regular.ttf beside the program)
//   --glyph-png FILE  where the text's PNG goes (default: wine_probe_glyph.png, here)
//   --no-window       only write the PNG, then end with 0
//
// Output, one line each:
//   glyph W H N    the text's bitmap: its size and how many pixels are set
//   size W H       the window's client area as SDL reports it
//   ready          the picture is on screen
//   click X Y B    button B went down at (X, Y) of the client area
//   key NAME       a key went down (SDL's name of it)
// Errors go to standard error in one line; exit codes: 42 Esc, 0 the close box, 1 an error.
//
// The same source builds on Linux (pkg-config sdl2 freetype2 libpng), so the test can compare
// the PNG of both builds.
#include <SDL.h>
#include <ft2build.h>
#include <png.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kEscExitCode = 42;
constexpr const char* kCaption = "PROBA WINE";
constexpr const char* kText = "Ag";
constexpr unsigned kPixelHeight = 48;

// Where the text's picture goes in the window.
constexpr int kGlyphX = 400;
constexpr int kGlyphY = 300;

struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kLightRed{252, 84, 84};
constexpr Rgb kBlue{0, 0, 168};
constexpr Rgb kWhite{255, 255, 255};

// A grey picture, one byte a pixel: 0 or 255 (the text is rendered without anti-aliasing).
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

void fail(const std::string& what) {
    std::fprintf(stderr, "wine_probe: %s\n", what.c_str());
    std::exit(1);
}

// The text rendered with FreeType's monochrome rasteriser, on a common baseline.
Grey render_text(const std::string& font) {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0) fail("FreeType does not start");
    if (FT_New_Face(library, font.c_str(), 0, &face) != 0) fail("cannot open the face " + font);
    if (FT_Set_Pixel_Sizes(face, 0, kPixelHeight) != 0) fail("cannot size the face");
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    const int descent = static_cast<int>(-face->size->metrics.descender >> 6);
    Grey out;
    out.height = ascent + descent;
    int pen = 0;
    for (const char* c = kText; *c != '\0'; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            fail("cannot render a glyph");
        pen += static_cast<int>(face->glyph->advance.x >> 6);
    }
    out.width = pen;
    out.pixels.assign(static_cast<size_t>(out.width * out.height), 0);
    pen = 0;
    for (const char* c = kText; *c != '\0'; ++c) {
        FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                const std::uint8_t byte = bm.buffer[static_cast<int>(row) * bm.pitch + col / 8];
                if ((byte & (0x80 >> (col % 8))) == 0) continue;
                const int x = pen + g->bitmap_left + static_cast<int>(col);
                const int y = ascent - g->bitmap_top + static_cast<int>(row);
                if (x >= 0 && x < out.width && y >= 0 && y < out.height)
                    out.pixels[static_cast<size_t>(y * out.width + x)] = 255;
            }
        }
        pen += static_cast<int>(g->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

void write_png(const Grey& picture, const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) fail("cannot write " + file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) fail("libpng failed to write " + file);
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, &picture.pixels[static_cast<size_t>(y * picture.width)]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) fail("cannot write " + file);
}

Grey read_png(const std::string& file) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0)
        fail("libpng cannot read " + file + ": " + image.message);
    image.format = PNG_FORMAT_GRAY;
    Grey out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0)
        fail("libpng cannot read " + file + ": " + image.message);
    return out;
}

// The window's picture in 0x00RRGGBB.
using Frame = std::vector<std::uint32_t>;

void fill(Frame& frame, int x0, int y0, int x1, int y1, Rgb c) {
    const std::uint32_t v = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) frame[static_cast<size_t>(y * kWidth + x)] = v;
}

Frame draw(const Grey& text) {
    Frame frame(kWidth * kHeight);
    fill(frame, 0, 0, kWidth - 1, kHeight - 1, kBlack);
    fill(frame, 100, 100, 299, 199, kLightRed);
    fill(frame, 0, 0, 0, 0, kBlue);
    fill(frame, kWidth - 1, kHeight - 1, kWidth - 1, kHeight - 1, kBlue);
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x)
            if (text.pixels[static_cast<size_t>(y * text.width + x)] != 0)
                fill(frame, kGlyphX + x, kGlyphY + y, kGlyphX + x, kGlyphY + y, kWhite);
    return frame;
}

void show(SDL_Window* window, Frame& frame) {
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        frame.data(), kWidth, kHeight, 32, kWidth * 4, SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (source == nullptr || target == nullptr) fail(std::string("no surface: ") + SDL_GetError());
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window);
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string font, png_file;
    bool window = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--font" && i + 1 < argc) {
            font = argv[++i];
        } else if (arg == "--glyph-png" && i + 1 < argc) {
            png_file = argv[++i];
        } else if (arg == "--no-window") {
            window = false;
        } else {
            fail("unknown argument " + arg);
        }
    }
    if (font.empty()) {
        char* base = SDL_GetBasePath();  // UTF-8, with the separator at its end
        if (base == nullptr) fail(std::string("no base path: ") + SDL_GetError());
        font = std::string(base) + "fonts/LiberationSans-Regular.ttf";
        SDL_free(base);
    }

    const Grey rendered = render_text(font);
    int set = 0;
    for (std::uint8_t p : rendered.pixels) set += p != 0;
    say("glyph " + std::to_string(rendered.width) + " " + std::to_string(rendered.height) + " " +
        std::to_string(set));
    if (png_file.empty()) png_file = "wine_probe_glyph.png";
    write_png(rendered, png_file);
    if (!window) return 0;
    // What the window shows went through the file: libpng and zlib in both directions.
    const Grey text = read_png(png_file);

    if (SDL_Init(SDL_INIT_VIDEO) != 0) fail(std::string("SDL_Init: ") + SDL_GetError());
    SDL_Window* win = SDL_CreateWindow(kCaption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       kWidth, kHeight, 0);
    if (win == nullptr) fail(std::string("SDL_CreateWindow: ") + SDL_GetError());
    int w = 0, h = 0;
    SDL_GetWindowSize(win, &w, &h);
    say("size " + std::to_string(w) + " " + std::to_string(h));
    Frame frame = draw(text);
    show(win, frame);
    say("ready");

    int code = -1;
    while (code < 0) {
        SDL_Event e;
        if (SDL_WaitEvent(&e) == 0) fail(std::string("SDL_WaitEvent: ") + SDL_GetError());
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
                say("click " + std::to_string(e.button.x) + " " + std::to_string(e.button.y) +
                    " " + std::to_string(e.button.button));
                break;
            case SDL_KEYDOWN:
                say(std::string("key ") + SDL_GetKeyName(e.key.keysym.sym));
                if (e.key.keysym.sym == SDLK_ESCAPE) code = kEscExitCode;
                break;
            case SDL_QUIT:
                code = 0;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) show(win, frame);
                break;
            default:
                break;
        }
    }
    SDL_DestroyWindow(win);
    SDL_Quit();
    return code;
}
