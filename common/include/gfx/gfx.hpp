// The graphics layer every program draws through: one window of 800 x 600 pixels in a
// 256-colour palette mode, four pages, lines, circles, pixels, text, a key queue and the mouse.
//
// Coordinates are doubles; each operation turns them into Screen coordinates (round half to
// even, low 16 bits kept). An operation given a NaN or infinite coordinate draws nothing.
// The numbers a program publishes beside its picture are in values.hpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "gfx/types.hpp"

namespace gfx {

// Opens the 800 x 600 page with a 256-colour palette (the driver and mode of types.hpp). Returns 0
// once the window (or the headless page, or the browser's canvas) is ready. A window that cannot be
// opened ends the run with exit code 1 and one line naming the cause: nobody could see or end
// the program without it.
int open_window(Driver driver, Mode mode, std::string_view caption);
// Closes the window once it shows the last drawing (a window on a thread of its own is waited
// for).
void close_window();

int max_x();  // 799
int max_y();  // 599

void set_active_page(int page);  // 0 ... 3; drawing goes here
void set_visual_page(int page);  // 0 ... 3; the window shows this page

// Fills the active page with the background colour (black); the current position becomes (0, 0).
void clear_page();

// The drawing colour: shown as the nearest entry of the default palette.
void set_colour(Colour c);

void circle(double x, double y, double radius);  // outline; radius 0 is one pixel
void line(double x1, double y1, double x2, double y2);
void move_to(double x, double y);
void line_to(double x, double y);  // from the current position, which moves to (x, y)
void put_pixel(double x, double y, Colour c);

// Direction in degrees (kLeftToRight); a size below 6 means size x 8 pixels high, otherwise the
// height in pixels.
void set_text_style(Font font, int direction, int size);
void set_text_justify(Horizontal horizontal, Vertical vertical);
void write_text(double x, double y, std::string_view text);

bool key_pressed();  // a byte is waiting in the key queue
Key read_key();      // waits for the next byte

// The mouse state of a frame; each read is a 16-bit value. Reading the x begins the frame and
// takes its state: the latest, or the oldest change of the button mask that no frame has seen
// yet, so a click never falls between two frames. The y and the mask are that frame's.
std::uint16_t mouse_x();
std::uint16_t mouse_y();
std::uint16_t button_mask();

// The programs' own texts (captions, messages drawn on the page, the console's dialogue) are
// Romanian, and a run shows them in its language: Romanian, or a language of the build's catalogs
// with GFX_LANG=LL (en: English) or in the replay of a recording made in it. open_window and
// write_text take the Romanian text and show it so; a text that is not written as their argument
// is marked romanian("..."), which changes nothing, so that the build's catalogs (po/programs)
// find it.
constexpr std::string_view romanian(std::string_view text) {
    return text;
}
// A program's Romanian text in the run's language, for what the layer does not show itself (the
// console); any other text as it is.
std::string_view in_run_language(std::string_view text);

// Seeds the generator from the millisecond clock; random_int(k) is uniform in [0, k)
// (0 when k <= 0).
void seed_random();
std::int32_t random_int(std::int32_t k);

}  // namespace gfx
