// What every backend shares about a run: where a frame of input begins, where a live program waits
// for input instead of spinning, and which seed a seed_random gets.
#include <gtest/gtest.h>

#include <string>

#include "input/script.hpp"
#include "run/frame_rule.hpp"
#include "run/run_settings.hpp"

namespace {

// Events: M a mouse read, P a poll that found no key, B a blocking read that found none, F a
// flip. Answers: one character per event, 'y' where the rule says yes, '.' where it says no,
// ' ' for a flip.
std::string answers(const std::string& events, auto& rule) {
    std::string out;
    for (const char e : events) {
        if (e == 'F') {
            rule.flipped();
            out += ' ';
            continue;
        }
        const bool yes = e == 'M' ? rule.on_mouse_read() : rule.on_key_queue_empty(e == 'B');
        out += yes ? 'y' : '.';
    }
    return out;
}

struct Flipless {
    gfx::FrameRule rule;
    void flipped() {}
    bool on_mouse_read() { return rule.on_mouse_read(); }
    bool on_key_queue_empty(bool blocking) { return rule.on_key_queue_empty(blocking); }
};

TEST(FrameRule, AFrameBeginsAtAMouseReadAndAtAWaitForAKey) {
    const struct {
        const char* events;
        const char* frames;
    } cases[] = {
        {"MM", "yy"},   {"PPPP", ".y.y"},  // a polling loop without mouse reads: every second poll
        {"PMP", ".y."},                    // a mouse read between two polls: they are not in a row
        {"BB", "yy"},   {"PB", ".y"},
    };
    for (const auto& c : cases) {
        Flipless rule;
        EXPECT_EQ(answers(c.events, rule), c.frames) << c.events;
    }
}

TEST(PollRule, ALoopWaitsForInputOnlyWhenItShowedNothingSinceItLastLooked) {
    const struct {
        const char* events;
        const char* waits;
    } cases[] = {
        {"MPFMPFMP", "yy .. .."},  // a frame loop: paced by its flips after the first look
        {"MPMPMP", "yyyyyy"},      // an editor with no button down polls: it waits
        {"FBBFB", " yy y"},        // a blocking read always waits
        {"MFMM", "y .y"},          // the mouse and the keys are counted apart
        {"PFPP", "y .y"},
        {"PFBP", "y yy"},  // a flip, then a blocking read and a poll: nothing shown between
    };
    for (const auto& c : cases) {
        gfx::PollRule rule;
        EXPECT_EQ(answers(c.events, rule), c.waits) << c.events;
    }
}

TEST(RunSettings, SeedsComeFromTheScriptThenTheSettingThenTheClock) {
    gfx::RunSettings s;
    s.script.emplace("seed 5\nseed 6\n1 2 0\n");
    s.seed = 9;
    EXPECT_EQ(s.next_seed(), 5u);
    EXPECT_EQ(s.next_seed(), 6u);
    EXPECT_EQ(s.next_seed(), 9u);
    EXPECT_EQ(s.next_seed(), 9u);

    gfx::RunSettings clock;
    const std::uint32_t before = gfx::clock_seed();
    const std::uint32_t seed = clock.next_seed();
    EXPECT_LE(seed - before, gfx::clock_seed() - before);  // read between the two (mod 2^32)
}

}  // namespace
