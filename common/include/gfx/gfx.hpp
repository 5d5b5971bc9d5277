// The graphics layer every program draws through: one window of 800 x 600 pixels in a
// 256-colour palette mode, four pages, lines, circles, pixels, text, a key queue and the mouse.
//
// Coordinates are doubles; each operation turns them into Screen coordinates (round half to
// even, low 16 bits kept). An operation given a NaN or infinite coordinate draws nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "gfx/types.hpp"

namespace gfx {

// Driver 3 is the 256-colour palette mode, mode 6 the 800 x 600 client area. Returns 0 once the
// window (or the headless page, or the browser's canvas) is ready. A window that cannot be
// opened ends the run with exit code 1 and one line naming the cause: nobody could see or end
// the program without it.
int open_window(int driver, int mode, std::string_view caption);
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

// Font 0 Courier New, 1 MS Sans Serif, 2 Times New Roman, 3 Arial; direction in degrees;
// a size below 6 means size x 8 pixels high, otherwise the height in pixels.
void set_text_style(int font, int direction, int size);
// Horizontal 0 left, 1 centre, 2 right; vertical 0 top, 1 bottom, 2 baseline.
void set_text_justify(int horizontal, int vertical);
void write_text(double x, double y, std::string_view text);

bool key_pressed();  // a byte is waiting in the key queue
Key read_key();      // waits for the next byte

// The latest mouse state; each read is a 16-bit value.
std::uint16_t mouse_x();
std::uint16_t mouse_y();
std::uint16_t button_mask();

// Seeds the generator from the millisecond clock; random_int(k) is uniform in [0, k)
// (0 when k <= 0).
void seed_random();
std::int32_t random_int(std::int32_t k);

// The numbers beside the picture: a program publishes, by name, the values its lesson is about,
// as its model keeps them. They draw nothing; the browser's page shows them in a table beside
// the canvas, and GFX_VALUES=FILE writes every change to a file. Where nobody reads them, a call
// returns at once.

// How a number is shown: so many digits after the point, or so many significant digits.
struct Digits {
    int count = 0;
    bool significant = false;
};
constexpr Digits decimals(int count) {
    return {count, false};
}
constexpr Digits significant(int count) {
    return {count, true};
}

// Row NAME holds one number, a point or a text; it keeps the place where it was first published.
// A note marks the row ("dragged").
void show_value(std::string_view name, double value, Digits digits, std::string_view note = {});
void show_point(std::string_view name, Point p, Digits digits, std::string_view note = {});
// Row NAME followed by NUMBER ("P" and 3: row "P3"), for a table of points.
void show_point(std::string_view name, int number, Point p, Digits digits,
                std::string_view note = {});
void show_text(std::string_view name, std::string_view text);
// Row NAME is taken away until it is published again, in its old place.
void hide_value(std::string_view name);

// While read_key waits for a key, `f` gets the pointer each time the wait looks again (nullptr:
// no more), so that a program waiting for a key can publish values that follow the pointer. `f`
// may only publish values. It is called only where somebody reads them, and it takes no input of
// its own: the frames, the pictures and the trace stay those of a run without it.
void while_waiting_for_key(void (*f)(MouseState pointer));

}  // namespace gfx
