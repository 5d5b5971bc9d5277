// The Shift and Ctrl bits of the mask come from the X pointer event itself: the keyboard's state
// at that mouse message, even when the keys were pressed while another window had the focus.
#include <gtest/gtest.h>

#include "sdl_keys.hpp"
// After the others: Xlib's macros (KeyPress, None, ...) would clash with their names.
#include <SDL_syswm.h>

#include <string>

namespace gfx {
namespace {

// An SDL_SYSWMEVENT around an X event, as SDL queues it before the mouse event it translates.
struct RawX {
    SDL_SysWMmsg msg{};
    SDL_Event event{};
    RawX(int type, unsigned int state) {
        SDL_VERSION(&msg.version);
        msg.subsystem = SDL_SYSWM_X11;
        msg.msg.x11.event.type = type;
        if (type == MotionNotify) msg.msg.x11.event.xmotion.state = state;
        if (type == ButtonPress) msg.msg.x11.event.xbutton.state = state;
        if (type == EnterNotify) msg.msg.x11.event.xcrossing.state = state;
        if (type == KeyRelease) msg.msg.x11.event.xkey.state = state;
        event.type = SDL_SYSWMEVENT;
        event.syswm.msg = &msg;
    }
};

std::string mouse_after(EventState& state, Input& in, int type, unsigned int x_state) {
    RawX raw(type, x_state);
    EXPECT_FALSE(handle_event(raw.event, in, state));  // the mouse event after it reports
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 20;
    handle_event(motion, in, state);
    return std::to_string(in.mask.load());
}

TEST(PointerModifiers, FollowTheXPointerEventNotTheLastKeyEvent) {
    Input in;
    EventState state;  // no key event seen: as if Shift went down in another window
    EXPECT_EQ(mouse_after(state, in, MotionNotify, ShiftMask), "8");
    EXPECT_EQ(mouse_after(state, in, MotionNotify, ControlMask | Button1Mask | Mod1Mask), "16");
    EXPECT_EQ(mouse_after(state, in, ButtonPress, ShiftMask | ControlMask), "24");
    EXPECT_EQ(mouse_after(state, in, EnterNotify, 0), "0");
    // A key event of X is no pointer event: the modifiers stay as the pointer last reported.
    EXPECT_EQ(mouse_after(state, in, EnterNotify, ShiftMask), "8");
    EXPECT_EQ(mouse_after(state, in, KeyRelease, 0), "8");
}

}  // namespace
}  // namespace gfx
