// SDL events -> key bytes and mouse state. Pure functions over SDL's events, so the tests feed
// them made-up events without a window. Only the window backend and its tests include this.
#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <optional>

#include "backends/view.hpp"
#include "gfx/types.hpp"
#include "input/input.hpp"
#include "input/key_translate.hpp"

namespace gfx {

// What the translation needs of an SDL key press: its position (SDL's scancodes are the HID
// usage codes), the character its keycode names, and the modifiers. SDL reports AltGr as the
// right Alt, so `alt_down` says whether the press came with Alt itself (X's Alt modifier): on
// most layouts the right Alt is AltGr, which types characters (ș, €, @, {) and is no Alt
// combination. Unknown (nullopt): only the left Alt counts as Alt.
KeyPress translate_sdl_key(const SDL_Keysym& key, std::optional<bool> alt_down = std::nullopt);

// What the event handler remembers between events.
struct EventState {
    std::uint16_t buttons = 0;    // kLeftButton | kRightButton | kMiddleButton held
    std::uint16_t modifiers = 0;  // kShift | kCtrl as last known
    bool swallow_text = false;
    bool close_queued = false;  // a window close event queued 0 107; SDL_QUIT follows it
    // Whether Alt itself was down at the key press SDL reports next, as the window system tells
    // (the window thread sets it from the press's X event, which comes just before).
    std::optional<bool> alt_at_press;
    View view;  // where the page shows in the window: pointer -> page pixels
};

bool is_mouse_event(const SDL_Event& e);

// Applies one event to the shared input. Mouse events take the Shift and Ctrl bits from
// state.modifiers, which key events set and the window thread may set from the keyboard's
// state before it hands over a mouse event. True when it queued a key or set the mouse state.
bool handle_event(const SDL_Event& e, Input& in, EventState& state);

}  // namespace gfx
