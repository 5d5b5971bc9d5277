// The programs' extended-precision math, printed in full: the Lagrange curve of many seeds and
// every regression model's fit and curve at several sample sizes, the nodes and pairs drawn as
// the programs draw them for a seed. Built for the desktop and, from the very objects of the
// site's programs, for node; extended_curves_test.py compares the two.
//
// One line per curve: "lagrange SEED" and the samples as x (the double's bits) and y;
// "regression MODEL COUNT SEED" and b0, b1, b2 and the value at every column from 1 to 799
// (the doubles' bits), "-" where there is none.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "lagrange.hpp"
#include "models.hpp"
#include "random.hpp"

namespace {

// The programs' window: random_int(max_x()) and random_int(max_y()).
constexpr std::uint32_t kMaxX = 799;
constexpr std::uint32_t kMaxY = 599;

unsigned long long bits_of(double d) {
    std::uint64_t b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// As lagrange_interpolation draws one set: ten nodes, then the curve from the leftmost to the
// rightmost.
void lagrange_curve(std::uint32_t seed) {
    std::mt19937 generator(seed);
    lagrange::Nodes nodes;
    std::int32_t xmin = kMaxX, xmax = 0;
    for (int i = 0; i < lagrange::kNodeCount; ++i) {
        nodes.x[i] = static_cast<std::int32_t>(gfx::random_below(generator, kMaxX));
        nodes.y[i] = static_cast<std::int32_t>(gfx::random_below(generator, kMaxY));
        if (nodes.x[i] > xmax) xmax = nodes.x[i];
        if (nodes.x[i] < xmin) xmin = nodes.x[i];
    }
    const lagrange::Samples curve = lagrange::sample_curve(nodes, xmin, xmax);
    std::printf("lagrange %u", seed);
    for (int k = 0; k < curve.count; ++k) {
        const lagrange::Sample& s = curve.at[static_cast<std::size_t>(k)];
        if (s.y) {
            std::printf(" %016llx:%d", bits_of(s.x), *s.y);
        } else {
            std::printf(" %016llx:-", bits_of(s.x));
        }
    }
    std::printf("\n");
}

// As regression draws its first sample after the seed: the pairs, the fit, the curve.
void regression_curve(std::int32_t model, std::int32_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    regression::Sums sums;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto x = static_cast<double>(gfx::random_below(generator, kMaxX));
        const auto y = static_cast<double>(gfx::random_below(generator, kMaxY));
        regression::add_pair(sums, model, x, y);
    }
    std::printf("regression %d %d %u", model, count, seed);
    const std::optional<regression::Coefficients> c = regression::fit(model, sums, count);
    if (!c) {
        std::printf(" -\n");
        return;
    }
    std::printf(" %016llx %016llx %016llx", bits_of(c->b0), bits_of(c->b1), bits_of(c->b2));
    for (std::int32_t j = 1; j <= static_cast<std::int32_t>(kMaxX); ++j) {
        const std::optional<double> v = regression::curve_value(model, *c, j);
        if (v) {
            std::printf(" %016llx", bits_of(*v));
        } else {
            std::printf(" -");
        }
    }
    std::printf("\n");
}

}  // namespace

int main() {
    for (std::uint32_t seed = 1; seed <= 1000; ++seed) lagrange_curve(seed);
    for (std::int32_t model = regression::kLinear; model <= regression::kParabolic; ++model) {
        for (std::int32_t count : {10, 1000, 30000, 100000}) {
            for (std::uint32_t seed : {4u, 9u}) regression_curve(model, count, seed);
        }
    }
    return 0;
}
