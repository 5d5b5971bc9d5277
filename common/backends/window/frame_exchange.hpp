// How the program thread hands its pages to the window thread, and how a flip keeps the display's
// pace. The program publishes the rows of its visual page that differ from the newest frame; at a
// flip it then waits until the window thread has taken them, which happens when the flip is due.
// A flip of an equal page (an idle frame loop) wakes nobody: it only waits for the pace.
//
// No SDL here: the window thread hands over its wake-up (an SDL event) when it runs, and the clock
// is injected, so tests drive both threads' sides by hand. Everything is under one mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "backends/scale.hpp"
#include "raster/page.hpp"

namespace gfx {

using PaceClock = std::chrono::steady_clock;

// Time as the exchange reads it and waits for it.
class ExchangeClock {
  public:
    virtual ~ExchangeClock() = default;
    virtual PaceClock::time_point now() = 0;
    // Waits on `cv`, whose mutex `lock` holds, until `done()` or until now() reaches `until`.
    virtual void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            PaceClock::time_point until, const std::function<bool()>& done) = 0;
};

// The steady clock, waited for by the condition variable itself.
ExchangeClock& steady_exchange_clock();

// The display's pace: when the next flip is due.
struct Pace {
    PaceClock::time_point next{};
    PaceClock::duration period{};

    // A flip happened at `now`: the next is due a period after the last due time, or a period
    // after now when the program fell behind (a stall is not caught up with a burst of flips).
    void advance(PaceClock::time_point now) {
        next += period;
        if (next < now) next = now + period;
    }
};

class FrameExchange {
  public:
    // A flip never waits longer for the window to take its frame, whatever the window does.
    static constexpr auto kFlipTimeout = std::chrono::milliseconds(100);

    explicit FrameExchange(ExchangeClock& clock = steady_exchange_clock()) : clock_(clock) {}
    FrameExchange(const FrameExchange&) = delete;
    FrameExchange& operator=(const FrameExchange&) = delete;

    // ---- The program thread.

    // A window thread is about to start; false when one runs already.
    bool starting();
    // Waits until the window thread has said whether it runs.
    bool wait_started();
    // The window thread ends at its next look (it is woken for it).
    void request_quit();
    // The window thread has ended and been joined.
    void closed();
    // `visual` is the visual page now. Its rows that differ from the newest frame are published
    // (waking the window thread when it had no frame to take); a flip then waits until the window
    // has taken them, at most kFlipTimeout. A flip of an equal page with nothing waiting waits
    // only until the flip is due. Returns at once while no window runs.
    void show(const Page& visual, bool flip);
    // Sleeps up to `limit`, less when the window thread counts new input meanwhile.
    void wait_for_input(PaceClock::duration limit);

    // ---- The window thread.

    // The window shows. `wake` interrupts the window thread's wait for events; it is called with
    // the exchange's lock held, so stopped() cannot pass while it runs. Flips are due from now on,
    // a `period` apart.
    void running(std::function<void()> wake, PaceClock::duration period);
    // The window could not be made: the program thread's wait_started says so.
    void failed();
    // How long the window thread may wait for events: until the next flip is due when a frame
    // waits to be taken, else `idle`; never more than `idle`.
    std::chrono::milliseconds wait_limit(std::chrono::milliseconds idle);

    struct Take {
        bool quit = false;  // the program asked the window to end
        bool flip = false;  // a frame was taken
        RowBand rows;       // its rows that changed since the frame taken before
    };
    // After a batch of events. `input_changed`: they changed the Input (a program waiting for
    // input goes on). When a published frame waits and its flip is due, its changed rows are
    // copied into `shown`, the window thread's own page, and the flip after it is due a period
    // later.
    Take take(bool input_changed, Page& shown);
    // A present that waited for the display's vertical sync has just returned: the next flip is
    // due no sooner than `guard` from now, so a vsync that stops waiting cannot run the program
    // faster than the display.
    void presented(PaceClock::duration guard);
    // The window thread stops: no more wake-ups (SDL is going), and a program waiting for a flip
    // goes on at once.
    void stopped();

  private:
    enum class Status { closed, starting, running, failed, stopped };

    void wake_locked() {
        if (wake_) wake_();
    }

    ExchangeClock& clock_;
    std::mutex mutex_;
    std::condition_variable changed_;  // a status change, a frame taken or new input
    Status status_ = Status::closed;
    bool quit_ = false;
    std::function<void()> wake_;      // empty while no window runs
    Page frame_{};                    // the newest published visual page
    RowBand dirty_;                   // rows of frame_ the window thread has not taken yet
    std::uint64_t published_ = 0;     // counts flips and publications of frame_
    std::uint64_t taken_ = 0;         // the newest count the window thread has taken
    std::uint64_t input_events_ = 0;  // counts batches of events that changed the Input
    Pace pace_;
};

}  // namespace gfx
