// Key translation and the event handler of the window backend, fed with made-up SDL events.
#include "backends/window/sdl_keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace gfx {
namespace {

constexpr std::uint16_t kNone = KMOD_NONE;

SDL_Keysym keysym(SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mod) {
    SDL_Keysym k{};
    k.scancode = scancode;
    k.sym = sym;
    k.mod = mod;
    return k;
}

// What an SDL key press hands the shared translation: the position from the scancode, the
// Latin letter from the keycode, Alt, Ctrl and Num Lock from the modifiers; Alt only where the
// window system says Alt itself is down (SDL reports AltGr as the right Alt).
TEST(TranslateSdlKey, PositionFromTheScancodeLetterFromTheKeycode) {
    struct Case {
        const char* name;
        SDL_Keysym key;
        KeyKind kind;
        Key code;
        std::optional<bool> alt_down = std::nullopt;
    };
    constexpr SDL_Keycode kCyrillicVe = 0x432;  // what the D key types on a Russian layout
    constexpr SDL_Keycode kCyrillicEs = 0x441;  // ... and the C key
    const std::vector<Case> cases = {
        {"enter", keysym(SDL_SCANCODE_RETURN, SDLK_RETURN, kNone), KeyKind::byte, 13},
        {"up", keysym(SDL_SCANCODE_UP, SDLK_UP, kNone), KeyKind::special, 72},
        {"right alt F4 where the right Alt is Alt", keysym(SDL_SCANCODE_F4, SDLK_F4, KMOD_RALT),
         KeyKind::special, 107, true},
        {"alt d", keysym(SDL_SCANCODE_D, SDLK_d, KMOD_LALT), KeyKind::special, 32},
        {"left alt d, the window system agreeing", keysym(SDL_SCANCODE_D, SDLK_d, KMOD_LALT),
         KeyKind::special, 32, true},
        {"right alt d where the right Alt is Alt (us)", keysym(SDL_SCANCODE_D, SDLK_d, KMOD_RALT),
         KeyKind::special, 32, true},
        // AltGr types (the text event brings the character): no Alt combination.
        {"altgr s", keysym(SDL_SCANCODE_S, SDLK_s, KMOD_RALT), KeyKind::none, 0, false},
        {"altgr e", keysym(SDL_SCANCODE_E, SDLK_e, KMOD_RALT), KeyKind::none, 0, false},
        {"altgr F4 is F4", keysym(SDL_SCANCODE_F4, SDLK_F4, KMOD_RALT), KeyKind::special, 62,
         false},
        {"right alt, not known which: AltGr", keysym(SDL_SCANCODE_S, SDLK_s, KMOD_RALT),
         KeyKind::none, 0},
        {"alt d, russian layout", keysym(SDL_SCANCODE_D, kCyrillicVe, KMOD_LALT), KeyKind::special,
         32},
        {"alt on the azerty A key", keysym(SDL_SCANCODE_Q, SDLK_a, KMOD_LALT), KeyKind::special,
         16},
        {"ctrl on the azerty A key", keysym(SDL_SCANCODE_Q, SDLK_a, KMOD_RCTRL), KeyKind::byte, 1},
        {"ctrl c, russian layout", keysym(SDL_SCANCODE_C, kCyrillicEs, KMOD_LCTRL), KeyKind::byte,
         3},
        {"ctrl shift z", keysym(SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL | KMOD_LSHIFT), KeyKind::byte,
         26},
        // The character of the key from its keycode: X types nothing for Ctrl+[ or Ctrl+3.
        {"ctrl [", keysym(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL), KeyKind::byte,
         27},
        {"ctrl 3", keysym(SDL_SCANCODE_3, SDLK_3, KMOD_LCTRL), KeyKind::byte, '3'},
        {"ctrl space", keysym(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LCTRL), KeyKind::byte, ' '},
        {"alt 1", keysym(SDL_SCANCODE_1, SDLK_1, KMOD_LALT), KeyKind::special, 120},
        {"ctrl on the german u umlaut", keysym(SDL_SCANCODE_LEFTBRACKET, 0xFC, KMOD_LCTRL),
         KeyKind::byte, 0xFC},
        {"ctrl on the keypad's 8, num lock on: what it types",
         keysym(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_LCTRL | KMOD_NUM), KeyKind::none, 0},
        {"keypad 8, num lock off", keysym(SDL_SCANCODE_KP_8, SDLK_KP_8, kNone), KeyKind::special,
         72},
        {"keypad 8, num lock on", keysym(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), KeyKind::none, 0},
        {"a modifier alone", keysym(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), KeyKind::none,
         0},
    };
    for (const Case& c : cases) {
        const KeyPress k = translate_sdl_key(c.key, c.alt_down);
        EXPECT_EQ(k.kind, c.kind) << c.name;
        EXPECT_EQ(k.code, c.code) << c.name;
        if (k.kind == KeyKind::none) {
            EXPECT_FALSE(k.swallow_text) << c.name << ": its character must be typed";
        }
    }
}

// Feeds events to one handler and reads back what reached the input.
struct Events {
    Input in;
    EventState state;

    bool key(SDL_EventType type, SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        return handle_event(e, in, state);
    }
    bool text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        return handle_event(e, in, state);
    }
    bool button(bool down, std::uint8_t which, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = which;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return handle_event(e, in, state);
    }
    bool motion(int x, int y, std::uint32_t buttons) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = buttons;
        return handle_event(e, in, state);
    }
    bool plain(std::uint32_t type, std::uint8_t window_event = 0) {
        SDL_Event e{};
        e.type = type;
        e.window.event = window_event;
        return handle_event(e, in, state);
    }
    std::vector<int> keys() {
        std::vector<int> out;
        while (const auto k = in.keys.pop()) out.push_back(*k);
        return out;
    }
    // "x y mask", as the program would read them.
    std::string mouse() const {
        return std::to_string(in.mouse_x.load()) + " " + std::to_string(in.mouse_y.load()) + " " +
               std::to_string(in.mask.load());
    }
    // "x y mask" of the program's next `n` frames.
    std::vector<std::string> frames(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            const MouseState m = in.take_mouse();
            out.push_back(std::to_string(m.x) + " " + std::to_string(m.y) + " " +
                          std::to_string(m.mask));
        }
        return out;
    }
};

TEST(HandleEvent, TypedTextAndPressesQueueEachByteOnce) {
    Events ev;
    ev.key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, kNone);
    ev.text("a");
    ev.key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, kNone);
    ev.key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, kNone);
    ev.key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN, kNone);
    ev.key(SDL_KEYDOWN, SDLK_F1, SDL_SCANCODE_F1, kNone);
    ev.key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT);
    ev.key(SDL_KEYDOWN, SDLK_d, SDL_SCANCODE_D, KMOD_LALT);
    ev.text("d");  // what X sends after Alt+d: not typed
    ev.key(SDL_KEYUP, SDLK_d, SDL_SCANCODE_D, KMOD_LALT);
    ev.key(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT, kNone);
    ev.text("\xC3\xA9");  // composed text without a press of its own
    EXPECT_EQ(ev.keys(), (std::vector<int>{97, 13, 0, 59, 0, 32, 0xE9}));
}

// "Any key" means any key: a press whose character Latin-1 lacks still queues a byte.
TEST(HandleEvent, ACharacterOfAnotherLayoutIsAKeyToo) {
    constexpr SDL_Keycode kABreve = 0xE3;  // SDL's keycode for a key that types ă
    constexpr SDL_Keycode kCyrillicHa = 0x445;
    Events ev;
    ev.key(SDL_KEYDOWN, kABreve, SDL_SCANCODE_LEFTBRACKET, kNone);
    ev.text("\xC4\x83");
    ev.key(SDL_KEYDOWN, kCyrillicHa, SDL_SCANCODE_LEFTBRACKET, kNone);
    ev.text("\xD1\x85");
    ev.key(SDL_KEYDOWN, SDLK_4, SDL_SCANCODE_4, KMOD_RALT);
    ev.text("\xE2\x82\xAC");  // AltGr+4 types the euro sign on some layouts
    EXPECT_EQ(ev.keys(), (std::vector<int>{'?', '?', '?'}));
}

// AltGr is the right Alt to SDL; the press's X event, just before, says whether Alt itself is
// down. A character typed with AltGr is that character; the left Alt stays Alt.
TEST(HandleEvent, AltGrTypesItsCharacterAndAltStaysAlt) {
    Events ev;
    auto press = [&](SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod, bool alt_down,
                     const char* text) {
        ev.state.alt_at_press = alt_down;
        ev.key(SDL_KEYDOWN, sym, scancode, mod);
        EXPECT_FALSE(ev.state.alt_at_press.has_value()) << "used by one press only";
        ev.text(text);
        ev.key(SDL_KEYUP, sym, scancode, mod);
    };
    press(SDLK_s, SDL_SCANCODE_S, KMOD_RALT, false, "\xC8\x99");  // ș, Romanian
    press(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, false, "@");         // German
    press(SDLK_7, SDL_SCANCODE_7, KMOD_RALT, false, "{");         // German
    press(SDLK_e, SDL_SCANCODE_E, KMOD_RALT, false, "\xE2\x82\xAC");
    press(SDLK_s, SDL_SCANCODE_S, KMOD_LALT, true, "s");
    press(SDLK_s, SDL_SCANCODE_S, KMOD_RALT, true, "s");  // a US keyboard's right Alt
    EXPECT_EQ(ev.keys(), (std::vector<int>{'?', '@', '{', '?', 0, 31, 0, 31}));
}

TEST(HandleEvent, SpecialKeyEntersTheFullRingWithItsPrefix) {
    Events ev;
    for (int i = 0; i < 30; ++i) ev.text("x");
    ev.key(SDL_KEYDOWN, SDLK_UP, SDL_SCANCODE_UP, kNone);
    const std::vector<int> keys = ev.keys();
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[keys.size() - 2], 0);
    EXPECT_EQ(keys.back(), 72);
}

TEST(HandleEvent, CloseBoxQueuesOneRequestAndLeavesTheWindow) {
    Events ev;
    // Closing the only window: SDL sends the window's close event, then SDL_QUIT.
    EXPECT_TRUE(ev.plain(SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE));
    EXPECT_FALSE(ev.plain(SDL_QUIT));
    EXPECT_EQ(ev.keys(), (std::vector<int>{0, 107}));
    // SDL_QUIT on its own is a request too, and a second close is a second request.
    EXPECT_TRUE(ev.plain(SDL_QUIT));
    EXPECT_TRUE(ev.plain(SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE));
    EXPECT_EQ(ev.keys(), (std::vector<int>{0, 107, 0, 107}));
    // Other window events queue nothing.
    EXPECT_FALSE(ev.plain(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED));
    EXPECT_TRUE(ev.keys().empty());
}

// Mask bits: 1 left, 2 right, 4 middle, 8 Shift, 16 Ctrl.
TEST(HandleEvent, MouseStateFollowsButtonsAndHeldModifiers) {
    Events ev;
    ev.motion(10, 20, 0);
    EXPECT_EQ(ev.mouse(), "10 20 0");
    ev.button(true, SDL_BUTTON_LEFT, 11, 21);
    EXPECT_EQ(ev.mouse(), "11 21 1");
    ev.button(true, SDL_BUTTON_RIGHT, 11, 21);
    EXPECT_EQ(ev.mouse(), "11 21 3");
    ev.button(false, SDL_BUTTON_LEFT, 12, 22);
    EXPECT_EQ(ev.mouse(), "12 22 2");
    ev.button(true, SDL_BUTTON_MIDDLE, 12, 22);
    EXPECT_EQ(ev.mouse(), "12 22 6");
    ev.motion(13, 23, SDL_BUTTON_MMASK);  // motion carries the whole button state
    EXPECT_EQ(ev.mouse(), "13 23 4");
    ev.button(false, SDL_BUTTON_MIDDLE, 13, 23);

    ev.key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    ev.button(true, SDL_BUTTON_LEFT, 30, 40);
    EXPECT_EQ(ev.mouse(), "30 40 9");
    ev.key(SDL_KEYDOWN, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_LSHIFT | KMOD_RCTRL);
    ev.motion(31, 41, SDL_BUTTON_LMASK);
    EXPECT_EQ(ev.mouse(), "31 41 25");
    ev.key(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_RCTRL);
    ev.motion(32, 42, SDL_BUTTON_LMASK);
    EXPECT_EQ(ev.mouse(), "32 42 17");
    // Alt and the locks are no bits of the mask.
    ev.key(SDL_KEYUP, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_NUM | KMOD_CAPS | KMOD_LALT);
    ev.motion(33, 43, 0);
    EXPECT_EQ(ev.mouse(), "33 43 0");
    // A side button is a mouse message without a bit.
    EXPECT_TRUE(ev.button(true, SDL_BUTTON_X1, 34, 44));
    EXPECT_EQ(ev.mouse(), "34 44 0");
}

// A program reads the mouse once a frame: a click, and a release with the next press, that the
// window took between two frames show one change a frame, each where it happened; motion that
// changes no bit of the mask shows only as the latest position.
TEST(HandleEvent, ButtonChangesBetweenTwoFramesShowInFramesOfTheirOwn) {
    Events ev;
    ev.motion(10, 20, 0);
    ev.button(true, SDL_BUTTON_LEFT, 11, 21);
    ev.button(false, SDL_BUTTON_LEFT, 11, 21);
    ev.motion(50, 60, 0);
    ev.button(true, SDL_BUTTON_RIGHT, 50, 60);
    ev.motion(70, 80, SDL_BUTTON_RMASK);
    EXPECT_TRUE(ev.button(true, SDL_BUTTON_X1, 71, 81));  // no bit: no change
    EXPECT_EQ(ev.frames(5),
              (std::vector<std::string>{"11 21 1", "11 21 0", "50 60 2", "71 81 2", "71 81 2"}));
    ev.button(false, SDL_BUTTON_RIGHT, 72, 82);
    ev.motion(90, 90, 0);
    ev.button(true, SDL_BUTTON_RIGHT, 90, 90);
    EXPECT_EQ(ev.frames(3), (std::vector<std::string>{"72 82 0", "90 90 2", "90 90 2"}));
}

// A window of another size shows the page scaled: the pointer is mapped back to page pixels.
TEST(HandleEvent, PointerInAScaledWindowLandsOnPagePixels) {
    Events ev;
    ev.state.view = fit_view(1600, 1200);
    ev.motion(3, 1199, 0);
    EXPECT_EQ(ev.mouse(), "1 599 0");
    ev.button(true, SDL_BUTTON_LEFT, 1598, 2);
    EXPECT_EQ(ev.mouse(), "799 1 1");
    ev.motion(-3, 1201, SDL_BUTTON_LMASK);  // past the edges: on at the same scale
    EXPECT_EQ(ev.mouse(), "65534 600 1");
    ev.state.view = fit_view(1920, 1080);  // black bands left and right
    ev.motion(100, 540, SDL_BUTTON_LMASK);
    EXPECT_EQ(ev.mouse(), "65458 300 1");
}

TEST(HandleEvent, DragPastTheEdgeKeepsTheLow16Bits) {
    Events ev;
    ev.button(true, SDL_BUTTON_LEFT, 5, 5);
    ev.motion(-3, 600, SDL_BUTTON_LMASK);
    EXPECT_EQ(ev.mouse(), "65533 600 1");
    ev.motion(-32768, 70000, SDL_BUTTON_LMASK);
    EXPECT_EQ(ev.mouse(), "32768 4464 1");
    ev.button(false, SDL_BUTTON_LEFT, -1, -1);
    EXPECT_EQ(ev.mouse(), "65535 65535 0");
}

TEST(HandleEvent, ReportsWhetherTheInputChanged) {
    Events ev;
    EXPECT_FALSE(ev.key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, kNone));
    EXPECT_TRUE(ev.text("a"));
    EXPECT_FALSE(ev.key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, kNone));
    EXPECT_TRUE(ev.key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, kNone));
    EXPECT_TRUE(ev.motion(1, 1, 0));
    EXPECT_FALSE(ev.plain(SDL_MOUSEWHEEL));
}

}  // namespace
}  // namespace gfx
