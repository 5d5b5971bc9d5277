// Reading a trace of drawing operations: its lines as words and operations, its frames, the
// points it drew. The trace writes each number in its shortest exact form, so what a test reads
// back is the double the program passed.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/types.hpp"

namespace demo_test {

// A trace's lines by frame: [0] before frame 1, [n] begins with "frame n".
using TraceFrames = std::vector<std::vector<std::string>>;

// Splits a trace line into its words; a quoted text stays one word, without its quotes.
std::vector<std::string> words(const std::string& line);

// One drawing operation of a trace line: its name, its numbers, and the quoted text of
// "text" and "window".
struct Op {
    std::string name;
    std::vector<double> args;
    std::string text;
};
Op op_of(const std::string& line);
std::vector<Op> ops(const std::vector<std::string>& frame);

// Frame n; when there is none, a test failure and an empty frame, so that a short run fails
// its test rather than reading past the end.
const std::vector<std::string>& frame_at(const TraceFrames& frames, std::size_t n);

bool has_line(const std::vector<std::string>& frame, const std::string& line);

// A position as the trace gives it, compared exactly; it goes to the programs' math as the
// layer's point.
struct Xy {
    double x = 0;
    double y = 0;
    friend bool operator==(Xy, Xy) = default;
    operator gfx::Point() const { return {x, y}; }
};
void PrintTo(Xy p, std::ostream* out);

// Within `tolerance` on each axis; the failure shows both positions.
testing::AssertionResult near(Xy got, Xy want, double tolerance);
testing::AssertionResult near(gfx::Point got, gfx::Point want, double tolerance);

// The centres of the frame's circles of this radius, in the order drawn.
std::vector<Xy> circle_centres(const std::vector<std::string>& frame, double radius);

// The operations of the whole run in groups, each from an operation named `first` up to the
// next one: a pass of a program that draws from its seed, say. What comes before the first is
// left out, and so are the lines that draw nothing (frame, window, close).
std::vector<std::vector<Op>> groups_from(const TraceFrames& frames, const std::string& first);

}  // namespace demo_test
