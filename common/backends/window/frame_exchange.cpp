/*
 * Implements the hand-over between the program and window threads. The program thread's show
 * copies changed rows into frame_ and counts them in published_. The window thread's take copies
 * the pending rows out once the pace says a flip is due, and sets taken_ to match. Every wait runs
 * on changed_ under mutex_. The status goes from closed to starting, then to running or failed,
 * then to stopped, and back to closed after the join.
 */
#include "backends/window/frame_exchange.hpp"

#include <algorithm>
#include <utility>

namespace gfx {
namespace {

class SteadyClock final : public ExchangeClock {
  public:
    PaceClock::time_point now() override { return PaceClock::now(); }
    void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    PaceClock::time_point until, const std::function<bool()>& done) override {
        cv.wait_until(lock, until, done);
    }
};

}  // namespace

ExchangeClock& steady_exchange_clock() {
    // Never destroyed: a window thread still running at exit reads it until the layer's state
    // joins it, which may be after this function's statics are gone.
    static SteadyClock* const clock = new SteadyClock;
    return *clock;
}

bool FrameExchange::starting() {
    std::lock_guard lock(mutex_);
    // A new start is allowed from failed, stopped or closed, and quit_ is cleared so that a quit
    // asked of the last window does not end the new one.
    if (status_ == Status::running) return false;
    status_ = Status::starting;
    quit_ = false;
    return true;
}

bool FrameExchange::wait_started() {
    std::unique_lock lock(mutex_);
    // Ends only when running() or failed() moves the status off starting; both of them notify
    // changed_.
    changed_.wait(lock, [&] { return status_ != Status::starting; });
    return status_ == Status::running;
}

void FrameExchange::request_quit() {
    std::lock_guard lock(mutex_);
    quit_ = true;
    wake_locked();
}

void FrameExchange::closed() {
    std::lock_guard lock(mutex_);
    status_ = Status::closed;
}

void FrameExchange::show(const Page& visual, bool flip) {
    std::unique_lock lock(mutex_);
    if (status_ != Status::running) return;
    // The comparison is against frame_, the last published page, not what the window has shown, so
    // rows still waiting are not published twice.
    const RowBand rows = changed_rows(frame_, visual);
    copy_rows(frame_, visual, rows);
    dirty_.add(rows);
    const bool waiting = published_ != taken_;  // the window has a frame to take
    // Without a flip nothing waits: rows pile up in dirty_, and one wake covers every publication
    // until the window takes them.
    if (!flip) {
        if (rows.empty()) return;
        ++published_;
        if (!waiting) wake_locked();
        return;
    }
    const auto gone = [&] { return status_ != Status::running; };
    // With an equal page and no frame pending, no take() will advance the pace, so this does it.
    // For example, with a 16 ms period and next at t=100, the call returns at 100 and next becomes
    // 116.
    if (rows.empty() && !waiting) {
        clock_.wait_until(changed_, lock, pace_.next, gone);
        pace_.advance(clock_.now());
        return;
    }
    // take() sets taken_ to published_, so taken_ >= seq holds once this frame or any later one is
    // taken.
    const std::uint64_t seq = ++published_;
    if (!waiting) wake_locked();
    clock_.wait_until(changed_, lock, clock_.now() + kFlipTimeout,
                      [&] { return taken_ >= seq || gone(); });
}

void FrameExchange::wait_for_input(PaceClock::duration limit) {
    std::unique_lock lock(mutex_);
    const std::uint64_t seen = input_events_;
    clock_.wait_until(changed_, lock, clock_.now() + limit,
                      [&] { return input_events_ != seen || status_ != Status::running; });
}

void FrameExchange::running(std::function<void()> wake, PaceClock::duration period) {
    {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
        pace_.period = period;
        pace_.next = clock_.now();
        status_ = Status::running;
    }
    changed_.notify_all();
}

void FrameExchange::failed() {
    {
        std::lock_guard lock(mutex_);
        wake_ = nullptr;
        status_ = Status::failed;
    }
    changed_.notify_all();
}

std::chrono::milliseconds FrameExchange::wait_limit(std::chrono::milliseconds idle) {
    std::lock_guard lock(mutex_);
    if (published_ == taken_) return idle;
    // The wait is rounded up so it never ends early. For example, 7.2 ms left gives 8 ms, and a
    // due time already past gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(pace_.next - clock_.now());
    return std::clamp(left, std::chrono::milliseconds(0), idle);
}

FrameExchange::Take FrameExchange::take(bool input_changed, Page& shown) {
    Take t;
    {
        std::lock_guard lock(mutex_);
        if (input_changed) ++input_events_;
        // A quit takes precedence: a frame that is due stays pending and is not flagged.
        if (quit_) {
            t.quit = true;
            return t;
        }
        const auto now = clock_.now();
        // A frame is held back until its flip is due, so the program's flip wait in show() keeps
        // the display's pace.
        if (published_ != taken_ && now >= pace_.next) {
            t.rows = dirty_;
            copy_rows(shown, frame_, t.rows);
            dirty_ = {};
            taken_ = published_;
            pace_.advance(now);
            t.flip = true;
        }
    }
    // Notified after the lock is released; this wakes a flip waiting for taken_ and any
    // wait_for_input.
    if (input_changed || t.flip) changed_.notify_all();
    return t;
}

void FrameExchange::presented(PaceClock::duration guard) {
    std::lock_guard lock(mutex_);
    // Replaces the due time that take() advanced, so it is counted from the present's return
    // rather than from the pace.
    pace_.next = clock_.now() + guard;
}

void FrameExchange::stopped() {
    {
        std::lock_guard lock(mutex_);
        wake_ = nullptr;
        // Only a running window becomes stopped; a failed status is kept, so wait_started still
        // reports the failure.
        if (status_ == Status::running) status_ = Status::stopped;
    }
    changed_.notify_all();
}

}  // namespace gfx
