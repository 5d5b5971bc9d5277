// The values a program publishes beside its picture (gfx::show_value and its kin): kept as rows
// in the order they were first published, written to GFX_VALUES one line per change, and handed
// to the browser's panel. Nothing here draws, and nothing here takes input.
//
// The file is written as the trace is: a line per change, numbers in their shortest exact form,
// texts quoted, and "frame N" before the first change of frame N (frames counted by the rule
// the headless backend and a recording count them by, so the lines of a window session match
// its recording's frames):
//
//   value "points" 7
//   value "P3" 412 230 "dragged"
//   value "model" "y=b0+b1*x"
//   hide "radius"
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/values.hpp"
#include "input/input.hpp"

namespace gfx {

// One row as it stands.
struct ValueRow {
    std::string name;
    std::array<double, 2> numbers{};
    int count = 0;  // numbers in use: 0 for a text, 1 for a value, 2 for a point
    Digits digits;
    std::string text;  // a text row's text; a number row's note
    bool shown = true;
};

// Opens GFX_VALUES (once; later calls do nothing). A file that cannot be opened ends the run
// with kOutputFailed. In the browser the page's panel always reads the values.
void values_open_from_env();
// Puts every line written so far on disk; closes the file (at the end of the run).
void values_flush();
void values_close();

// Where the program takes its input (after the backend has taken it): frames begin here.
void values_on_mouse_read();
void values_on_key_queue_empty(bool blocking);
// read_key found no key and waited: the program's callback gets the pointer.
void values_while_waiting(const Input& in);

// The rows, shown and hidden, and a number that changes whenever one of them does.
const std::vector<ValueRow>& value_rows();
std::uint64_t values_version();

// A number as a reader sees it: "412", "0.153", "-0.273412", "1.23457e-05".
std::string shown_number(double v, Digits digits);
// What the panel shows of a row: "412", "(412, 230)" or the text.
std::string shown_value(const ValueRow& row);

// The shown rows for the browser's panel, one line each, fields separated by tabs: the name,
// the value as shown, the note, then the cells a spreadsheet gets (the numbers in their
// shortest exact form, or the text).
std::string values_page_text();

}  // namespace gfx
