// The console of the browser build: standard input is the page's console field, line by line.
// A read waits for Enter there, yielding to the browser meanwhile (ASYNCIFY); what the program
// writes shows in the page's console (web/program.js), byte by byte as it is flushed.
#include <emscripten.h>

#include <array>
#include <iostream>
#include <streambuf>

// clang-format off
EM_ASYNC_JS(int, js_console_read, (char* buffer, int size), {
    const bytes = await Module.gfx.readConsole(size);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});
// clang-format on

namespace {

class PageConsole final : public std::streambuf {
  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const int n = js_console_read(buffer_.data(), static_cast<int>(buffer_.size()));
        if (n <= 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

  private:
    std::array<char, 4096> buffer_{};
};

PageConsole g_console;
// std::cin is made before any other static object (the library's own initialisation).
[[maybe_unused]] const bool g_installed = (std::cin.rdbuf(&g_console), true);

}  // namespace
