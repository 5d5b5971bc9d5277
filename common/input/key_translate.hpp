// Key presses -> key bytes, the same for every window backend. A key is named by its position
// on the keyboard, as a USB HID usage code: SDL's scancodes are these codes, and a browser's
// KeyboardEvent.code names the same positions. The character a press types comes separately,
// as UTF-8 text, which is what knows the keyboard layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/types.hpp"
#include "input/key_ring.hpp"

namespace gfx {

// USB HID usage codes of the keys the translation knows (keyboard page 7).
namespace usage {
constexpr int kA = 4;  // ... kZ: the letters in alphabetical order, by their US positions
constexpr int kZ = 29;
constexpr int kDigit1 = 30;  // ... 9 = 38, then 0 = 39: the digit row
constexpr int kDigit0 = 39;
constexpr int kReturn = 40;
constexpr int kEscape = 41;
constexpr int kBackspace = 42;
constexpr int kTab = 43;
constexpr int kSpace = 44;
constexpr int kMinus = 45;  // the keys right of the digits and of the letters, by US names
constexpr int kEquals = 46;
constexpr int kLeftBracket = 47;
constexpr int kRightBracket = 48;
constexpr int kBackslash = 49;
constexpr int kNonUsHash = 50;  // the key left of Enter on ISO keyboards
constexpr int kSemicolon = 51;
constexpr int kApostrophe = 52;
constexpr int kGrave = 53;
constexpr int kComma = 54;
constexpr int kPeriod = 55;
constexpr int kSlash = 56;
constexpr int kF1 = 58;  // ... F12 = 69
constexpr int kF4 = 61;
constexpr int kF10 = 67;
constexpr int kF11 = 68;
constexpr int kF12 = 69;
constexpr int kInsert = 73;
constexpr int kHome = 74;
constexpr int kPageUp = 75;
constexpr int kDelete = 76;
constexpr int kEnd = 77;
constexpr int kPageDown = 78;
constexpr int kRight = 79;
constexpr int kLeft = 80;
constexpr int kDown = 81;
constexpr int kUp = 82;
constexpr int kKeypadEnter = 88;
constexpr int kKeypad1 = 89;  // ... keypad 9 = 97
constexpr int kKeypad0 = 98;
constexpr int kKeypadPeriod = 99;
constexpr int kNonUsBackslash = 100;  // the key right of the left Shift on ISO keyboards
constexpr int kReturn2 = 158;
}  // namespace usage

enum class KeyKind { none, byte, special };

// What one key press puts into the queue: nothing, one byte, or 0 and a scan code.
struct KeyPress {
    KeyKind kind = KeyKind::none;
    Key code = 0;
    // The press was taken here (or is an Alt combination), so the text the platform sends for
    // it must not be typed too.
    bool swallow_text = false;
};

struct KeyModifiers {
    bool alt = false;
    bool ctrl = false;
    bool num_lock = false;
};

// `position`: the key's HID usage code. `character`: the character the layout puts on the key
// (a Unicode code point, letters in lower case), 0 when it puts none or it is not known. Plain
// printable characters are not produced here but by text_bytes, from the text typed.
//
// Any key is a key, with Alt or Ctrl too, so that "any key" ends a program whatever is held:
//   Alt+letter            0 and the letter's scan code, by the key's position (Alt+D is 0 32)
//   Alt+digit, -, =       0 and 120 ... 129 (1 ... 9, 0), 130, 131, by position, as a PC
//   Alt+[ ] \ ; ' ` , . /  0 and the key's PC scan code (26 27 43 39 40 41 51 52 53), by position
//   Alt+space             32: a PC gives the space itself
//   Ctrl+letter           1 ... 26, by the layout's letter (or the position on a layout
//                         without Latin letters)
//   Ctrl+[ \ ] 6 -        27 28 29 30 31 (also for { | } ^ _), as a terminal and a PC give them
//   Ctrl+space            32, as a PC gives it: a terminal's 0 would be read as the start of a
//                         special key and take the next key as its code
//   any other Alt or Ctrl combination: the character of the key, as typed without them
KeyPress translate_key(int position, char32_t character, KeyModifiers mod);

// The byte queued for a typed character that Latin-1 cannot hold (ă, ș, х, €): the one a
// Latin-1 text conversion puts in its place. It is no key any program reacts to by itself, so
// such a key is "any key" and nothing more.
constexpr Key kUnmappedCharacter = '?';

// The code point of UTF-8 text that is exactly one character, else 0.
char32_t single_character(std::string_view utf8);

// The key bytes of typed UTF-8 text: ASCII and Latin-1 characters as their byte, every other
// character as kUnmappedCharacter; control characters (sent by translate_key instead) and
// malformed sequences give nothing.
std::string text_bytes(std::string_view utf8);

// Queues what a press translated to (one byte, or 0 and a scan code); true when it queued any.
bool push_key(KeyRing& keys, const KeyPress& k);
// Queues the key bytes of typed text; true when it queued any.
bool push_text(KeyRing& keys, std::string_view utf8);

}  // namespace gfx
