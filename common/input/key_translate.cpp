#include "input/key_translate.hpp"

#include <array>
#include <cstddef>

namespace gfx {
namespace {

// PC scan codes of the special keys.
constexpr Key kUp = 72;
constexpr Key kLeft = 75;
constexpr Key kRight = 77;
constexpr Key kDown = 80;
constexpr Key kHome = 71;
constexpr Key kEnd = 79;
constexpr Key kPageUp = 73;
constexpr Key kPageDown = 81;
constexpr Key kInsert = 82;
constexpr Key kDelete = 83;
constexpr Key kF1 = 59;  // F1 ... F10 are 59 ... 68
constexpr Key kF11 = 133;
constexpr Key kF12 = 134;

// PC scan codes of the letter keys, 'a' first: what Alt+letter sends after its 0.
constexpr std::array<Key, 26> kLetterScanCodes = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a ... m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n ... z
};

// With Alt, the keys right of the digits and of the letters, by position: what a PC sends after
// its 0 (the digit row and - = have codes of their own there, 120 ... 131).
struct AltCode {
    int position;
    Key code;
};
constexpr std::array<AltCode, 13> kAltCodes{{
    {usage::kMinus, 130},
    {usage::kEquals, 131},
    {usage::kLeftBracket, 26},
    {usage::kRightBracket, 27},
    {usage::kBackslash, 43},
    {usage::kNonUsHash, 43},
    {usage::kSemicolon, 39},
    {usage::kApostrophe, 40},
    {usage::kGrave, 41},
    {usage::kComma, 51},
    {usage::kPeriod, 52},
    {usage::kSlash, 53},
    {usage::kNonUsBackslash, 86},
}};
constexpr Key kAltDigit1 = 120;  // Alt+1 ... Alt+9, Alt+0: 120 ... 129

// The control codes a terminal and a PC agree on beyond the letters, by the character of the key
// (the browser may give the shifted one).
struct CtrlCode {
    char32_t character;
    Key code;
};
constexpr std::array<CtrlCode, 10> kCtrlCodes{{
    {U'[', 27},
    {U'{', 27},
    {U'\\', 28},
    {U'|', 28},
    {U']', 29},
    {U'}', 29},
    {U'6', 30},
    {U'^', 30},
    {U'-', 31},
    {U'_', 31},
}};

constexpr KeyPress special(Key code) {
    return {KeyKind::special, code, true};
}
constexpr KeyPress byte(Key code) {
    return {KeyKind::byte, code, true};
}

constexpr bool is_control(long cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

// An Alt or Ctrl combination without a code of its own: the key's character, as typed without
// them (its Latin-1 byte, or '?'). A key whose character is not known gives what it types, if
// anything (the keypad's digits).
KeyPress typed(char32_t character) {
    if (character == 0 || is_control(static_cast<long>(character))) return {};
    return byte(character <= 0xFF ? static_cast<Key>(character) : kUnmappedCharacter);
}

KeyPress navigation_key(int position) {
    switch (position) {
        case usage::kUp:
            return special(kUp);
        case usage::kLeft:
            return special(kLeft);
        case usage::kRight:
            return special(kRight);
        case usage::kDown:
            return special(kDown);
        case usage::kHome:
            return special(kHome);
        case usage::kEnd:
            return special(kEnd);
        case usage::kPageUp:
            return special(kPageUp);
        case usage::kPageDown:
            return special(kPageDown);
        case usage::kInsert:
            return special(kInsert);
        case usage::kDelete:
            return special(kDelete);
        case usage::kF11:
            return special(kF11);
        case usage::kF12:
            return special(kF12);
        default:
            break;
    }
    if (position >= usage::kF1 && position <= usage::kF10) {
        return special(static_cast<Key>(kF1 + (position - usage::kF1)));
    }
    return {};
}

// With Num Lock off the keypad digits are the navigation keys, as on a PC; with it on they type
// their digit as text.
KeyPress keypad_navigation(int position) {
    constexpr std::array<Key, 9> kDigitKeys = {kEnd,   kDown, kPageDown, kLeft,  0,
                                               kRight, kHome, kUp,       kPageUp};  // 1 ... 9
    if (position >= usage::kKeypad1 && position < usage::kKeypad1 + 9) {
        const Key k = kDigitKeys[static_cast<std::size_t>(position - usage::kKeypad1)];
        return k != 0 ? special(k) : KeyPress{};
    }
    if (position == usage::kKeypad0) return special(kInsert);
    if (position == usage::kKeypadPeriod) return special(kDelete);
    return {};
}

// The letter of a Ctrl combination: the one the layout puts on the key, or, on a layout
// without Latin letters, the one at the key's position.
int letter_index(int position, char32_t character) {
    if (character >= U'a' && character <= U'z') return static_cast<int>(character - U'a');
    if (character >= U'A' && character <= U'Z') return static_cast<int>(character - U'A');
    const bool latin = character < 0x80;  // a Latin layout's key that holds no letter
    if (!(latin && character != 0) && position >= usage::kA && position <= usage::kZ) {
        return position - usage::kA;
    }
    return -1;
}

KeyPress alt_combination(int position, char32_t character) {
    // Alt+letter goes by the key's position, so Alt+D is the same key on every layout.
    if (position >= usage::kA && position <= usage::kZ) {
        return special(kLetterScanCodes[static_cast<std::size_t>(position - usage::kA)]);
    }
    if (position >= usage::kDigit1 && position <= usage::kDigit0) {
        return special(static_cast<Key>(kAltDigit1 + (position - usage::kDigit1)));
    }
    for (const AltCode& a : kAltCodes) {
        if (a.position == position) return special(a.code);
    }
    if (position == usage::kSpace) return byte(' ');
    return typed(character);
}

KeyPress ctrl_combination(int position, char32_t character) {
    if (const int i = letter_index(position, character); i >= 0) {
        return byte(static_cast<Key>(i + 1));
    }
    if (position == usage::kSpace) return byte(' ');
    for (const CtrlCode& c : kCtrlCodes) {
        if (c.character == character) return byte(c.code);
    }
    return typed(character);
}

// One UTF-8 sequence at the front of `s`: its code point, or -1 for a malformed or overlong
// sequence; `length` is how many bytes it takes (at least 1, so the reader always moves on).
long decode(std::string_view s, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(s[0]);
    length = 1;
    if (lead < 0x80) return lead;
    long cp = 0;
    long smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        smallest = 0x10000;
    } else {
        return -1;  // a stray continuation byte or an invalid lead
    }
    if (length > s.size()) {
        length = s.size();  // cut off at the end
        return -1;
    }
    for (std::size_t j = 1; j < length; ++j) {
        const auto next = static_cast<unsigned char>(s[j]);
        if ((next & 0xC0) != 0x80) {
            length = 1;
            return -1;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // An overlong form (C1 81 for 'A') is not that character; surrogates and values past
    // U+10FFFF are no characters at all.
    if (cp < smallest || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
    return cp;
}

}  // namespace

KeyPress translate_key(int position, char32_t character, KeyModifiers mod) {
    // Alt+F4 asks the window to close; like the close box it only queues the request.
    if (mod.alt && position == usage::kF4) return special(kCloseCode);
    if (const KeyPress k = navigation_key(position); k.kind != KeyKind::none) return k;
    if (!mod.num_lock) {
        if (const KeyPress k = keypad_navigation(position); k.kind != KeyKind::none) return k;
    }
    switch (position) {
        case usage::kReturn:
        case usage::kReturn2:
        case usage::kKeypadEnter:
            return byte(kEnter);
        case usage::kEscape:
            return byte(kEsc);
        case usage::kBackspace:
            return byte(kBackspace);
        case usage::kTab:
            return byte(kTab);
        default:
            break;
    }
    if (mod.alt) return alt_combination(position, character);
    if (mod.ctrl) return ctrl_combination(position, character);
    return {};
}

char32_t single_character(std::string_view utf8) {
    if (utf8.empty()) return 0;
    std::size_t length = 1;
    const long cp = decode(utf8, length);
    return cp >= 0 && length == utf8.size() ? static_cast<char32_t>(cp) : 0;
}

std::string text_bytes(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) {
        std::size_t length = 1;
        const long cp = decode(utf8, length);
        utf8.remove_prefix(length);
        if (cp < 0 || is_control(cp)) continue;
        out.push_back(cp <= 0xFF ? static_cast<char>(static_cast<unsigned char>(cp))
                                 : static_cast<char>(kUnmappedCharacter));
    }
    return out;
}

bool push_key(KeyRing& keys, const KeyPress& k) {
    if (k.kind == KeyKind::byte) keys.push(k.code);
    if (k.kind == KeyKind::special) keys.push_special(k.code);
    return k.kind != KeyKind::none;
}

bool push_text(KeyRing& keys, std::string_view utf8) {
    const std::string bytes = text_bytes(utf8);
    for (const char b : bytes) keys.push(static_cast<Key>(b));
    return !bytes.empty();
}

}  // namespace gfx
