// The class's join link as a QR code: a module matrix (libqrencode), drawn for a terminal and as
// an SVG for the teacher's page. No I/O: the caller prints or serves the text.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hub {

// The quiet zone every rendering draws around the code, in modules (the standard's minimum).
inline constexpr int qr_quiet_zone = 4;

// A square QR code without its quiet zone: dark(x, y) for x, y in [0, size).
struct QrMatrix {
    int size = 0;
    std::vector<unsigned char> modules;  // row by row, 1 = dark
    bool dark(int x, int y) const { return modules[static_cast<std::size_t>(y) * size + x] != 0; }
    bool operator==(const QrMatrix&) const = default;
};

struct QrError {
    std::string message;  // one line
    bool operator==(const QrError&) const = default;
};

// The text as bytes (8-bit mode), error correction level M, the smallest version that holds it.
// Refused: an empty text, a text longer than a QR code holds (2,331 bytes at level M), and a
// failed allocation.
std::variant<QrMatrix, QrError> qr_matrix(std::string_view text);

enum class QrCharset {
    unicode,  // half blocks: two module rows per text row
    ascii,    // "##" or two spaces per module, one module row per text row
};

// A terminal draws a glyph in its text colour over its background, and which of the two is dark
// is the terminal's choice. A scanner wants dark modules on a light ground.
enum class QrColours {
    ansi,           // every row set to black text on a white ground, reset at its end: the code
                    // reads the same on any terminal that takes colour escapes (nearly all)
    light_on_dark,  // no escapes; glyphs are the light modules (the usual terminal)
    dark_on_light,  // no escapes; glyphs are the dark modules
};

struct QrTerminalStyle {
    QrCharset charset = QrCharset::unicode;
    QrColours colours = QrColours::ansi;
};

// The style for a terminal: the half blocks only where the locale's codeset is UTF-8 (the caller
// passes nl_langinfo(CODESET) after setlocale(LC_CTYPE, "")), the colour escapes only for a
// terminal (not a pipe or a file), not TERM=dumb, and not when NO_COLOR is set (no-color.org).
// Without escapes: light text on dark, the usual terminal. Null pointers read as unset.
QrTerminalStyle qr_terminal_style(const char* codeset, const char* term, const char* no_color,
                                  bool is_terminal);

// The style for this process's standard output, by the rule above: on Linux from the locale's
// codeset (call it after setlocale(LC_CTYPE, "")), TERM, NO_COLOR and isatty. On Windows a
// console is switched to UTF-8 output and to escape sequences (Windows 10 and later); a console
// that refuses the escapes gets none, and a pipe or a file gets UTF-8 without escapes.
QrTerminalStyle qr_stdout_style();

// The code with its quiet zone, each text row ended by '\n'.
std::string qr_terminal(const QrMatrix& matrix, QrTerminalStyle style = {});
std::variant<std::string, QrError> qr_terminal(std::string_view text, QrTerminalStyle style = {});

// A standalone SVG of the text's code: a white ground, the dark modules as one path, crisp edges,
// the quiet zone, module_px pixels per module (1 to 64), and a title holding the text (escaped;
// what XML cannot hold, as U+FFFD). No script and no reference to anything outside it.
inline constexpr int qr_svg_max_module_px = 64;
std::variant<std::string, QrError> qr_svg(std::string_view text, int module_px);

}  // namespace hub
