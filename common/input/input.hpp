// Input shared between a backend (the window thread) and the program thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "gfx/types.hpp"
#include "input/key_ring.hpp"

namespace gfx {

struct Input {
    KeyRing keys;
    // The latest pointer position and button mask.
    std::atomic<std::uint16_t> mouse_x{0};
    std::atomic<std::uint16_t> mouse_y{0};
    std::atomic<std::uint16_t> mask{0};

    // The pointer moved with the mask as it was.
    void set_mouse(MouseState m) {
        mouse_x.store(m.x, std::memory_order_relaxed);
        mouse_y.store(m.y, std::memory_order_relaxed);
        mask.store(m.mask, std::memory_order_relaxed);
    }

    // A pointer event of the backend's (its one writer): a move keeps the latest state, a new
    // mask waits for a frame too (set_mouse_new_mask).
    void pointer_event(MouseState m) {
        if (m.mask != mask.load(std::memory_order_relaxed)) {
            set_mouse_new_mask(m);
        } else {
            set_mouse(m);
        }
    }

    // The mask changed (a button went down or up): `m` becomes the latest state, and waits as
    // well until a frame of the program takes it. A program reads the mouse once a frame, so
    // a press and its release, or a release and the next press, that both came within one
    // frame would otherwise never show: a click on a busy machine that did nothing.
    void set_mouse_new_mask(MouseState m);

    // The mouse of the program's next frame: the oldest mask change no frame has taken yet,
    // else the latest state.
    MouseState take_mouse();

  private:
    // Bounded for a program that never reads the mouse: when full, the newest change replaces
    // the one before it.
    static constexpr std::size_t kMaxChanges = 32;
    std::mutex changes_mutex_;
    std::array<MouseState, kMaxChanges> changes_{};
    std::size_t first_ = 0;  // the oldest waiting change
    std::size_t count_ = 0;
};

// The one input state of the process.
Input& input();

}  // namespace gfx
