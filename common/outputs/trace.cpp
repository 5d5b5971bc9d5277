#include "outputs/trace.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "outputs/outputs.hpp"

namespace gfx {
namespace {

// Program thread only; flush_outputs reaches the file through the outputs registry.
std::unique_ptr<OutputFile> g_trace;
bool g_opened = false;

[[maybe_unused]] std::string shortest_text(double v) {
    char buf[40];
    // A whole number as its digits: the loop below would write 120 as 1.2e+02. (to_chars
    // writes 120 too, but 100000 as 1e+05; both read back as the same number.)
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

void put_args(std::string& out, std::string_view name, std::initializer_list<double> args) {
    out += name;
    for (double a : args) {
        out += ' ';
        append_number(out, a);
    }
}

}  // namespace

void append_number(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
#if defined(__cpp_lib_to_chars)
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
#else
    // A standard library without floating-point to_chars (the browser build's): the fewest
    // significant digits that read back as the same double.
    out += shortest_text(v);
#endif
}

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 32 || c > 126) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
}

void trace_open_from_env() {
    if (g_opened) return;
    g_opened = true;
    const char* path = std::getenv("GFX_TRACE");
    if (path == nullptr || *path == '\0') return;
    g_trace = OutputFile::open("trace", path, "GFX_TRACE", false);
    detail::trace_on = g_trace != nullptr;
}

void write_trace_op(std::string_view name, std::initializer_list<double> args) {
    if (g_trace == nullptr) return;
    std::string line;
    put_args(line, name, args);
    line += '\n';
    g_trace->write(line);
}

void trace_text(std::string_view name, std::initializer_list<double> args, std::string_view text) {
    if (g_trace == nullptr) return;
    std::string line;
    put_args(line, name, args);
    line += ' ';
    append_quoted(line, text);
    line += '\n';
    g_trace->write(line);
}

void trace_frame(std::uint64_t number) {
    if (g_trace == nullptr) return;
    g_trace->write("frame " + std::to_string(number) + '\n');
}

void trace_flush() {
    if (g_trace != nullptr) g_trace->flush();
}

void trace_close() {
    if (g_trace == nullptr) return;
    detail::trace_on = false;
    g_trace->close();
    g_trace.reset();
}

}  // namespace gfx
