// What a program read from its console (standard input), a line at a time, as a recording keeps
// it and a replay gives it back (regression's two answers):
//
//   console "5"            the line 5 and its line break
//   console "60 x\"y\\"    quotes and backslashes escaped; a byte outside printable ASCII is \xNN
//   console "7" end        the last bytes of the console, with no line break after them
//   console end            the console's input ended there
//
// A reader older than these lines stops at the first of them, "line N: expected mouse x, y and
// button mask", rather than replay the session with answers of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gfx {

struct ConsoleLine {
    std::string text;       // the bytes read, without the line break
    bool line_break = true;  // false: the console's input ended after `text`
};

// The line of a recording for `line` ("console \"5\"\n").
std::string console_line_text(const ConsoleLine& line);

// The quoting of a console text on its own, for every other text line that carries typed text
// (a name in the class hub's messages): "TEXT", with \" \\ and a byte outside printable ASCII as
// \xNN. One quoting rule for the whole system.
std::string quote_text(std::string_view text);

// The quoted text at the start of `s`, which begins with a quote; `s` is left after the closing
// quote. On a fault, nothing, and `error` says what is wrong, calling the text `what`
// ("a console text").
std::optional<std::string> unquote_text(std::string_view& s, std::string_view what,
                                        std::string& error);

// A script line that begins with the word "console": the line it stands for, or nothing and
// `error` says what is wrong. A line without that word is none (`error` stays empty).
std::optional<ConsoleLine> parse_console_line(std::string_view line, std::string& error);

}  // namespace gfx
