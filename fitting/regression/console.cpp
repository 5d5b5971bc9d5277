#include "console.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "gfx/gfx.hpp"

namespace regression {
namespace {

constexpr std::array<std::string_view, 6> kMenu = {
    gfx::romanian("TIPURI DE REGRESIE MATEMATICA:"),
    gfx::romanian("1 - REGRESIE LINIARA : y=b0+b1*x"),
    gfx::romanian("2 - REGRESIE HIPERBOLICA : y=b0+b1/x"),
    gfx::romanian("3 - REGRESIE CU FUNCTIE PUTERE : y=b0*x^b1"),
    gfx::romanian("4 - REGRESIE EXPONENTIALA : y=b0*b1^X"),
    gfx::romanian("5 - REGRESIE PARABOLICA : y=b0+b1*X+b2*X^2"),
};
constexpr std::string_view kPrompt = gfx::romanian("Cate perechi (experimentale) x,y ai:");

constexpr int kEnd = std::char_traits<char>::eof();
constexpr std::int64_t kTwoToThe31 = std::int64_t{1} << 31;
// Far more than anyone types: an input without end (/dev/zero, `yes ''`) stops being read here
// instead of keeping a core busy for ever.
constexpr std::int64_t kReplyLimit = std::int64_t{64} << 10;

// Blanks, line breaks and the other control characters separate replies.
bool separator(int c) {
    return c <= ' ' || c == 0x7f;
}

}  // namespace

void write_text(Console& console, std::string_view romanian_text) {
    if (console.failed) return;
    const std::string_view text = gfx::in_run_language(romanian_text);
    console.out->write(text.data(), static_cast<std::streamsize>(text.size()));
    console.out->flush();  // the prompt has no line break and must show before the read
}

std::int32_t read_integer(Console& console) {
    if (console.failed) return 0;
    std::istream& in = *console.in;
    std::int64_t taken = 0;
    bool too_long = false;
    const auto get = [&] {
        if (++taken > kReplyLimit) {
            too_long = true;
            return kEnd;
        }
        return in.get();
    };
    int c = get();
    while (c != kEnd && separator(c)) c = get();
    if (c == kEnd && !too_long) return 0;

    // Digit by digit, so that a reply of any length needs no storage.
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = get();
    bool whole = c != kEnd && !separator(c);  // a sign alone is no number
    std::int64_t magnitude = 0;               // held just above 2^31 once it is too large
    for (; c != kEnd && !separator(c); c = get()) {
        if (c < '0' || c > '9') {
            whole = false;
        } else {
            magnitude = std::min(magnitude * 10 + (c - '0'), kTwoToThe31 + 1);
        }
    }
    // The rest of the line goes, unless the number itself ended it.
    while (c != kEnd && c != '\n') c = get();

    const std::int64_t largest = negative ? kTwoToThe31 : kTwoToThe31 - 1;
    if (too_long || !whole || magnitude > largest) {
        console.failed = true;
        return 0;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

Answers ask_model_and_count(Console& console) {
    for (std::string_view line : kMenu) {
        write_text(console, line);
        write_text(console, "\n");
    }
    Answers a;
    a.model = read_integer(console);
    write_text(console, kPrompt);
    a.count = read_integer(console);
    return a;
}

}  // namespace regression
