#include "raster/palette.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace gfx {
namespace {

// Palette levels are 6-bit DAC values; four steps of 8 bits each (63 -> 252), as in 0-15.
constexpr std::uint8_t dac(int v) {
    return static_cast<std::uint8_t>(v * 4);
}

// An 8-bit level rounded to the nearest DAC level (255 -> 252).
constexpr std::uint8_t nearest_dac(std::uint8_t v) {
    return dac(std::min((v + 2) / 4, 63));
}

// The named colours (types.hpp) that no ramp holds within one DAC step in every channel. The
// ramps hold white, black, grey, red, yellow, light red and pink that closely. Light cyan
// (224, 255, 255) is paler than the palest cyan of the ramps (180, 252, 252), so its nearest
// ramp colour would be white, the very colour it is drawn beside in bezier_path; the nearest
// ramp colours of light green and light blue are a step of the hue wheel (15 degrees) off
// their hue. Rather than bend the ramps (which would move every colour near them), these
// three take entries of their own after the ramps, at DAC precision, where the entries are
// otherwise unused: each shows as itself, and any other colour maps to the ramps as before
// unless it lies nearer to one of these three.
constexpr std::array<Colour, 3> kNamedBeyondTheRamps{kLightCyan, kLightGreen, kLightBlue};
constexpr std::size_t kFirstNamedEntry = 248;  // after the ramps, 32-247
static_assert(kFirstNamedEntry + kNamedBeyondTheRamps.size() <= 256);

constexpr std::array<int, 16> kGreyRamp{0,  5,  8,  11, 14, 17, 20, 24,
                                        28, 32, 36, 40, 45, 50, 56, 63};

// One block of 24 hues running blue -> magenta -> red -> yellow -> green -> cyan -> blue,
// between a low and a high level with three steps in between.
void hue_block(Palette& p, int first, int lo, std::array<int, 3> mid, int hi) {
    const std::array<int, 5> up{lo, mid[0], mid[1], mid[2], hi};
    int i = first;
    auto put = [&](int r, int g, int b) {
        p[static_cast<std::size_t>(i++)] = {dac(r), dac(g), dac(b)};
    };
    for (int k = 0; k < 4; ++k) put(up[static_cast<std::size_t>(k)], lo, hi);  // blue -> magenta
    for (int k = 4; k > 0; --k) put(hi, lo, up[static_cast<std::size_t>(k)]);  // magenta -> red
    for (int k = 0; k < 4; ++k) put(hi, up[static_cast<std::size_t>(k)], lo);  // red -> yellow
    for (int k = 4; k > 0; --k) put(up[static_cast<std::size_t>(k)], hi, lo);  // yellow -> green
    for (int k = 0; k < 4; ++k) put(lo, hi, up[static_cast<std::size_t>(k)]);  // green -> cyan
    for (int k = 4; k > 0; --k) put(lo, up[static_cast<std::size_t>(k)], hi);  // cyan -> blue
}

Palette build_palette() {
    Palette p{};
    constexpr std::array<Colour, 16> kBase{{{0, 0, 0},
                                            {0, 0, 168},
                                            {0, 168, 0},
                                            {0, 168, 168},
                                            {168, 0, 0},
                                            {168, 0, 168},
                                            {168, 84, 0},
                                            {168, 168, 168},
                                            {84, 84, 84},
                                            {132, 132, 252},
                                            {84, 252, 84},
                                            {84, 252, 252},
                                            {252, 84, 84},
                                            {252, 84, 252},
                                            {252, 252, 84},
                                            {252, 252, 252}}};
    for (std::size_t i = 0; i < 16; ++i) p[i] = kBase[i];
    for (std::size_t i = 0; i < 16; ++i)
        p[16 + i] = {dac(kGreyRamp[i]), dac(kGreyRamp[i]), dac(kGreyRamp[i])};
    // Three intensities, each with full, medium and low saturation.
    hue_block(p, 32, 0, {16, 31, 47}, 63);
    hue_block(p, 56, 31, {39, 47, 55}, 63);
    hue_block(p, 80, 45, {49, 54, 58}, 63);
    hue_block(p, 104, 0, {7, 14, 21}, 28);
    hue_block(p, 128, 14, {17, 21, 24}, 28);
    hue_block(p, 152, 20, {22, 24, 26}, 28);
    hue_block(p, 176, 0, {4, 8, 12}, 16);
    hue_block(p, 200, 8, {10, 12, 14}, 16);
    hue_block(p, 224, 11, {12, 13, 15}, 16);
    for (std::size_t i = 0; i < kNamedBeyondTheRamps.size(); ++i) {
        const Colour c = kNamedBeyondTheRamps[i];
        p[kFirstNamedEntry + i] = {nearest_dac(c.r), nearest_dac(c.g), nearest_dac(c.b)};
    }
    // 251-255 stay black.
    return p;
}

}  // namespace

const Palette& default_palette() {
    static const Palette palette = build_palette();
    return palette;
}

std::uint8_t nearest_entry(Colour c) {
    const Palette& p = default_palette();
    int best = 0;
    int best_d = std::numeric_limits<int>::max();
    for (int i = 0; i < 256; ++i) {
        const Colour e = p[static_cast<std::size_t>(i)];
        const int dr = int{e.r} - c.r, dg = int{e.g} - c.g, db = int{e.b} - c.b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace gfx
