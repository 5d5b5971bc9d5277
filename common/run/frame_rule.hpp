// When the program takes its input, as every backend sees it.
#pragma once

#include <cstdint>

namespace gfx {

// When a new frame of input begins: at every read of the mouse x, and at every wait for a key
// with the queue empty (a blocking read, or the second poll in a row without a mouse read).
// A script's next line is played there (headless, a replay in the browser); a recording writes
// one.
struct FrameRule {
    bool waiting = false;
    bool on_mouse_read() {
        waiting = false;
        return true;
    }
    bool on_key_queue_empty(bool blocking) {
        if (blocking || waiting) {
            waiting = false;
            return true;
        }
        waiting = true;
        return false;
    }
};

// Where a live program (a window, the browser's page) waits for input instead of spinning: a
// loop that looks at its input again without having flipped a page since it last looked there
// only polls (an editor with no button down), and so does a blocking key read. A loop that
// flips is paced by its flips and never waits here. Counted apart for the mouse and the keys,
// since a frame loop may read both once per flip.
class PollRule {
  public:
    void flipped() { ++flips_; }
    // True when the program should wait for input (or a short while) before it reads.
    bool on_mouse_read() {
        const bool idle = flips_ == flips_at_mouse_read_;
        flips_at_mouse_read_ = flips_;
        return idle;
    }
    bool on_key_queue_empty(bool blocking) {
        const bool idle = blocking || flips_ == flips_at_key_poll_;
        flips_at_key_poll_ = flips_;
        return idle;
    }

  private:
    std::uint64_t flips_ = 0;
    std::uint64_t flips_at_mouse_read_ = 0;
    std::uint64_t flips_at_key_poll_ = 0;
};

}  // namespace gfx
