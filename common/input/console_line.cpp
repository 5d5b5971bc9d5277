#include "input/console_line.hpp"

namespace gfx {
namespace {

constexpr std::string_view kWord = "console";
constexpr std::string_view kForms =
    "a console line is console \"TEXT\", console \"TEXT\" end or console end";

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

void skip_blanks(std::string_view& s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
}

// Nothing but blanks or a comment left.
bool at_end(std::string_view s) {
    skip_blanks(s);
    return s.empty() || s.front() == '#';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    out += '"';
    return out;
}

std::optional<std::string> unquote_text(std::string_view& s, std::string_view what,
                                        std::string& error) {
    s.remove_prefix(1);  // the opening quote
    std::string text;
    while (!s.empty() && s.front() != '"') {
        const char c = s.front();
        s.remove_prefix(1);
        if (c != '\\') {
            text += c;
            continue;
        }
        if (!s.empty() && (s.front() == '"' || s.front() == '\\')) {
            text += s.front();
            s.remove_prefix(1);
        } else if (s.size() >= 3 && s[0] == 'x' && hex_digit(s[1]) >= 0 && hex_digit(s[2]) >= 0) {
            text += static_cast<char>(hex_digit(s[1]) * 16 + hex_digit(s[2]));
            s.remove_prefix(3);
        } else {
            error = std::string(what) + " escapes only \\\", \\\\ and \\xNN";
            return std::nullopt;
        }
    }
    if (s.empty()) {
        error = std::string(what) + " ends with a quote";
        return std::nullopt;
    }
    s.remove_prefix(1);
    return text;
}

std::string console_line_text(const ConsoleLine& line) {
    std::string out(kWord);
    if (!line.line_break && line.text.empty()) return out + " end\n";
    out += ' ';
    out += quote_text(line.text);
    return out + (line.line_break ? "\n" : " end\n");
}

std::optional<ConsoleLine> parse_console_line(std::string_view line, std::string& error) {
    skip_blanks(line);
    if (!line.starts_with(kWord) ||
        (line.size() > kWord.size() && !blank(line[kWord.size()]) && line[kWord.size()] != '#')) {
        return std::nullopt;
    }
    line.remove_prefix(kWord.size());
    skip_blanks(line);
    ConsoleLine result;
    if (line.starts_with("end") && at_end(line.substr(3))) {
        result.line_break = false;
        return result;
    }
    if (!line.starts_with("\"")) {
        error = std::string(kForms);
        return std::nullopt;
    }
    auto text = unquote_text(line, "a console text", error);
    if (!text) return std::nullopt;
    result.text = std::move(*text);
    skip_blanks(line);
    if (line.starts_with("end") && at_end(line.substr(3))) {
        result.line_break = false;
    } else if (!at_end(line)) {
        error = std::string(kForms);
        return std::nullopt;
    }
    return result;
}

}  // namespace gfx
