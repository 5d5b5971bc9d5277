#include "backends/web/dom_input.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "backends/view.hpp"
#include "input/key_translate.hpp"

namespace gfx {
namespace {

// The KeyboardEvent.code names of the keys the translation knows, with their usage codes.
constexpr std::array<std::pair<std::string_view, int>, 43> kNamedCodes{{
    {"Minus", usage::kMinus},
    {"Equal", usage::kEquals},
    {"BracketLeft", usage::kLeftBracket},
    {"BracketRight", usage::kRightBracket},
    {"Backslash", usage::kBackslash},
    {"Semicolon", usage::kSemicolon},
    {"Quote", usage::kApostrophe},
    {"Backquote", usage::kGrave},
    {"Comma", usage::kComma},
    {"Period", usage::kPeriod},
    {"Slash", usage::kSlash},
    {"IntlBackslash", usage::kNonUsBackslash},
    {"Enter", usage::kReturn},
    {"NumpadEnter", usage::kKeypadEnter},
    {"Escape", usage::kEscape},
    {"Backspace", usage::kBackspace},
    {"Tab", usage::kTab},
    {"Space", usage::kSpace},
    {"F1", usage::kF1},
    {"F2", usage::kF1 + 1},
    {"F3", usage::kF1 + 2},
    {"F4", usage::kF4},
    {"F5", usage::kF1 + 4},
    {"F6", usage::kF1 + 5},
    {"F7", usage::kF1 + 6},
    {"F8", usage::kF1 + 7},
    {"F9", usage::kF1 + 8},
    {"F10", usage::kF10},
    {"F11", usage::kF11},
    {"F12", usage::kF12},
    {"Insert", usage::kInsert},
    {"Home", usage::kHome},
    {"PageUp", usage::kPageUp},
    {"Delete", usage::kDelete},
    {"End", usage::kEnd},
    {"PageDown", usage::kPageDown},
    {"ArrowRight", usage::kRight},
    {"ArrowLeft", usage::kLeft},
    {"ArrowDown", usage::kDown},
    {"ArrowUp", usage::kUp},
    {"Numpad0", usage::kKeypad0},
    {"NumpadDecimal", usage::kKeypadPeriod},
}};

// Splits off the field up to the next tab.
std::string_view field(std::string_view& rest) {
    const std::size_t tab = rest.find('\t');
    const std::string_view f = rest.substr(0, tab);
    rest.remove_prefix(tab == std::string_view::npos ? rest.size() : tab + 1);
    return f;
}

bool to_int(std::string_view s, int& out) {
    const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

bool flag(std::string_view flags, std::size_t i) {
    return i < flags.size() && flags[i] == '1';
}

bool key_event(std::string_view rest, Input& in) {
    const std::string_view code = field(rest);
    const std::string_view key = field(rest);
    const std::string_view flags = field(rest);
    const KeyModifiers mod{flag(flags, 0), flag(flags, 1), flag(flags, 3)};
    // A key that types: its .key is the character itself ("a", "ă"); names of keys that type
    // nothing ("Shift", "Dead") are longer than one character.
    char32_t character = single_character(key);
    if (character >= U'A' && character <= U'Z') character += U'a' - U'A';
    const KeyPress k = translate_key(dom_code_usage(code), character, mod);
    if (push_key(in.keys, k)) return true;
    if (k.swallow_text || single_character(key) == 0) return false;
    return push_text(in.keys, key);
}

bool pointer_event(std::string_view rest, Input& in, DomState& state) {
    int x = 0, y = 0, w = 0, h = 0, buttons = 0;
    if (!to_int(field(rest), x) || !to_int(field(rest), y) || !to_int(field(rest), w) ||
        !to_int(field(rest), h) || !to_int(field(rest), buttons)) {
        return false;
    }
    const std::string_view flags = field(rest);
    // PointerEvent.buttons: 1 left, 2 right, 4 middle, as the layer's mask.
    state.buttons =
        static_cast<std::uint16_t>(buttons & (kLeftButton | kRightButton | kMiddleButton));
    std::uint16_t mask = state.buttons;
    if (flag(flags, 0)) mask |= kShift;
    if (flag(flags, 1)) mask |= kCtrl;
    // The canvas is the page's rectangle, scaled by the page's style to fit the browser window.
    const View v{0, 0, w, h};
    // A click between two of the program's frames still shows: a new mask waits for a frame.
    in.pointer_event(
        {static_cast<std::uint16_t>(page_x(v, x)), static_cast<std::uint16_t>(page_y(v, y)), mask});
    return true;
}

}  // namespace

int dom_code_usage(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
        return usage::kA + (code[3] - 'A');
    }
    if (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '1' && code[6] <= '9') {
        return usage::kKeypad1 + (code[6] - '1');
    }
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
        return code[5] == '0' ? usage::kDigit0 : usage::kDigit1 + (code[5] - '1');
    }
    for (const auto& [name, u] : kNamedCodes) {
        if (name == code) return u;
    }
    return 0;
}

bool apply_dom_event(std::string_view line, Input& in, DomState& state) {
    const std::string_view kind = field(line);
    if (kind == "k") return key_event(line, in);
    if (kind == "p") return pointer_event(line, in, state);
    return false;
}

}  // namespace gfx
