// The exchange of frames between the program thread and the window thread, without a window: the
// test plays the window thread, a second thread the program where its calls block, and the clock
// moves only when the test moves it, so a call that returns before its time is caught and a call
// that returns on time needs no waiting.
#include "backends/window/frame_exchange.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <initializer_list>
#include <memory>
#include <utility>

namespace {

using gfx::FrameExchange;
using gfx::PaceClock;
using gfx::Page;
using gfx::RowBand;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Moved by hand. A call waits on the exchange's condition variable with no timeout of its own: it
// goes on only when the exchange notifies it or the clock is moved, so a missing notification
// shows as a call that does not return.
class HandClock final : public gfx::ExchangeClock {
  public:
    PaceClock::time_point now() override {
        ++reads_;
        return PaceClock::time_point(PaceClock::duration(ticks_.load()));
    }
    void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    PaceClock::time_point until, const std::function<bool()>& done) override {
        cv_ = &cv;
        mutex_ = lock.mutex();
        cv.wait(lock, [&] { return done() || now() >= until; });
    }
    // Sets the time, in milliseconds since the window started.
    void at(long long ms) {
        const auto ticks =
            std::chrono::duration_cast<PaceClock::duration>(milliseconds(ms)).count();
        if (ticks_.exchange(ticks) == ticks)
            return;  // a call waiting for a notification keeps waiting
        if (std::mutex* m = mutex_.load()) {
            // A call that looked at the old time under the lock is waiting once the lock is free.
            { std::lock_guard lock(*m); }
            cv_.load()->notify_all();
        }
    }
    // How often the clock was read: a call that waits for a time from now has read it.
    int reads() const { return reads_.load(); }

  private:
    std::atomic<PaceClock::rep> ticks_{0};
    std::atomic<int> reads_{0};
    std::atomic<std::mutex*> mutex_{nullptr};  // the exchange's, once a call has waited
    std::atomic<std::condition_variable*> cv_{nullptr};
};

constexpr milliseconds kPeriod(16);
// Long enough for a call that should block to have returned if it did not; a call that blocks
// as it should costs this much, one that wrongly returns is seen in time on any load.
constexpr auto kStillBlocked = 50ms;
// Only against a hang: a call that should go on does so at once.
constexpr auto kHang = 10s;

// A page with these rows drawn in colour 1 (the rest 0).
std::unique_ptr<Page> page_with(std::initializer_list<int> rows) {
    auto p = std::make_unique<Page>();
    for (const int y : rows) {
        for (int x = 0; x < gfx::kPageWidth; ++x)
            (*p)[static_cast<std::size_t>(y) * gfx::kPageWidth + x] = 1;
    }
    return p;
}

bool blocked(std::future<void>& call) {
    return call.wait_for(kStillBlocked) == std::future_status::timeout;
}

bool returns(std::future<void>& call) {
    return call.wait_for(kHang) == std::future_status::ready;
}

class FrameExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(exchange_->starting());
        exchange_->running([this] { ++wakes_; }, kPeriod);
    }
    // A program call a failed test left waiting goes on, so that it can be joined.
    void TearDown() override {
        exchange_->stopped();
        long long ms = 0;
        for (auto& call : calls_) {
            while (call.wait_for(10ms) != std::future_status::ready) clock_.at(ms += 86'400'000);
        }
    }

    // A call of the program thread that may block; joined after TearDown.
    template <typename F>
    std::future<void>& program(F f) {
        return calls_.emplace_back(std::async(std::launch::async, std::move(f)));
    }

    // The window thread's take at this time.
    FrameExchange::Take take_at(int ms, bool input = false) {
        clock_.at(ms);
        return exchange_->take(input, *shown_);
    }

    HandClock clock_;
    std::unique_ptr<FrameExchange> exchange_ = std::make_unique<FrameExchange>(clock_);
    std::atomic<int> wakes_{0};
    std::unique_ptr<Page> shown_ = std::make_unique<Page>();  // the window thread's page
    std::deque<std::future<void>> calls_;
};

TEST_F(FrameExchangeTest, FramesPublishedBeforeTheWindowTakesThemWakeItOnceAndArriveTogether) {
    const auto a = page_with({10});
    const auto b = page_with({10, 300});
    exchange_->show(*a, false);
    exchange_->show(*b, false);  // the window has not taken the first yet
    EXPECT_EQ(wakes_, 1);
    const auto t = take_at(0);
    EXPECT_TRUE(t.flip);
    EXPECT_EQ(t.rows, (RowBand{10, 300}));
    EXPECT_EQ(*shown_, *b);
}

TEST_F(FrameExchangeTest, AFrameFlippedWhileTheLastIsShownWaitsForItsTurn) {
    const auto a = page_with({10});
    const auto b = page_with({40});
    exchange_->show(*a, false);
    ASSERT_TRUE(take_at(0).flip);  // the window shows a; the next flip is due at 16 ms

    auto& flip = program([&] { exchange_->show(*b, true); });
    while (wakes_ < 2) std::this_thread::yield();  // b is published: the window had nothing
    const auto early = take_at(5);
    EXPECT_FALSE(early.flip) << "taken before its flip was due";
    EXPECT_EQ(*shown_, *a);
    EXPECT_EQ(exchange_->wait_limit(500ms), 11ms) << "the window waits for events until it is due";
    clock_.at(16);
    EXPECT_TRUE(blocked(flip)) << "a flip returns only once its frame is taken";

    const auto due = take_at(16);  // the clock stays: only the take can let the flip go
    EXPECT_TRUE(due.flip);
    EXPECT_EQ(due.rows, (RowBand{10, 40}));  // what changed since a
    EXPECT_EQ(*shown_, *b);
    EXPECT_TRUE(returns(flip));  // the clock is short of the flip's timeout: the take let it go
    EXPECT_EQ(wakes_, 2);
}

TEST_F(FrameExchangeTest, AStillFrameWakesNobodyAndWaitsForThePaceOnly) {
    const auto a = page_with({10});
    exchange_->show(*a, false);
    ASSERT_TRUE(take_at(0).flip);  // next flip due at 16
    const int wakes_before = wakes_;

    auto& still = program([&] { exchange_->show(*a, true); });
    EXPECT_TRUE(blocked(still)) << "an equal page returned before the display's pace";
    clock_.at(16);
    EXPECT_TRUE(returns(still));
    EXPECT_EQ(wakes_, wakes_before) << "an equal page woke the window thread";
    EXPECT_FALSE(take_at(16).flip) << "an equal page was published";

    // The pace went on: the next still frame waits for 32.
    auto& next = program([&] { exchange_->show(*a, true); });
    clock_.at(31);
    EXPECT_TRUE(blocked(next));
    clock_.at(32);
    EXPECT_TRUE(returns(next));
}

TEST_F(FrameExchangeTest, TheWindowStoppingInTheMiddleOfAFlipLetsTheProgramGoOn) {
    const auto a = page_with({10});
    auto& flip = program([&] { exchange_->show(*a, true); });
    while (wakes_ < 1) std::this_thread::yield();
    EXPECT_TRUE(blocked(flip));
    exchange_->stopped();  // the clock never reaches the flip's timeout
    EXPECT_TRUE(returns(flip));

    // Nothing waits for a window that is gone.
    const auto b = page_with({20});
    auto& after = program([&] {
        exchange_->show(*b, true);
        exchange_->wait_for_input(1h);
    });
    EXPECT_TRUE(returns(after));
}

TEST_F(FrameExchangeTest, TheProgramAsksTheWindowToEndAndWakesIt) {
    exchange_->request_quit();
    EXPECT_EQ(wakes_, 1);
    EXPECT_TRUE(take_at(0).quit);
}

TEST_F(FrameExchangeTest, AfterAStallTheNextFlipIsAPeriodLaterNotABurst) {
    const auto a = page_with({10});
    const auto b = page_with({20});
    const auto c = page_with({30});
    const auto d = page_with({40});
    exchange_->show(*a, false);
    ASSERT_TRUE(take_at(0).flip);  // due at 16

    // Taken a little late, the pace keeps its grid: the next is due at 32, not 34.
    exchange_->show(*b, false);
    ASSERT_TRUE(take_at(18).flip);
    exchange_->show(*c, false);
    EXPECT_FALSE(take_at(31).flip);
    ASSERT_TRUE(take_at(32).flip);  // due at 48

    // The program stalled until 100: its frame is taken at once, and the one after it a whole
    // period later, not at 64 and 80 in a burst to catch up.
    exchange_->show(*d, false);
    ASSERT_TRUE(take_at(100).flip);
    exchange_->show(*a, false);
    EXPECT_FALSE(take_at(101).flip);
    EXPECT_EQ(exchange_->wait_limit(500ms), 15ms);
    EXPECT_FALSE(take_at(115).flip);
    EXPECT_TRUE(take_at(116).flip);
}

TEST_F(FrameExchangeTest, APresentThatWaitedForVsyncSetsTheNextDueTime) {
    const auto a = page_with({10});
    const auto b = page_with({20});
    exchange_->show(*a, false);
    ASSERT_TRUE(take_at(0).flip);
    exchange_->presented(12ms);  // returned at 0: the next flip no sooner than 12
    exchange_->show(*b, false);
    EXPECT_FALSE(take_at(11).flip);
    EXPECT_TRUE(take_at(12).flip);
}

TEST_F(FrameExchangeTest, AProgramWaitingForInputGoesOnWhenTheWindowCountsSomeOrAtItsLimit) {
    auto& wait = program([&] { exchange_->wait_for_input(10ms); });
    take_at(0, false);
    EXPECT_TRUE(blocked(wait)) << "events that changed no input woke the program";
    take_at(0, true);
    EXPECT_TRUE(returns(wait));

    const int reads = clock_.reads();
    auto& idle = program([&] { exchange_->wait_for_input(10ms); });
    while (clock_.reads() == reads) std::this_thread::yield();  // its limit is 10 ms from 0
    clock_.at(9);
    EXPECT_TRUE(blocked(idle));
    clock_.at(10);
    EXPECT_TRUE(returns(idle));
}

TEST(FrameExchangeStart, OpeningWaitsForTheWindowThreadsAnswer) {
    for (const bool runs : {true, false}) {
        auto exchange = std::make_unique<FrameExchange>();
        ASSERT_TRUE(exchange->starting());
        auto open = std::async(std::launch::async, [&] { return exchange->wait_started(); });
        EXPECT_EQ(open.wait_for(kStillBlocked), std::future_status::timeout);
        if (runs) {
            exchange->running({}, kPeriod);
        } else {
            exchange->failed();
        }
        ASSERT_EQ(open.wait_for(kHang), std::future_status::ready);
        EXPECT_EQ(open.get(), runs);
        EXPECT_EQ(exchange->starting(), !runs) << "a second window thread while one runs";
    }
}

}  // namespace
