// The browser's keyboard and pointer events, as the page hands them to the layer: the same key
// bytes as the window queues for the same keys, the pointer in page pixels.
#include "backends/web/dom_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gfx {
namespace {

struct Page {
    Input in;
    DomState state;
    bool send(const std::string& line) { return apply_dom_event(line, in, state); }
    std::vector<int> keys() {
        std::vector<int> out;
        while (const auto k = in.keys.pop()) out.push_back(*k);
        return out;
    }
    std::string mouse() const {
        return std::to_string(in.mouse_x.load()) + " " + std::to_string(in.mouse_y.load()) + " " +
               std::to_string(in.mask.load());
    }
};

std::string key(const std::string& code, const std::string& k, const std::string& flags = "0000") {
    return "k\t" + code + "\t" + k + "\t" + flags;
}

TEST(DomInput, KeysGiveTheBytesTheWindowQueues) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<int> bytes;
    };
    const std::vector<Case> cases = {
        {"a letter", key("KeyA", "a"), {'a'}},
        {"shifted", key("KeyA", "A", "0010"), {'A'}},
        {"space", key("Space", " "), {' '}},
        {"a digit", key("Digit7", "7"), {'7'}},
        {"enter", key("Enter", "Enter"), {13}},
        {"keypad enter", key("NumpadEnter", "Enter"), {13}},
        {"esc", key("Escape", "Escape"), {27}},
        {"backspace", key("Backspace", "Backspace"), {8}},
        {"tab", key("Tab", "Tab"), {9}},
        {"up", key("ArrowUp", "ArrowUp"), {0, 72}},
        {"page down", key("PageDown", "PageDown"), {0, 81}},
        {"F1", key("F1", "F1"), {0, 59}},
        {"F10", key("F10", "F10"), {0, 68}},
        {"F12", key("F12", "F12"), {0, 134}},
        {"alt F4", key("F4", "F4", "1000"), {0, 107}},
        {"alt d", key("KeyD", "d", "1000"), {0, 32}},
        {"alt d, russian layout", key("KeyD", "\xD0\xB2", "1000"), {0, 32}},
        {"alt on the azerty A key", key("KeyQ", "a", "1000"), {0, 16}},
        {"alt 1", key("Digit1", "1", "1000"), {0, 120}},
        {"alt 0", key("Digit0", "0", "1000"), {0, 129}},
        {"alt minus", key("Minus", "-", "1000"), {0, 130}},
        {"alt space", key("Space", " ", "1000"), {' '}},
        {"alt on the numpad's plus: its character", key("NumpadAdd", "+", "1001"), {'+'}},
        {"ctrl space", key("Space", " ", "0100"), {' '}},
        {"ctrl [", key("BracketLeft", "[", "0100"), {27}},
        {"ctrl shift 6", key("Digit6", "^", "0110"), {30}},
        {"ctrl 1", key("Digit1", "1", "0100"), {'1'}},
        {"ctrl c", key("KeyC", "c", "0100"), {3}},
        {"ctrl on the azerty A key", key("KeyQ", "a", "0100"), {1}},
        {"ctrl c, russian layout", key("KeyC", "\xD1\x81", "0100"), {3}},
        {"keypad 8, num lock off", key("Numpad8", "ArrowUp"), {0, 72}},
        {"keypad 8, num lock on", key("Numpad8", "8", "0001"), {'8'}},
        {"keypad 0, num lock off", key("Numpad0", "Insert"), {0, 82}},
        {"e acute", key("Digit2", "\xC3\xA9"), {0xE9}},
        {"a breve", key("BracketLeft", "\xC4\x83"), {'?'}},
        // AltGr+E: the page reports AltGr (Ctrl+Alt on some systems) as neither.
        {"euro sign", key("KeyE", "\xE2\x82\xAC"), {'?'}},
        {"cyrillic ha", key("BracketLeft", "\xD1\x85"), {'?'}},
        {"a modifier alone", key("ShiftLeft", "Shift", "0010"), {}},
        {"a dead key", key("BracketRight", "Dead"), {}},
    };
    for (const Case& c : cases) {
        Page p;
        EXPECT_EQ(p.send(c.line), !c.bytes.empty()) << c.name;
        EXPECT_EQ(p.keys(), c.bytes) << c.name;
    }
}

TEST(DomInput, ThePointerMapsToPagePixelsAsInTheWindow) {
    Page p;
    EXPECT_EQ(p.mouse(), "0 0 0");  // before the pointer first moves
    EXPECT_TRUE(p.send("p\t120\t80\t800\t600\t0\t00"));
    EXPECT_EQ(p.mouse(), "120 80 0");
    EXPECT_TRUE(p.send("p\t3\t1199\t1600\t1200\t1\t00"));  // the canvas shown twice as large
    EXPECT_EQ(p.mouse(), "1 599 1");
    EXPECT_TRUE(p.send("p\t-3\t10\t1600\t1200\t1\t10"));  // captured past the left edge, Shift
    EXPECT_EQ(p.mouse(), "65534 5 9");
    EXPECT_TRUE(p.send("p\t500\t10\t1000\t750\t3\t01"));  // both buttons, Ctrl
    EXPECT_EQ(p.mouse(), "400 8 19");
    EXPECT_TRUE(p.send("p\t500\t10\t1000\t750\t4\t00"));  // the middle button
    EXPECT_EQ(p.mouse(), "400 8 4");
    EXPECT_TRUE(p.send("p\t500\t10\t1000\t750\t8\t00"));  // a side button has no bit
    EXPECT_EQ(p.mouse(), "400 8 0");
}

// The page hands the program its events while the program yields, once a frame: a click made
// meanwhile (down and up) must still show in a frame of its own.
TEST(DomInput, AClickBetweenTwoFramesShowsInAFrame) {
    Page p;
    EXPECT_TRUE(p.send("p\t100\t100\t800\t600\t0\t00"));
    EXPECT_TRUE(p.send("p\t120\t80\t800\t600\t1\t00"));
    EXPECT_TRUE(p.send("p\t130\t90\t800\t600\t1\t00"));  // dragged while held
    EXPECT_TRUE(p.send("p\t140\t95\t800\t600\t0\t00"));
    const MouseState pressed = p.in.take_mouse();
    EXPECT_EQ(pressed.mask, 1);
    EXPECT_EQ(pressed.x, 120);
    const MouseState released = p.in.take_mouse();
    EXPECT_EQ(released.mask, 0);
    EXPECT_EQ(released.x, 140);
    EXPECT_EQ(p.in.take_mouse().x, 140);  // then the latest
}

TEST(DomInput, ALineThatIsNoEventChangesNothing) {
    Page p;
    for (const char* bad :
         {"", "x\t1", "p\t1\t2", "p\ta\t2\t800\t600\t0\t00", "p\t1\t2\t800\t600\t0x1\t00"}) {
        EXPECT_FALSE(p.send(bad)) << bad;
    }
    EXPECT_EQ(p.mouse(), "0 0 0");
    EXPECT_TRUE(p.keys().empty());
}

}  // namespace
}  // namespace gfx
