// The console of the desktop build: standard input, a line at a time through the layer, so that a
// recording (GFX_RECORD) keeps what the program read from it and a replay whose script holds
// those lines gives them back instead of reading standard input (input/console_line.hpp). Linked
// into every program (common/CMakeLists.txt), as the browser build's console is.
#include <iostream>
#include <streambuf>
#include <string>

#include "backends/backend.hpp"

namespace {

class LayerConsole final : public std::streambuf {
  public:
    explicit LayerConsole(std::streambuf* input) : input_(input) {}

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (ended_) return traits_type::eof();
        const gfx::ConsoleLine line = gfx::read_console_line([this] { return read_line(); });
        buffer_ = line.text;
        if (line.line_break) {
            buffer_ += '\n';
        } else {
            ended_ = true;  // one end of the input, recorded once
        }
        if (buffer_.empty()) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
        return traits_type::to_int_type(*gptr());
    }

  private:
    // A line of standard input as it comes, up to its line break or the end of the input.
    gfx::ConsoleLine read_line() {
        gfx::ConsoleLine line;
        for (;;) {
            const int_type c = input_->sbumpc();
            if (traits_type::eq_int_type(c, traits_type::eof())) {
                line.line_break = false;
                return line;
            }
            if (traits_type::to_char_type(c) == '\n') return line;
            line.text += traits_type::to_char_type(c);
        }
    }

    std::streambuf* input_;
    std::string buffer_;
    bool ended_ = false;
};

// Installed before main, and standard input's own buffer put back after the program.
struct Installed {
    std::streambuf* const original = std::cin.rdbuf();
    LayerConsole console{original};
    Installed() { std::cin.rdbuf(&console); }
    ~Installed() { std::cin.rdbuf(original); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
};
const Installed g_installed;

}  // namespace

// The symbol the layer's link options name, so that this file is linked into every program.
extern "C" const bool gfx_console_installed = true;
