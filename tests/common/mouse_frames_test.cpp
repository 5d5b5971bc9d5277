// The mouse a program's frames read: every change of the button mask shows in a frame of its
// own, in order, however many came since the frame before; plain motion shows only its latest.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "input/input.hpp"

namespace gfx {
namespace {

// What the window thread does between two frames: a motion, or a new mask.
struct Event {
    bool new_mask;
    MouseState m;
};
Event motion(std::uint16_t x, std::uint16_t y, std::uint16_t mask) {
    return {false, {x, y, mask}};
}
Event buttons(std::uint16_t x, std::uint16_t y, std::uint16_t mask) {
    return {true, {x, y, mask}};
}

void apply(Input& in, const std::vector<Event>& events) {
    for (const Event& e : events) {
        if (e.new_mask) {
            in.set_mouse_new_mask(e.m);
        } else {
            in.set_mouse(e.m);
        }
    }
}

// "x y mask" of the next `n` frames.
std::vector<std::string> frames(Input& in, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const MouseState m = in.take_mouse();
        out.push_back(std::to_string(m.x) + " " + std::to_string(m.y) + " " +
                      std::to_string(m.mask));
    }
    return out;
}

TEST(MouseFrames, EachMaskChangeShowsInAFrameOfItsOwn) {
    struct Case {
        const char* name;
        std::vector<Event> before;  // taken by a frame before the events under test
        std::vector<Event> events;  // all between two frames
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"motion alone: the latest position",
         {},
         {motion(1, 1, 0), motion(5, 6, 0)},
         {"5 6 0", "5 6 0"}},
        {"a click within one frame: down, then up",
         {motion(10, 10, 0)},
         {buttons(10, 10, 1), buttons(10, 10, 0)},
         {"10 10 1", "10 10 0", "10 10 0"}},
        {"a release and the next press elsewhere within one frame",
         {buttons(100, 100, 1)},
         {buttons(100, 100, 0), motion(500, 100, 0), buttons(500, 100, 1)},
         {"100 100 0", "500 100 1", "500 100 1"}},
        {"a press at its own position, the motion after it in the next frame",
         {},
         {motion(3, 3, 0), buttons(10, 10, 1), motion(20, 25, 1)},
         {"10 10 1", "20 25 1"}},
        {"the right button joins and leaves while the left is held",
         {buttons(7, 7, 1)},
         {buttons(7, 7, 3), buttons(8, 8, 1)},
         {"7 7 3", "8 8 1", "8 8 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in;
        apply(in, c.before);
        frames(in, static_cast<int>(c.before.size()));
        apply(in, c.events);
        EXPECT_EQ(frames(in, static_cast<int>(c.want.size())), c.want);
    }
}

// A program that never reads the mouse holds no more than a bounded number of changes: the
// oldest in order, then the newest, which is also the latest state.
TEST(MouseFrames, ChangesNobodyTakesStayBounded) {
    Input in;
    for (std::uint16_t i = 1; i <= 100; ++i)
        in.set_mouse_new_mask({i, i, static_cast<std::uint16_t>(i % 2)});
    const std::vector<std::string> got = frames(in, 34);
    for (int i = 0; i < 31; ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(got[static_cast<std::size_t>(i)],
                  n + " " + n + " " + std::to_string((i + 1) % 2));
    }
    EXPECT_EQ(got[31], "100 100 0");
    EXPECT_EQ(got[32], "100 100 0");  // nothing waits any more: the latest state
    EXPECT_EQ(got[33], "100 100 0");
}

// The window thread's changes against the program's frames on two threads: in the frames every
// change shows, in order, none twice apart and none before one that came earlier (a frame that
// read the latest state and then an older change waiting would step back).
TEST(MouseFrames, FramesOnAnotherThreadSeeEveryChangeInOrder) {
    constexpr int kChanges = 1000;
    Input in;
    std::atomic<int> changes_seen{0};
    std::thread window([&] {
        for (int i = 1; i <= kChanges; ++i) {
            // Never more waiting than the bound holds: frames keep up with a person's clicks.
            while (i - changes_seen.load() > 16) std::this_thread::yield();
            const auto v = static_cast<std::uint16_t>(i);
            in.set_mouse({v, v, static_cast<std::uint16_t>((i - 1) % 2)});  // the motion to it
            in.set_mouse_new_mask({v, v, static_cast<std::uint16_t>(i % 2)});
        }
    });
    std::vector<int> seen;  // the masks' changes, by the x that came with each
    int last_x = 0, last_mask = 0;
    while (last_x != kChanges || last_mask != kChanges % 2) {
        const MouseState m = in.take_mouse();
        ASSERT_GE(m.x, last_x) << "a frame stepped back";
        if (m.mask != last_mask) {
            seen.push_back(m.x);
            changes_seen.store(static_cast<int>(seen.size()));
        }
        last_x = m.x;
        last_mask = m.mask;
    }
    window.join();
    std::vector<int> want;
    for (int i = 1; i <= kChanges; ++i) want.push_back(i);
    EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace gfx
