#include "input/input.hpp"

namespace gfx {

// Under the lock with the latest state too: a frame that finds no change waiting reads a
// latest state whose change is not waiting either, so no frame takes one change twice.
void Input::set_mouse_new_mask(MouseState m) {
    std::lock_guard lock(changes_mutex_);
    if (count_ < kMaxChanges) {
        changes_[(first_ + count_) % kMaxChanges] = m;
        ++count_;
    } else {
        changes_[(first_ + count_ - 1) % kMaxChanges] = m;
    }
    set_mouse(m);
}

MouseState Input::take_mouse() {
    std::lock_guard lock(changes_mutex_);
    if (count_ > 0) {
        const MouseState m = changes_[first_];
        first_ = (first_ + 1) % kMaxChanges;
        --count_;
        return m;
    }
    return {mouse_x.load(std::memory_order_relaxed), mouse_y.load(std::memory_order_relaxed),
            mask.load(std::memory_order_relaxed)};
}

}  // namespace gfx
