// The random reduction: the desktop's pictures must not change, and the browser build must
// draw the same numbers from the same seed whatever its standard library does.
#include "random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The standard library this runs with (the desktop's) gives the numbers every seed has always
// given; the reduction must give them too, for small and large ranges and for the ranges where
// redraws happen most (just above a power of two, and 2^31 + 1).
TEST(RandomBelow, GivesWhatTheDesktopsLibraryGaveForEverySeedAndRange) {
    const std::vector<std::uint32_t> ranges = {
        1, 2, 3, 7, 11, 798, 799, 598, 1000, 65537, (1u << 31) + 1, 3000000000u, 0xFFFFFFFFu};
    for (const std::uint32_t seed : {1u, 7u, 1234u, 4294967295u}) {
        for (const std::uint32_t k : ranges) {
            std::mt19937 ours(seed);
            std::mt19937 library(seed);
            std::uniform_int_distribution<std::uint32_t> reference(0, k - 1);
            for (int i = 0; i < 2000; ++i) {
                ASSERT_EQ(gfx::random_below(ours, k), reference(library))
                    << "seed " << seed << ", k " << k << ", draw " << i;
            }
        }
    }
}

TEST(RandomBelow, StaysInRangeAndReachesBothEnds) {
    std::mt19937 g(42);
    bool low = false, high = false;
    for (int i = 0; i < 100000; ++i) {
        const std::uint32_t v = gfx::random_below(g, 5);
        ASSERT_LT(v, 5u);
        low = low || v == 0;
        high = high || v == 4;
    }
    EXPECT_TRUE(low && high);
}

}  // namespace
