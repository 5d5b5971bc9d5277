// Browser input -> the layer's input. The page's script hands each keyboard and pointer event
// over as one line of text, taken from its queue whenever the program yields to the browser;
// turning it into key bytes and the mouse state is plain C++, shared with the window backend
// where it can be (key translation, the view), and checked by the desktop's tests.
//
//   k <TAB> CODE <TAB> KEY <TAB> FLAGS     a keydown: KeyboardEvent.code and .key; FLAGS four
//                                          0/1 characters: Alt, Ctrl, Shift, Num Lock
//   p <TAB> X <TAB> Y <TAB> W <TAB> H <TAB> BUTTONS <TAB> FLAGS
//                                          a pointer event: position in the canvas's device
//                                          pixels (negative or beyond W x H during a captured
//                                          drag), the canvas's size in device pixels,
//                                          PointerEvent.buttons, FLAGS two 0/1: Shift, Ctrl
#pragma once

#include <cstdint>
#include <string_view>

#include "input/input.hpp"

namespace gfx {

// The HID usage code of the key a KeyboardEvent.code names ("KeyD", "ArrowUp", "Numpad7");
// 0 for a key the translation does not need.
int dom_code_usage(std::string_view code);

struct DomState {
    std::uint16_t buttons = 0;  // the mouse state keeps them between pointer events
};

// Applies one event line; true when it queued a key or set the mouse state. A line that is
// not a valid event changes nothing.
bool apply_dom_event(std::string_view line, Input& in, DomState& state);

}  // namespace gfx
