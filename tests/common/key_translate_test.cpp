// Key presses -> key bytes, as every window backend queues them.
#include "input/key_translate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace gfx {
namespace {

struct KeyCase {
    const char* name;
    int position;
    char32_t character;
    KeyModifiers mod;
    KeyKind kind;
    Key code;
};

constexpr KeyModifiers kNone{};
constexpr KeyModifiers kAlt{.alt = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kNumLock{.num_lock = true};

constexpr int letter_key(char c) {
    return usage::kA + (c - 'a');
}

TEST(TranslateKey, MapsKeysToBytesAndScanCodes) {
    const std::vector<KeyCase> cases = {
        {"enter", usage::kReturn, 0, kNone, KeyKind::byte, 13},
        {"keypad enter", usage::kKeypadEnter, 0, kNone, KeyKind::byte, 13},
        {"esc", usage::kEscape, 0, kNone, KeyKind::byte, 27},
        {"backspace", usage::kBackspace, 0, kNone, KeyKind::byte, 8},
        {"tab", usage::kTab, 0, kNone, KeyKind::byte, 9},
        {"up", usage::kUp, 0, kNone, KeyKind::special, 72},
        {"left", usage::kLeft, 0, kNone, KeyKind::special, 75},
        {"right", usage::kRight, 0, kNone, KeyKind::special, 77},
        {"down", usage::kDown, 0, kNone, KeyKind::special, 80},
        {"home", usage::kHome, 0, kNone, KeyKind::special, 71},
        {"end", usage::kEnd, 0, kNone, KeyKind::special, 79},
        {"page up", usage::kPageUp, 0, kNone, KeyKind::special, 73},
        {"page down", usage::kPageDown, 0, kNone, KeyKind::special, 81},
        {"insert", usage::kInsert, 0, kNone, KeyKind::special, 82},
        {"delete", usage::kDelete, 0, kNone, KeyKind::special, 83},
        {"F1", usage::kF1, 0, kNone, KeyKind::special, 59},
        {"F4", usage::kF4, 0, kNone, KeyKind::special, 62},
        {"F10", usage::kF10, 0, kNone, KeyKind::special, 68},
        {"F11", usage::kF11, 0, kNone, KeyKind::special, 133},
        {"F12", usage::kF12, 0, kNone, KeyKind::special, 134},
        {"ctrl F1 keeps its code", usage::kF1, 0, kCtrl, KeyKind::special, 59},
        {"alt F4 is the close request", usage::kF4, 0, kAlt, KeyKind::special, 107},
        {"ctrl a", letter_key('a'), 'a', kCtrl, KeyKind::byte, 1},
        {"ctrl z", letter_key('z'), 'z', kCtrl, KeyKind::byte, 26},
        {"alt q", letter_key('q'), 'q', kAlt, KeyKind::special, 16},
        {"alt p", letter_key('p'), 'p', kAlt, KeyKind::special, 25},
        {"alt a", letter_key('a'), 'a', kAlt, KeyKind::special, 30},
        {"alt d", letter_key('d'), 'd', kAlt, KeyKind::special, 32},
        {"alt l", letter_key('l'), 'l', kAlt, KeyKind::special, 38},
        {"alt z", letter_key('z'), 'z', kAlt, KeyKind::special, 44},
        {"alt m", letter_key('m'), 'm', kAlt, KeyKind::special, 50},
        {"alt wins over ctrl",
         letter_key('d'),
         'd',
         {.alt = true, .ctrl = true},
         KeyKind::special,
         32},
        // Another layout: Alt goes by the key's position, Ctrl by the layout's Latin letter and,
        // where the layout has none, by the position too.
        {"azerty: alt on the A key, at Q's place", letter_key('q'), 'a', kAlt, KeyKind::special,
         16},
        {"cyrillic: alt on the D key", letter_key('d'), 0, kAlt, KeyKind::special, 32},
        {"azerty: ctrl on the A key", letter_key('q'), 'a', kCtrl, KeyKind::byte, 1},
        {"cyrillic: ctrl on the C key", letter_key('c'), 0, kCtrl, KeyKind::byte, 3},
        {"keypad 8 without num lock", usage::kKeypad1 + 7, 0, kNone, KeyKind::special, 72},
        {"keypad 1 without num lock", usage::kKeypad1, 0, kNone, KeyKind::special, 79},
        {"keypad 0 without num lock", usage::kKeypad0, 0, kNone, KeyKind::special, 82},
        {"keypad . without num lock", usage::kKeypadPeriod, 0, kNone, KeyKind::special, 83},
        {"keypad 5 without num lock", usage::kKeypad1 + 4, 0, kNone, KeyKind::none, 0},
        {"keypad 8 with num lock types", usage::kKeypad1 + 7, 0, kNumLock, KeyKind::none, 0},
        {"plain letter types", letter_key('a'), 'a', kNone, KeyKind::none, 0},
        {"space types", usage::kSpace, 0, kNone, KeyKind::none, 0},
        {"a key of another layout types", 47, 0, kNone, KeyKind::none, 0},
    };
    for (const KeyCase& c : cases) {
        const KeyPress k = translate_key(c.position, c.character, c.mod);
        EXPECT_EQ(k.kind, c.kind) << c.name;
        EXPECT_EQ(k.code, c.code) << c.name;
        // Whatever the press queued must not be typed again by the text that follows it.
        if (k.kind != KeyKind::none) {
            EXPECT_TRUE(k.swallow_text) << c.name;
        }
    }
}

// A byte for every class of combination, so that "any key" ends a program on any of them.
TEST(TranslateKey, AltAndCtrlCombinationsBeyondTheLetters) {
    const std::vector<KeyCase> cases = {
        {"alt 1", usage::kDigit1, '1', kAlt, KeyKind::special, 120},
        {"alt 9", usage::kDigit1 + 8, '9', kAlt, KeyKind::special, 128},
        {"alt 0", usage::kDigit0, '0', kAlt, KeyKind::special, 129},
        {"alt minus", usage::kMinus, '-', kAlt, KeyKind::special, 130},
        {"alt equals", usage::kEquals, '=', kAlt, KeyKind::special, 131},
        {"alt [", usage::kLeftBracket, '[', kAlt, KeyKind::special, 26},
        {"alt ]", usage::kRightBracket, ']', kAlt, KeyKind::special, 27},
        {"alt backslash", usage::kBackslash, '\\', kAlt, KeyKind::special, 43},
        {"alt ;", usage::kSemicolon, ';', kAlt, KeyKind::special, 39},
        {"alt '", usage::kApostrophe, '\'', kAlt, KeyKind::special, 40},
        {"alt `", usage::kGrave, '`', kAlt, KeyKind::special, 41},
        {"alt ,", usage::kComma, ',', kAlt, KeyKind::special, 51},
        {"alt .", usage::kPeriod, '.', kAlt, KeyKind::special, 52},
        {"alt /", usage::kSlash, '/', kAlt, KeyKind::special, 53},
        {"alt, the ISO key beside the left shift", usage::kNonUsBackslash, '<', kAlt,
         KeyKind::special, 86},
        {"alt 1 by position: the azerty key types &", usage::kDigit1, '&', kAlt, KeyKind::special,
         120},
        {"alt space", usage::kSpace, ' ', kAlt, KeyKind::byte, 32},
        {"alt on a key the translation has no name for: its character", 0, '+', kAlt, KeyKind::byte,
         '+'},
        {"ctrl space", usage::kSpace, ' ', kCtrl, KeyKind::byte, 32},
        {"ctrl [", usage::kLeftBracket, '[', kCtrl, KeyKind::byte, 27},
        {"ctrl backslash", usage::kBackslash, '\\', kCtrl, KeyKind::byte, 28},
        {"ctrl ]", usage::kRightBracket, ']', kCtrl, KeyKind::byte, 29},
        {"ctrl 6", usage::kDigit1 + 5, '6', kCtrl, KeyKind::byte, 30},
        {"ctrl ^ (shifted 6, as a browser names it)", usage::kDigit1 + 5, '^', kCtrl, KeyKind::byte,
         30},
        {"ctrl minus", usage::kMinus, '-', kCtrl, KeyKind::byte, 31},
        {"ctrl _", usage::kMinus, '_', kCtrl, KeyKind::byte, 31},
        {"ctrl { (shifted [)", usage::kLeftBracket, '{', kCtrl, KeyKind::byte, 27},
        {"ctrl 1: the digit", usage::kDigit1, '1', kCtrl, KeyKind::byte, '1'},
        {"ctrl 2: the digit, no 0 that would start a special key", usage::kDigit1 + 1, '2', kCtrl,
         KeyKind::byte, '2'},
        {"ctrl /", usage::kSlash, '/', kCtrl, KeyKind::byte, '/'},
        {"ctrl on the german u umlaut, at ['s place", usage::kLeftBracket, U'\u00FC', kCtrl,
         KeyKind::byte, 0xFC},
        {"ctrl on a key Latin-1 lacks", usage::kLeftBracket, U'\u0103', kCtrl, KeyKind::byte, '?'},
        {"ctrl on azerty's comma, at M's place", letter_key('m'), ',', kCtrl, KeyKind::byte, ','},
        {"ctrl, a key whose character is not known: what it types",
         usage::kKeypad1,
         0,
         {.ctrl = true, .num_lock = true},
         KeyKind::none,
         0},
    };
    for (const KeyCase& c : cases) {
        const KeyPress k = translate_key(c.position, c.character, c.mod);
        EXPECT_EQ(k.kind, c.kind) << c.name;
        EXPECT_EQ(k.code, c.code) << c.name;
        EXPECT_EQ(k.swallow_text, k.kind != KeyKind::none) << c.name;
    }
}

// Every key of the main block with Alt or Ctrl is a key, on a US and on a German keyboard (the
// characters each puts on the keys, as SDL's keycodes name them).
TEST(TranslateKey, EveryKeyWithAltOrCtrlIsAKey) {
    const struct {
        const char* layout;
        std::u32string digits_and_letters;  // 1 ... 0 at 30 ... 39
        std::u32string punctuation;         // at 44 ... 56: space - = [ ] \ # ; ' ` , . /
        char32_t iso_key;                   // at 100
    } layouts[] = {
        {"us", U"1234567890", U" -=[]\\#;'`,./", U'\\'},
        {"de", U"1234567890", U" \u00DF\u00B4\u00FC+##\u00F6\u00E4^,.-", U'<'},
    };
    for (const auto& l : layouts) {
        std::vector<std::pair<int, char32_t>> keys;
        for (int p = usage::kA; p <= usage::kZ; ++p) keys.emplace_back(p, U'a' + (p - usage::kA));
        for (int i = 0; i < 10; ++i) keys.emplace_back(usage::kDigit1 + i, l.digits_and_letters[i]);
        for (int i = 0; i < 13; ++i) keys.emplace_back(usage::kSpace + i, l.punctuation[i]);
        keys.emplace_back(usage::kNonUsBackslash, l.iso_key);
        for (const auto& [position, character] : keys) {
            for (const KeyModifiers mod : {kAlt, kCtrl}) {
                const KeyPress k = translate_key(position, character, mod);
                EXPECT_NE(k.kind, KeyKind::none)
                    << l.layout << ": key " << position << (mod.alt ? " with Alt" : " with Ctrl");
            }
        }
    }
}

TEST(TranslateKey, OnlyAltCombinationsSwallowTheirText) {
    EXPECT_FALSE(translate_key(letter_key('a'), 'a', kNone).swallow_text);
    EXPECT_FALSE(translate_key(usage::kSpace, 0, kNone).swallow_text);
    EXPECT_TRUE(translate_key(30, 0, kAlt).swallow_text);
}

TEST(TextBytes, LatinOneAsItselfAnyOtherCharacterAsAQuestionMark) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"ascii", "a", "a"},
        {"several", "Ab 1", "Ab 1"},
        {"e acute", "\xC3\xA9", "\xE9"},
        {"a circumflex and i circumflex, romanian in latin-1", "\xC3\xA2\xC3\xAE", "\xE2\xEE"},
        {"y diaeresis, the last latin-1", "\xC3\xBF", "\xFF"},
        {"no-break space", "\xC2\xA0", "\xA0"},
        {"a breve", "\xC4\x83", "?"},
        {"s comma below", "\xC8\x99", "?"},
        {"t comma below", "\xC8\x9B", "?"},
        {"cyrillic ha", "\xD1\x85", "?"},
        {"euro sign", "\xE2\x82\xAC", "?"},
        {"emoji", "\xF0\x9F\x98\x80", "?"},
        {"mixed", "x\xE2\x82\xAC\xC3\xA9y", "x?\xE9y"},
        {"control characters come from key presses", "\r\t\x1B\x7F", ""},
        {"C1 controls", "\xC2\x85", ""},
        {"stray continuation byte", "\x80z", "z"},
        {"overlong A", "\xC1\x81", ""},
        {"overlong slash in three bytes", "\xE0\x80\xAF", ""},
        {"surrogate", "\xED\xA0\x80", ""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", ""},
        {"cut off sequence", "q\xC3", "q"},
        {"bad continuation", "\xC3(", "("},
    };
    for (const Case& c : cases) EXPECT_EQ(text_bytes(c.utf8), c.bytes) << c.name;
}

}  // namespace
}  // namespace gfx
