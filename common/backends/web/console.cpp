// The console of the browser build: standard input is the page's console field, line by line.
// A read waits for Enter there, yielding to the browser meanwhile (ASYNCIFY); what the program
// writes shows in the page's console (web/program.js), byte by byte as it is flushed. Each line
// goes through the layer, so that a recording keeps it and a replay gives it back.
#include <emscripten.h>

#include <iostream>
#include <streambuf>
#include <string>

#include "backends/backend.hpp"

// clang-format off
EM_ASYNC_JS(int, js_console_read, (char* buffer, int size), {
    const bytes = await Module.gfx.readConsole(size);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});
// clang-format on

namespace {

// One line typed in the page's field (the page hands over whole lines, ended by Enter).
gfx::ConsoleLine page_line() {
    gfx::ConsoleLine line;
    char c = 0;
    while (js_console_read(&c, 1) == 1 && c != '\n') line.text += c;
    return line;
}

class PageConsole final : public std::streambuf {
  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (ended_) return traits_type::eof();
        const gfx::ConsoleLine line = gfx::read_console_line(page_line);
        buffer_ = line.text;
        if (line.line_break) {
            buffer_ += '\n';
        } else {
            ended_ = true;  // a replayed console that ended there
        }
        if (buffer_.empty()) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
        return traits_type::to_int_type(*gptr());
    }

  private:
    std::string buffer_;
    bool ended_ = false;
};

PageConsole g_console;

}  // namespace

// std::cin is made before any other static object (the library's own initialisation). The layer's
// link options name this symbol, so that this file is linked into every program.
extern "C" const bool gfx_console_installed = (std::cin.rdbuf(&g_console), true);
