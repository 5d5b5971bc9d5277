// The numbers beside the picture: a program publishes, by name, the values its lesson is about,
// as its model keeps them. They draw nothing; the browser's page shows them in a table beside
// the canvas, and GFX_VALUES=FILE writes every change to a file. Where nobody reads them, a call
// returns at once.
#pragma once

#include <string_view>

#include "gfx/types.hpp"

namespace gfx {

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

// Words a program hands to the page as a note or a text row: the page shows them in its language,
// from the catalog of po/, which xgettext fills from the calls of page_text and from the names of
// the calls above. It returns the words as they are: the values and their files stay English.
constexpr std::string_view page_text(std::string_view words) {
    return words;
}

// While read_key waits for a key, `f` gets the pointer each time the wait looks again (nullptr:
// no more), so that a program waiting for a key can publish values that follow the pointer. `f`
// may only publish values. It is called only where somebody reads them, and it takes no input of
// its own: the frames, the pictures and the trace stay those of a run without it.
void while_waiting_for_key(void (*f)(MouseState pointer));

}  // namespace gfx
