#include "outputs/png.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "run/open_file.hpp"

namespace gfx {
namespace {

// What a failed write left: the errno of the file, or libpng's own message.
struct Sink {
    std::FILE* file = nullptr;
    int error = 0;
    std::string message;
};

Sink& sink_of(png_structp png) {
    return *static_cast<Sink*>(png_get_io_ptr(png));
}

void write_data(png_structp png, png_bytep data, png_size_t size) {
    Sink& s = sink_of(png);
    errno = 0;
    if (std::fwrite(data, 1, size, s.file) != size || std::ferror(s.file) != 0) {
        s.error = errno != 0 ? errno : EIO;
        png_error(png, "write error");
    }
}

void flush_data(png_structp png) {
    Sink& s = sink_of(png);
    errno = 0;
    if (std::fflush(s.file) != 0) {
        s.error = errno != 0 ? errno : EIO;
        png_error(png, "write error");
    }
}

// libpng would print its messages; the caller reports the failure in one line instead.
void on_error(png_structp png, png_const_charp message) {
    Sink* s = static_cast<Sink*>(png_get_error_ptr(png));
    if (s->message.empty()) s->message = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Writes the rows; false when libpng gave up (the cause is in `sink`).
bool encode(png_structp png, png_infop info, const Page& page, const Palette& palette,
            std::vector<png_byte>& row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, kPageWidth, kPageHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kPageHeight; ++y) {
        for (int x = 0; x < kPageWidth; ++x) {
            const Colour c = palette[page[static_cast<std::size_t>(y) * kPageWidth +
                                          static_cast<std::size_t>(x)]];
            row[static_cast<std::size_t>(x) * 3] = c.r;
            row[static_cast<std::size_t>(x) * 3 + 1] = c.g;
            row[static_cast<std::size_t>(x) * 3 + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string write_png(const std::string& path, const Page& page, const Palette& palette) {
    Sink sink;
    sink.file = open_file(path, "wb");
    if (sink.file == nullptr) return std::strerror(errno);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, &on_error, &on_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = png != nullptr && info != nullptr;
    if (ok) {
        std::vector<png_byte> row(static_cast<std::size_t>(kPageWidth) * 3);
        png_set_write_fn(png, &sink, &write_data, &flush_data);
        ok = encode(png, info, page, palette, row);
    }
    png_destroy_write_struct(&png, &info);
    if (ok) {
        errno = 0;
        ok = std::fflush(sink.file) == 0;
        if (!ok) sink.error = errno != 0 ? errno : EIO;
    }
    errno = 0;
    if (std::fclose(sink.file) != 0 && ok) {
        ok = false;
        sink.error = errno != 0 ? errno : EIO;
    }
    if (ok) return "";
    if (sink.error != 0) return std::strerror(sink.error);
    return sink.message.empty() ? "libpng could not make the picture" : "libpng: " + sink.message;
}

}  // namespace gfx
