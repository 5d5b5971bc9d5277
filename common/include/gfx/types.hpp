// Types shared by the graphics layer and the ten programs.
#pragma once

#include <cstdint>

namespace gfx {

// A position in window pixels: origin top-left of the client area, y downwards.
struct Point {
    double x = 0.0;
    double y = 0.0;
};

// What a drawing operation really receives: a signed 16-bit pixel coordinate.
using ScreenCoord = std::int16_t;

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend constexpr bool operator==(Colour, Colour) = default;
};

// One byte of the window's key queue; a special key arrives as 0 and then its scan code.
using Key = std::uint8_t;

// The latest pointer position and button mask, each a 16-bit value.
struct MouseState {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t mask = 0;
};

// Bits of the button mask.
constexpr std::uint16_t kLeftButton = 1;
constexpr std::uint16_t kRightButton = 2;
constexpr std::uint16_t kMiddleButton = 4;
constexpr std::uint16_t kShift = 8;
constexpr std::uint16_t kCtrl = 16;

// Key bytes.
constexpr Key kEnter = 13;
constexpr Key kEsc = 27;
constexpr Key kSpace = 32;
constexpr Key kBackspace = 8;
constexpr Key kTab = 9;
constexpr Key kCloseCode = 107;  // after a 0: the close box or Alt+F4

// open_window's driver and mode: the only pair there is, 256 colours from a palette at 800 x 600.
enum class Driver { kPalette256 = 3 };
enum class Mode { k800x600 = 6 };

// set_text_style's fonts, each drawn with a Liberation face of its metrics, and its direction in
// degrees (every direction is drawn left to right).
enum class Font { kCourierNew = 0, kMsSansSerif = 1, kTimesNewRoman = 2, kArial = 3 };
constexpr int kLeftToRight = 0;

// set_text_justify: where on the text lies the point that write_text is given. The baseline is
// where a letter without a descender stands.
enum class Horizontal { kLeft = 0, kCentre = 1, kRight = 2 };
enum class Vertical { kTop = 0, kBottom = 1, kBaseline = 2 };

// The colours the programs name. Each must show as an entry of its own hue, distinct from
// the others: a new one goes into the table of tests/common/palette_test.cpp too.
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kRed{255, 0, 0};
constexpr Colour kYellow{255, 255, 0};
constexpr Colour kLightRed{255, 128, 128};
constexpr Colour kLightGreen{144, 238, 144};
constexpr Colour kLightBlue{173, 216, 230};
constexpr Colour kLightCyan{224, 255, 255};
constexpr Colour kPink{255, 128, 255};
constexpr Colour kGrey{168, 168, 168};

}  // namespace gfx
