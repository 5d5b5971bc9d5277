/*
 * Turns SDL events into changes to the shared Input. Key presses become KeyPress values pushed to
 * the key ring, and text input is pushed as text unless the key press just before it already
 * produced that text. Mouse events update the held buttons and send the pointer in page pixels,
 * with the button and modifier bits combined into one mask. A window close and the SDL_QUIT after
 * it become a single special close code. EventState carries what one call needs from earlier ones,
 * and the static_asserts check at compile time that SDL's scancodes equal the usage codes the
 * translation uses.
 */
#include "backends/window/sdl_keys.hpp"

namespace gfx {
namespace {

// The translation names keys by their HID usage codes, which SDL's scancodes are.
static_assert(SDL_SCANCODE_A == usage::kA && SDL_SCANCODE_Z == usage::kZ);
static_assert(SDL_SCANCODE_RETURN == usage::kReturn && SDL_SCANCODE_ESCAPE == usage::kEscape);
static_assert(SDL_SCANCODE_BACKSPACE == usage::kBackspace && SDL_SCANCODE_TAB == usage::kTab);
static_assert(SDL_SCANCODE_F1 == usage::kF1 && SDL_SCANCODE_F12 == usage::kF12);
static_assert(SDL_SCANCODE_INSERT == usage::kInsert && SDL_SCANCODE_UP == usage::kUp);
static_assert(SDL_SCANCODE_KP_ENTER == usage::kKeypadEnter && SDL_SCANCODE_KP_1 == usage::kKeypad1);
static_assert(SDL_SCANCODE_KP_0 == usage::kKeypad0 &&
              SDL_SCANCODE_KP_PERIOD == usage::kKeypadPeriod);
static_assert(SDL_SCANCODE_RETURN2 == usage::kReturn2);
static_assert(SDL_SCANCODE_1 == usage::kDigit1 && SDL_SCANCODE_0 == usage::kDigit0);
static_assert(SDL_SCANCODE_MINUS == usage::kMinus && SDL_SCANCODE_SLASH == usage::kSlash);
static_assert(SDL_SCANCODE_NONUSHASH == usage::kNonUsHash && SDL_SCANCODE_SPACE == usage::kSpace);
static_assert(SDL_SCANCODE_NONUSBACKSLASH == usage::kNonUsBackslash);

// KMOD_SHIFT and KMOD_CTRL each cover the left and right keys, so either side sets the bit; Alt is
// not kept here.
std::uint16_t modifier_bits(std::uint16_t sdl_mod) {
    std::uint16_t bits = 0;
    if ((sdl_mod & KMOD_SHIFT) != 0) bits |= kShift;
    if ((sdl_mod & KMOD_CTRL) != 0) bits |= kCtrl;
    return bits;
}

// Other buttons give 0, so in handle_event ORing or clearing it leaves state.buttons as it was.
std::uint16_t button_bit(std::uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            return kLeftButton;
        case SDL_BUTTON_RIGHT:
            return kRightButton;
        case SDL_BUTTON_MIDDLE:
            return kMiddleButton;
        default:
            return 0;  // the side buttons have no bit
    }
}

// A motion event carries the full held mask, so state.buttons is rebuilt from it rather than
// updated.
std::uint16_t buttons_of(std::uint32_t sdl_state) {
    std::uint16_t bits = 0;
    if ((sdl_state & SDL_BUTTON_LMASK) != 0) bits |= kLeftButton;
    if ((sdl_state & SDL_BUTTON_RMASK) != 0) bits |= kRightButton;
    if ((sdl_state & SDL_BUTTON_MMASK) != 0) bits |= kMiddleButton;
    return bits;
}

// Window pixels -> page pixels. Outside the page (a drag under mouse capture) coordinates keep
// their low 16 bits: conversion to an unsigned type is modular, so -3 becomes 65533.
// A new mask waits for the program's next frame (Input::pointer_event).
void set_mouse(Input& in, std::int32_t x, std::int32_t y, const EventState& state) {
    // Buttons and modifiers share the one mask field, ORed together.
    in.pointer_event({static_cast<std::uint16_t>(page_x(state.view, x)),
                      static_cast<std::uint16_t>(page_y(state.view, y)),
                      static_cast<std::uint16_t>(state.buttons | state.modifiers)});
}

void queue_close(Input& in) {
    in.keys.push_special(kCloseCode);
}

}  // namespace

KeyPress translate_sdl_key(const SDL_Keysym& key, std::optional<bool> alt_down) {
    // SDL's keycode of a key that types a character is that character (unshifted); other keys
    // have codes with SDLK_SCANCODE_MASK set.
    const bool typing = key.sym >= ' ' && key.sym < SDLK_SCANCODE_MASK && key.sym != SDLK_DELETE;
    // With alt_down known, Alt counts only when the window system saw Alt and SDL reports either
    // Alt; AltGr arrives as KMOD_RALT with alt_down false, so it is no Alt.
    const bool alt = alt_down ? *alt_down && (key.mod & KMOD_ALT) != 0 : (key.mod & KMOD_LALT) != 0;
    // A key that types nothing passes 0 as its character; the third flag is Num Lock.
    return translate_key(key.scancode, typing ? static_cast<char32_t>(key.sym) : 0,
                         {alt, (key.mod & KMOD_CTRL) != 0, (key.mod & KMOD_NUM) != 0});
}

bool is_mouse_event(const SDL_Event& e) {
    return e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN ||
           e.type == SDL_MOUSEBUTTONUP;
}

bool handle_event(const SDL_Event& e, Input& in, EventState& state) {
    // Read and then cleared, so only the event right after a window close sees it.
    const bool after_close = state.close_queued;
    state.close_queued = false;
    switch (e.type) {
        case SDL_KEYDOWN: {
            state.modifiers = modifier_bits(e.key.keysym.mod);
            const KeyPress k = translate_sdl_key(e.key.keysym, state.alt_at_press);
            // The window system's Alt answer holds for one press only; a later press without one
            // falls back to the left-Alt rule.
            state.alt_at_press.reset();
            // When the press already produced its byte, the SDL_TEXTINPUT that SDL sends for it
            // next is dropped.
            state.swallow_text = k.swallow_text;
            return push_key(in.keys, k);
        }
        case SDL_KEYUP:
            state.modifiers = modifier_bits(e.key.keysym.mod);
            // Cleared on release, so a press whose text never came cannot swallow the next typed
            // text.
            state.swallow_text = false;
            return false;
        case SDL_TEXTINPUT: {
            if (state.swallow_text) {
                state.swallow_text = false;
                return false;
            }
            return push_text(in.keys, e.text.text);
        }
        case SDL_MOUSEMOTION:
            state.buttons = buttons_of(e.motion.state);
            set_mouse(in, e.motion.x, e.motion.y, state);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const std::uint16_t bit = button_bit(e.button.button);
            if (e.button.state == SDL_PRESSED) {
                state.buttons = static_cast<std::uint16_t>(state.buttons | bit);
            } else {
                state.buttons = static_cast<std::uint16_t>(state.buttons & ~bit);
            }
            set_mouse(in, e.button.x, e.button.y, state);
            return true;
        }
        case SDL_WINDOWEVENT:
            // Other window events such as resize and expose are left to the caller and report no
            // input change.
            if (e.window.event != SDL_WINDOWEVENT_CLOSE) return false;
            queue_close(in);
            state.close_queued = true;
            return true;
        case SDL_QUIT:
            // Closing the last window sends a close event and then SDL_QUIT: one request.
            if (after_close) return false;
            queue_close(in);
            return true;
        default:
            return false;
    }
}

}  // namespace gfx
