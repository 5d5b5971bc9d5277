// The text trace of drawing operations: one line per operation, frames separated.
// Written when GFX_TRACE names a file, with either backend.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace gfx {

namespace detail {
inline bool trace_on = false;  // program thread only
}  // namespace detail

// Inline: the drawing operations ask before every call, and most runs write no trace.
inline bool tracing() {
    return detail::trace_on;
}
// Opens the trace named by GFX_TRACE (once; later calls do nothing). A file that cannot be
// opened ends the run with kOutputFailed.
void trace_open_from_env();
// "name a b c": doubles in their shortest exact form (120, 546.09375, nan, inf).
void write_trace_op(std::string_view name, std::initializer_list<double> args);
// Inline, so that a run without a trace (most runs) neither calls nor builds the list:
// circle_three_points puts 29 000 pixels a frame.
inline void trace_op(std::string_view name, std::initializer_list<double> args) {
    if (tracing()) write_trace_op(name, args);
}
// "name a b \"text\"": the text quoted, with \" \\ and \xNN for other bytes outside 32..126.
void trace_text(std::string_view name, std::initializer_list<double> args, std::string_view text);
// "frame N": frame numbers are exact whatever their size.
void trace_frame(std::uint64_t number);
// Puts every line written so far on disk; a failure ends the run with kOutputFailed.
void trace_flush();
// Flushes and closes the trace (at the end of the run).
void trace_close();

// How the trace writes a number and a text, for the other outputs that write its way.
void append_number(std::string& out, double v);
void append_quoted(std::string& out, std::string_view text);

}  // namespace gfx
