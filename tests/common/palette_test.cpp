#include "raster/palette.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using gfx::Colour;

// For failure messages.
std::string show(Colour c) {
    std::ostringstream os;
    os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
    return os.str();
}

TEST(Palette, FirstSixteenEntriesAreTheClassicColours) {
    const gfx::Palette& p = gfx::default_palette();
    const Colour classic[16] = {{0, 0, 0},     {0, 0, 168},     {0, 168, 0},    {0, 168, 168},
                                {168, 0, 0},   {168, 0, 168},   {168, 84, 0},   {168, 168, 168},
                                {84, 84, 84},  {132, 132, 252}, {84, 252, 84},  {84, 252, 252},
                                {252, 84, 84}, {252, 84, 252},  {252, 252, 84}, {252, 252, 252}};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[static_cast<std::size_t>(i)], classic[i]) << i;
}

TEST(Palette, EntriesSixteenToThirtyOneAreAGreyRamp) {
    const gfx::Palette& p = gfx::default_palette();
    // The 6-bit DAC levels of the ramp, times four.
    const int levels[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint8_t>(levels[i] * 4);
        EXPECT_EQ(p[static_cast<std::size_t>(16 + i)], (Colour{v, v, v})) << 16 + i;
    }
}

// The chroma of a colour (largest channel minus smallest) and its hue in degrees, 0 <= hue <
// 360 (meaningless for a grey, whose chroma is 0).
int chroma(Colour c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}
double hue(Colour c) {
    const double r = c.r, g = c.g, b = c.b, d = chroma(c);
    const double mx = std::max({r, g, b});
    if (d == 0) return 0;
    if (mx == r) return 60 * std::fmod((g - b) / d + 6, 6.0);
    if (mx == g) return 60 * ((b - r) / d + 2);
    return 60 * ((r - g) / d + 4);
}
double hue_difference(Colour a, Colour b) {
    const double d = std::fabs(hue(a) - hue(b));
    return std::min(d, 360 - d);
}
int distance2(Colour a, Colour b) {
    const int dr = int{a.r} - b.r, dg = int{a.g} - b.g, db = int{a.b} - b.b;
    return dr * dr + dg * dg + db * db;
}

// Every colour a program names: the constants of types.hpp (the programs use no other).
struct Named {
    const char* name;
    Colour c;
};
constexpr Named kNamed[] = {
    {"white", gfx::kWhite},
    {"black", gfx::kBlack},
    {"red", gfx::kRed},
    {"yellow", gfx::kYellow},
    {"light red", gfx::kLightRed},
    {"light green", gfx::kLightGreen},
    {"light blue", gfx::kLightBlue},
    {"light cyan", gfx::kLightCyan},
    {"pink", gfx::kPink},
    {"grey", gfx::kGrey},
};

// Each named colour shows as an entry that
// - is nearer to it than to any other named colour, so no two look alike on the page;
// - reads as its hue: a grey shows as an exact grey; a chromatic colour as an entry whose hue
//   is within half a step of the ramps' 24-hue wheel (7.5 degrees) of its own, with at least
//   three quarters of its chroma, so that it is not washed out towards grey or white;
// - lies within one DAC step (4) of it in every channel.
TEST(Palette, EveryNamedColourShowsAsItselfAndNoOther) {
    const gfx::Palette& p = gfx::default_palette();
    for (const Named& n : kNamed) {
        SCOPED_TRACE(n.name);
        const Colour e = p[gfx::nearest_entry(n.c)];
        for (const Named& other : kNamed) {
            if (&other == &n) continue;
            EXPECT_LT(distance2(e, n.c), distance2(e, other.c))
                << "entry " << show(e) << " is no nearer to " << n.name << " than to "
                << other.name;
        }
        if (chroma(n.c) == 0) {
            EXPECT_EQ(chroma(e), 0) << "entry " << show(e);
        } else {
            EXPECT_LE(hue_difference(e, n.c), 7.5) << "entry " << show(e) << " hue " << hue(e);
            EXPECT_GE(4 * chroma(e), 3 * chroma(n.c))
                << "entry " << show(e) << " chroma " << chroma(e);
        }
        EXPECT_LE(std::abs(int{e.r} - n.c.r), 4) << "entry " << show(e);
        EXPECT_LE(std::abs(int{e.g} - n.c.g), 4) << "entry " << show(e);
        EXPECT_LE(std::abs(int{e.b} - n.c.b), 4) << "entry " << show(e);
    }
}

// Pictures and end-to-end tests rely on these: white shows as the classic white, grey and
// black as themselves.
TEST(Palette, WhiteGreyAndBlackAreClassicEntries) {
    EXPECT_EQ(gfx::nearest_entry(gfx::kWhite), 15);
    EXPECT_EQ(gfx::nearest_entry(gfx::kGrey), 7);
    EXPECT_EQ(gfx::nearest_entry(gfx::kBlack), 0);
}

TEST(Palette, ExactEntriesMapToThemselves) {
    const gfx::Palette& p = gfx::default_palette();
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t got = gfx::nearest_entry(p[static_cast<std::size_t>(i)]);
        EXPECT_EQ(p[got], p[static_cast<std::size_t>(i)]) << i;
        EXPECT_LE(got, i);  // ties go to the lower index
    }
}

}  // namespace
