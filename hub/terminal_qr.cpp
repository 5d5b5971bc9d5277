#include "terminal_qr.hpp"

#include <qrencode.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <langinfo.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "utf8.hpp"

namespace hub {
namespace {

struct QrcodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
using QrcodePtr = std::unique_ptr<QRcode, QrcodeFree>;

// The largest 8-bit payload at level M (version 40); said in the refusal so that the caller
// knows by how much the text is over.
constexpr std::size_t max_bytes_level_m = 2331;

// The module at (x, y) of the code with its quiet zone around it.
bool dark_with_quiet(const QrMatrix& m, int x, int y) {
    x -= qr_quiet_zone;
    y -= qr_quiet_zone;
    return x >= 0 && y >= 0 && x < m.size && y < m.size && m.dark(x, y);
}

// Appends the code point, or U+FFFD for what XML 1.0 cannot hold even escaped.
void append_xml_char(std::string& out, std::uint32_t cp) {
    bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                   (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!allowed) cp = 0xFFFD;
    switch (cp) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        case '"': out += "&quot;"; return;
        case '\'': out += "&apos;"; return;
        default: break;
    }
    append_utf8(out, cp);
}

// The text as XML character data: well-formed UTF-8 escaped, each ill-formed byte as U+FFFD.
std::string xml_text(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms and surrogates are not UTF-8.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            ok = false;
        if (!ok) {
            append_xml_char(out, 0xFFFD);
            ++i;
            continue;
        }
        append_xml_char(out, cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

}  // namespace

std::variant<QrMatrix, QrError> qr_matrix(std::string_view text) {
    if (text.empty()) return QrError{"a QR code needs a text; this one is empty"};
    if (text.size() > max_bytes_level_m)
        return QrError{"the text is " + std::to_string(text.size()) + " bytes; a QR code holds at most " +
                       std::to_string(max_bytes_level_m) + " at error correction level M"};
    // encodeData takes a length: a text with a zero byte in it is encoded whole.
    errno = 0;
    QrcodePtr code(QRcode_encodeData(static_cast<int>(text.size()),
                                     reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
    if (!code) {
        int err = errno;
        if (err == ERANGE)
            return QrError{"the text is " + std::to_string(text.size()) + " bytes, more than a QR code holds"};
        if (err == ENOMEM) return QrError{"out of memory while making the QR code"};
        return QrError{std::string("the QR code could not be made: ") + (err ? std::strerror(err) : "unknown error")};
    }
    if (code->width <= 0 || !code->data) return QrError{"the QR code could not be made: an empty result"};
    QrMatrix m;
    m.size = code->width;
    auto n = static_cast<std::size_t>(m.size) * static_cast<std::size_t>(m.size);
    m.modules.resize(n);
    // Bit 0 of each byte is the module's colour; the other bits say what the module is part of.
    for (std::size_t i = 0; i < n; ++i) m.modules[i] = code->data[i] & 1;
    return m;
}

QrTerminalStyle qr_terminal_style(const char* codeset, const char* term, const char* no_color, bool is_terminal) {
    QrTerminalStyle style;
    auto upper = [](std::string_view s) {
        std::string u;
        for (char c : s)
            if (c != '-' && c != '_') u += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        return u;
    };
    style.charset = codeset && upper(codeset) == "UTF8" ? QrCharset::unicode : QrCharset::ascii;
    bool colours = is_terminal && !(term && std::string_view(term) == "dumb") && !(no_color && *no_color);
    style.colours = colours ? QrColours::ansi : QrColours::light_on_dark;
    return style;
}

QrTerminalStyle qr_stdout_style() {
#ifdef _WIN32
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    bool escapes = false;
    if (out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode)) {
        SetConsoleOutputCP(CP_UTF8);
        escapes = SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
    return qr_terminal_style("UTF-8", std::getenv("TERM"), std::getenv("NO_COLOR"), escapes);
#else
    return qr_terminal_style(nl_langinfo(CODESET), std::getenv("TERM"), std::getenv("NO_COLOR"),
                             isatty(STDOUT_FILENO) != 0);
#endif
}

std::string qr_terminal(const QrMatrix& matrix, QrTerminalStyle style) {
    const int full = matrix.size + 2 * qr_quiet_zone;
    // A glyph is drawn in the text colour: it stands for the light modules where the text is light.
    const bool glyph_is_dark = style.colours != QrColours::light_on_dark;
    auto on = [&](int x, int y) { return y < full && dark_with_quiet(matrix, x, y) == glyph_is_dark; };
    const char* begin_row = style.colours == QrColours::ansi ? "\x1b[30;47m" : "";
    const char* end_row = style.colours == QrColours::ansi ? "\x1b[0m\n" : "\n";
    std::string out;
    if (style.charset == QrCharset::ascii) {
        for (int y = 0; y < full; ++y) {
            out += begin_row;
            for (int x = 0; x < full; ++x) out += on(x, y) ? "##" : "  ";
            out += end_row;
        }
        return out;
    }
    // Two module rows a text row; below an odd last row nothing is drawn (the ground shows).
    for (int y = 0; y < full; y += 2) {
        out += begin_row;
        for (int x = 0; x < full; ++x) {
            bool top = on(x, y), bottom = on(x, y + 1);
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += end_row;
    }
    return out;
}

std::variant<std::string, QrError> qr_terminal(std::string_view text, QrTerminalStyle style) {
    auto m = qr_matrix(text);
    if (auto* e = std::get_if<QrError>(&m)) return *e;
    return qr_terminal(std::get<QrMatrix>(m), style);
}

std::variant<std::string, QrError> qr_svg(std::string_view text, int module_px) {
    if (module_px < 1 || module_px > qr_svg_max_module_px)
        return QrError{"the module size is " + std::to_string(module_px) + " pixels; it must be 1 to " +
                       std::to_string(qr_svg_max_module_px)};
    auto made = qr_matrix(text);
    if (auto* e = std::get_if<QrError>(&made)) return *e;
    const QrMatrix& m = std::get<QrMatrix>(made);
    const int full = m.size + 2 * qr_quiet_zone;
    const std::string side = std::to_string(full * module_px), units = std::to_string(full);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side +
                      "\" viewBox=\"0 0 " + units + " " + units + "\" shape-rendering=\"crispEdges\">\n";
    svg += "<title>" + xml_text(text) + "</title>\n";
    svg += "<rect width=\"" + units + "\" height=\"" + units + "\" fill=\"#fff\"/>\n<path fill=\"#000\" d=\"";
    // One rectangle per run of dark modules in a row, in module units.
    for (int y = 0; y < m.size; ++y) {
        for (int x = 0; x < m.size;) {
            if (!m.dark(x, y)) {
                ++x;
                continue;
            }
            int run = 1;
            while (x + run < m.size && m.dark(x + run, y)) ++run;
            // Appended piece by piece: GCC 12 at -O3 rejects the concatenation with a false
            // -Wrestrict warning (as values.cpp found).
            svg += 'M';
            svg += std::to_string(x + qr_quiet_zone);
            svg += ' ';
            svg += std::to_string(y + qr_quiet_zone);
            svg += 'h';
            svg += std::to_string(run);
            svg += "v1h-";
            svg += std::to_string(run);
            svg += 'z';
            x += run;
        }
    }
    svg += "\"/>\n</svg>\n";
    return svg;
}

}  // namespace hub
