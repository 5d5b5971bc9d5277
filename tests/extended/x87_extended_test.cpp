// x87::Extended against the desktop's own long double, the x87's 80-bit type: every operation,
// conversion and comparison gives the same bits, over tables of edge cases and millions of
// seeded random operands; log and exp against the C library's logl and expl.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "gfx/extended.hpp"
#include "models.hpp"
#include "random.hpp"

namespace {

using X87Extended = x87::Extended;

static_assert(gfx::kLongDoubleIsX87, "the reference is the desktop's 80-bit long double");
static_assert(std::is_same_v<gfx::Extended, long double>);

// --- the two types, bit for bit ------------------------------------------------------------

long double to_fpu(X87Extended v) {
    long double h = 0;
    const std::uint64_t m = v.mantissa();
    const std::uint16_t se = v.sign_exponent();
    std::memcpy(&h, &m, sizeof m);
    std::memcpy(reinterpret_cast<unsigned char*>(&h) + sizeof m, &se, sizeof se);
    return h;
}

X87Extended from_fpu(long double h) {
    std::uint64_t m = 0;
    std::uint16_t se = 0;
    std::memcpy(&m, &h, sizeof m);
    std::memcpy(&se, reinterpret_cast<const unsigned char*>(&h) + sizeof m, sizeof se);
    return X87Extended::from_bits(se, m);
}

X87Extended bits(std::uint16_t sign_exponent, std::uint64_t mantissa) {
    return X87Extended::from_bits(sign_exponent, mantissa);
}

bool same(X87Extended a, X87Extended b) {
    return a.sign_exponent() == b.sign_exponent() && a.mantissa() == b.mantissa();
}

std::uint64_t double_bits(double d) {
    std::uint64_t b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

double double_of(std::uint64_t b) {
    double d = 0;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

std::string show(X87Extended v) {
    char s[40];
    std::snprintf(s, sizeof s, "%04x:%016llx", v.sign_exponent(),
                  static_cast<unsigned long long>(v.mantissa()));
    return s;
}

// Collects disagreements: the first few in full, then only their number, so that a broken
// operation over a million operands reports readably.
class Mismatches {
  public:
    void add(const std::string& what) {
        if (++count_ <= 8) text_ += "\n  " + what;
    }
    ::testing::AssertionResult result() const {
        if (count_ == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count_ << " disagreements:" << text_;
    }

  private:
    long count_ = 0;
    std::string text_;
};

// --- the operations, in the FPU and in software ----------------------------------------------

enum class Op { kAdd, kSub, kMul, kDiv };
constexpr Op kOps[] = {Op::kAdd, Op::kSub, Op::kMul, Op::kDiv};
constexpr const char* kOpNames[] = {"+", "-", "*", "/"};

// Through volatile operands, so that the compiler folds nothing: its own arithmetic is not the
// FPU's where NaNs meet.
X87Extended fpu(Op op, X87Extended a, X87Extended b) {
    volatile long double x = to_fpu(a), y = to_fpu(b);
    switch (op) {
        case Op::kAdd:
            return from_fpu(x + y);
        case Op::kSub:
            return from_fpu(x - y);
        case Op::kMul:
            return from_fpu(x * y);
        case Op::kDiv:
            return from_fpu(x / y);
    }
    return {};
}

X87Extended software(Op op, X87Extended a, X87Extended b) {
    switch (op) {
        case Op::kAdd:
            return a + b;
        case Op::kSub:
            return a - b;
        case Op::kMul:
            return a * b;
        case Op::kDiv:
            return a / b;
    }
    return {};
}

void check_all_ops(X87Extended a, X87Extended b, Mismatches& m) {
    for (Op op : kOps) {
        const X87Extended want = fpu(op, a, b), got = software(op, a, b);
        if (!same(want, got)) {
            m.add(show(a) + " " + kOpNames[static_cast<int>(op)] + " " + show(b) + ": FPU " +
                  show(want) + ", software " + show(got));
        }
    }
}

// Values at every edge of the format, both signs: zeros, denormals and pseudo-denormals, the
// ends of the normal range, values whose sums and products tie, infinities, NaNs of both kinds
// with small and large payloads, and the encodings the FPU refuses.
std::vector<X87Extended> edge_values() {
    const std::pair<std::uint16_t, std::uint64_t> magnitudes[] = {
        {0x0000, 0},                   // zero
        {0x0000, 1},                   // the smallest denormal
        {0x0000, 0x4000000000000000},  // a denormal
        {0x0000, 0x7FFFFFFFFFFFFFFF},  // the largest denormal
        {0x0000, 0x8000000000000000},  // pseudo-denormal: the smallest normal's value
        {0x0000, 0xC000000000000001},  // pseudo-denormal
        {0x0001, 0x8000000000000000},  // the smallest normal
        {0x0001, 0xFFFFFFFFFFFFFFFF},
        {0x0040, 0xC000000000000000},  // products underflow
        {0x3BCD, 0x8000000000000000},  // the smallest double, 2^-1074
        {0x3FBB, 0x8000000000000000},  // 2^-68
        {0x3FFD, 0xAAAAAAAAAAAAAAAB},  // 1/3
        {0x3FFE, 0x8000000000000000},  // 0.5
        {0x3FFE, 0xFFFFFFFFFFFFFFFF},  // 1 - 2^-64
        {0x3FFF, 0x8000000000000000},  // 1
        {0x3FFF, 0x8000000000000001},  // 1 + 2^-63
        {0x3FFF, 0xC000000000000000},  // 1.5
        {0x3FFF, 0xFFFFFFFFFFFFFFFF},  // 2 - 2^-63
        {0x4000, 0xC000000000000000},  // 3
        {0x403E, 0xFFFFFFFFFFFFFFFF},  // 2^64 - 1
        {0x43FE, 0xFFFFFFFFFFFFF800},  // the largest double
        {0x7FBE, 0xC000000000000000},  // products overflow
        {0x7FFE, 0x8000000000000000},  // 2^16383
        {0x7FFE, 0xFFFFFFFFFFFFFFFF},  // the largest finite value
        {0x7FFF, 0x8000000000000000},  // infinity
        {0x7FFF, 0xC000000000000000},  // quiet NaN (negative: the indefinite)
        {0x7FFF, 0xC000000000000001},  // quiet NaN
        {0x7FFF, 0xE000000000000005},  // quiet NaN, a larger payload
        {0x7FFF, 0x8000000000000001},  // signalling NaN
        {0x7FFF, 0xA000000000000005},  // signalling NaN, a larger payload
        {0x7FFF, 0x0000000000000000},  // pseudo-infinity
        {0x7FFF, 0x4000000000000001},  // pseudo-NaN
        {0x3FFF, 0x4000000000000000},  // unnormal
        {0x0001, 0x0000000000000000},  // unnormal zero
    };
    std::vector<X87Extended> v;
    for (const auto& [se, m] : magnitudes) {
        v.push_back(bits(se, m));
        v.push_back(bits(static_cast<std::uint16_t>(se | 0x8000), m));
    }
    return v;
}

TEST(X87Extended, ArithmeticOnEveryPairOfEdgeValuesIsTheFpus) {
    const std::vector<X87Extended> values = edge_values();
    Mismatches m;
    for (X87Extended a : values) {
        for (X87Extended b : values) check_all_ops(a, b, m);
    }
    EXPECT_TRUE(m.result());
}

// --- random operands -------------------------------------------------------------------------

using Rng = std::mt19937_64;

std::uint64_t below(Rng& g, std::uint64_t n) {
    return g() % n;
}

// A mantissa of long runs of ones and zeros: the patterns where carries and ties hide.
std::uint64_t runs(Rng& g) {
    std::uint64_t m = 0;
    int at = 0;
    while (at < 64) {
        const int length = 1 + static_cast<int>(below(g, 24));
        if ((g() & 1) != 0) {
            for (int i = at; i < at + length && i < 64; ++i) m |= std::uint64_t{1} << i;
        }
        at += length;
    }
    return m;
}

X87Extended normal(Rng& g, int field, std::uint64_t mantissa) {
    const std::uint16_t sign = (g() & 1) != 0 ? 0x8000 : 0;
    return bits(static_cast<std::uint16_t>(sign | field), mantissa | (std::uint64_t{1} << 63));
}

struct PairKind {
    const char* name;
    std::function<std::pair<X87Extended, X87Extended>(Rng&)> draw;
};

// Pairs of operands of several kinds; each kind drawn a few hundred thousand times.
std::vector<PairKind> pair_kinds() {
    return {
        // Exponents within 70 of each other anywhere in the range: rounding, cancellation,
        // and near the ends overflow and denormal results.
        {"close exponents",
         [](Rng& g) {
             const int ea = 1 + static_cast<int>(below(g, 0x7FFE));
             const int eb = std::clamp(ea + static_cast<int>(below(g, 141)) - 70, 1, 0x7FFE);
             return std::pair{normal(g, ea, g()), normal(g, eb, g())};
         }},
        {"runs of ones and zeros",
         [](Rng& g) {
             const int ea = 0x3FFF + static_cast<int>(below(g, 161)) - 80;
             const int eb = ea + static_cast<int>(below(g, 161)) - 80;
             return std::pair{normal(g, ea, runs(g)), normal(g, eb, runs(g))};
         }},
        {"equal exponents, nearly equal mantissas",
         [](Rng& g) {
             const int e = 0x3FFF + static_cast<int>(below(g, 41)) - 20;
             const std::uint64_t m = g();
             return std::pair{normal(g, e, m), normal(g, e, m ^ (g() >> below(g, 64)))};
         }},
        // Near the bottom of the range: results in the denormals, operands among them.
        {"denormal range",
         [](Rng& g) {
             const auto field = [&g] { return static_cast<std::uint16_t>(below(g, 100)); };
             const auto value = [&g](std::uint16_t f) {
                 std::uint64_t m = g() >> below(g, 64);
                 if (f != 0) m |= std::uint64_t{1} << 63;
                 return bits(static_cast<std::uint16_t>(f | ((g() & 1) != 0 ? 0x8000 : 0)), m);
             };
             const X87Extended a = value(field());
             const X87Extended b =
                 (g() & 1) != 0 ? value(field())
                                : normal(g, 0x3FFF + static_cast<int>(below(g, 130)) - 65, g());
             return std::pair{a, b};
         }},
        {"overflow range",
         [](Rng& g) {
             return std::pair{normal(g, 0x7FFE - static_cast<int>(below(g, 70)), g()),
                              normal(g, 0x3FFF + static_cast<int>(below(g, 130)) - 65, g())};
         }},
        // Any 80 bits: NaNs, infinities and refused encodings among the rest.
        {"any bits",
         [](Rng& g) {
             return std::pair{bits(static_cast<std::uint16_t>(g()), g()),
                              bits(static_cast<std::uint16_t>(g()), g())};
         }},
    };
}

TEST(X87Extended, ArithmeticOnRandomOperandsIsTheFpus) {
    constexpr int kPairsPerKind = 400000;
    Rng g(20240601);
    for (const PairKind& kind : pair_kinds()) {
        SCOPED_TRACE(kind.name);
        Mismatches m;
        for (int i = 0; i < kPairsPerKind; ++i) {
            const auto [a, b] = kind.draw(g);
            check_all_ops(a, b, m);
        }
        EXPECT_TRUE(m.result());
    }
}

TEST(X87Extended, ComparisonsAreTheFpus) {
    std::vector<X87Extended> values = edge_values();
    Rng g(7);
    for (int i = 0; i < 2000; ++i) {
        values.push_back(normal(g, 0x3FFF + static_cast<int>(below(g, 5)) - 2, g() >> 60 << 60));
    }
    Mismatches m;
    for (X87Extended a : values) {
        for (X87Extended b : {values[below(g, values.size())], values[below(g, values.size())]}) {
            volatile long double x = to_fpu(a), y = to_fpu(b);
            const bool want[] = {x == y, x != y, x<y, x <= y, x> y, x >= y};
            const bool got[] = {a == b, a != b, a<b, a <= b, a> b, a >= b};
            for (int k = 0; k < 6; ++k) {
                if (want[k] != got[k])
                    m.add(show(a) + " vs " + show(b) + ", relation " + std::to_string(k));
            }
        }
        for (X87Extended b : edge_values()) {
            volatile long double x = to_fpu(a), y = to_fpu(b);
            if ((x < y) != (a < b) || (x == y) != (a == b) || (x > y) != (a > b)) {
                m.add(show(a) + " vs " + show(b));
            }
        }
    }
    EXPECT_TRUE(m.result());
}

TEST(X87Extended, NegationFlipsTheSignOfEveryEncoding) {
    Mismatches m;
    for (X87Extended a : edge_values()) {
        volatile long double x = to_fpu(a);
        const long double negated = -x;
        if (!same(from_fpu(negated), -a)) m.add(show(a));
    }
    EXPECT_TRUE(m.result());
}

// --- conversions -------------------------------------------------------------------------------

template <class I>
void check_integer(I v, Mismatches& m) {
    volatile I x = v;
    const auto want = from_fpu(static_cast<long double>(x));
    const X87Extended got = v;
    if (!same(want, got))
        m.add(std::to_string(v) + ": FPU " + show(want) + ", software " + show(got));
}

TEST(X87Extended, IntegersConvertExactly) {
    Mismatches m;
    constexpr auto kMin64 = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax64 = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t v :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, kMin64, kMax64, kMin64 + 1,
          std::int64_t{1} << 53, (std::int64_t{1} << 53) + 1, -(std::int64_t{1} << 62) - 1}) {
        check_integer(v, m);
    }
    for (std::int32_t v : {0, 1, -1, 799, -799, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max()}) {
        check_integer(v, m);
    }
    check_integer(std::numeric_limits<std::uint64_t>::max(), m);
    Rng g(11);
    for (int i = 0; i < 300000; ++i) {
        const std::uint64_t r = g() >> below(g, 64);
        check_integer(static_cast<std::int64_t>((g() & 1) != 0 ? r : 0 - r), m);
        check_integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(r)), m);
        check_integer(r, m);
    }
    EXPECT_TRUE(m.result());
}

void check_from_double(std::uint64_t b, Mismatches& m) {
    volatile double d = double_of(b);
    const auto want = from_fpu(static_cast<long double>(d));
    const X87Extended got = double_of(b);
    if (!same(want, got)) {
        char s[20];
        std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(b));
        m.add(std::string("double ") + s + ": FPU " + show(want) + ", software " + show(got));
    }
}

TEST(X87Extended, DoublesConvertExactlyAndSignallingNaNsArriveQuiet) {
    Mismatches m;
    for (std::uint64_t magnitude :
         {0x0000000000000000ull, 0x0000000000000001ull, 0x000FFFFFFFFFFFFFull,
          0x0010000000000000ull, 0x3FF0000000000000ull, 0x7FEFFFFFFFFFFFFFull,
          0x7FF0000000000000ull, 0x7FF8000000000000ull, 0x7FF8000000000001ull,
          0x7FF0000000000001ull, 0x7FF4000000000000ull, 0x7FFFFFFFFFFFFFFFull}) {
        check_from_double(magnitude, m);
        check_from_double(magnitude | 0x8000000000000000ull, m);
    }
    Rng g(12);
    for (int i = 0; i < 1000000; ++i) check_from_double(g(), m);
    EXPECT_TRUE(m.result());
}

void check_to_double(X87Extended a, Mismatches& m) {
    volatile long double x = to_fpu(a);
    const double want = static_cast<double>(x);
    const double got = static_cast<double>(a);
    if (double_bits(want) != double_bits(got)) {
        char s[64];
        std::snprintf(s, sizeof s, ": FPU %016llx, software %016llx",
                      static_cast<unsigned long long>(double_bits(want)),
                      static_cast<unsigned long long>(double_bits(got)));
        m.add(show(a) + s);
    }
}

TEST(X87Extended, ToDoubleRoundsToNearestEvenThroughSubnormalsAndOverflow) {
    Mismatches m;
    for (X87Extended a : edge_values()) check_to_double(a, m);
    Rng g(13);
    // Exponent fields around the doubles' range: 0x3BCC is below their smallest subnormal,
    // 0x3C01 their smallest normal, 0x43FE their largest binade, 0x43FF beyond it.
    const int centres[] = {0x3BCC, 0x3C01, 0x3FFF, 0x43FE};
    for (int i = 0; i < 1000000; ++i) {
        const int field = centres[i % 4] + static_cast<int>(below(g, 80)) - 40;
        std::uint64_t mantissa = g();
        // Every other one on or next to a tie of the 53-bit rounding.
        if ((i & 1) != 0) mantissa = (mantissa & ~std::uint64_t{0x7FF}) | (0x3FF + below(g, 3));
        check_to_double(normal(g, field, mantissa), m);
        check_to_double(bits(static_cast<std::uint16_t>(g()), g()), m);
    }
    EXPECT_TRUE(m.result());
}

// --- log and exp ------------------------------------------------------------------------------

long double fpu_log(long double x) {
    volatile long double v = x;
    return std::log(v);
}
long double fpu_exp(long double x) {
    volatile long double v = x;
    return std::exp(v);
}

// Where no transcendental instruction has a result to round, log and exp are the library's
// exactly: zeros, infinities, NaNs, refused encodings, negative arguments, powers of two for
// log; for exp arguments so small that e^x rounds to 1 + x, and so large that it is 0 or
// infinity.
TEST(X87Extended, LogAndExpOfSpecialArgumentsAreTheLibrarys) {
    std::vector<X87Extended> logs = {bits(0x3FFF, 1ull << 63), bits(0x4000, 1ull << 63),
                                     bits(0x4001, 1ull << 63), bits(0x3FFE, 1ull << 63)};
    std::vector<X87Extended> exps = {
        bits(0x3FBB, 0xFFFFFFFFFFFFFFFF),  // just below 2^-67
        bits(0x0000, 1),
        bits(0x0000, 0x8000000000000000),
        bits(0x3F00, 0xC000000000000000),
        bits(0x400E, 1ull << 63),          // 2^15: taken as it is
        bits(0x4010, 0xC350000000000000),  // 100 000: taken as 2^15
        bits(0x400C, 0xBB80000000000000),  // 12 000: overflows
    };
    for (X87Extended v : edge_values()) {
        if (std::isnan(to_fpu(v)) || std::isinf(to_fpu(v)) || to_fpu(v) <= 0 ||
            x87::is_unsupported(v)) {
            logs.push_back(v);
        }
        if (std::isnan(to_fpu(v)) || std::isinf(to_fpu(v)) || x87::is_unsupported(v) ||
            (v.sign_exponent() & 0x7FFF) < 0x3FBC || (v.sign_exponent() & 0x7FFF) > 0x400D) {
            exps.push_back(v);
        }
    }
    for (X87Extended v : std::vector<X87Extended>(exps)) exps.push_back(-v);
    Mismatches m;
    for (X87Extended x : logs) {
        const X87Extended want = from_fpu(fpu_log(to_fpu(x))), got = gfx::log(x);
        if (!same(want, got)) m.add("log " + show(x) + ": " + show(want) + " vs " + show(got));
    }
    for (X87Extended x : exps) {
        const X87Extended want = from_fpu(fpu_exp(to_fpu(x))), got = gfx::exp(x);
        if (!same(want, got)) m.add("exp " + show(x) + ": " + show(want) + " vs " + show(got));
    }
    EXPECT_TRUE(m.result());
}

// The FPU's FYL2X and F2XM1 give the correctly rounded result except within a fraction of an
// ulp of a rounding midpoint, where the last bit is the microcode's own and differs between
// processors; the software's are correctly rounded (x87_transcendental_test.py). So over the
// arguments the programs take, the library's results and the software's are equal or
// neighbours; how many are equal is recorded in the test's properties.
::testing::AssertionResult equal_or_neighbours(X87Extended want, X87Extended got) {
    const long double w = to_fpu(want), g = to_fpu(got);
    if (same(want, got) || std::nextafter(w, std::numeric_limits<long double>::infinity()) == g ||
        std::nextafter(w, -std::numeric_limits<long double>::infinity()) == g) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "library " << show(want) << ", software " << show(got);
}

TEST(X87Extended, LogOfTheWholeNumbersIsTheLibrarysUpToItsLastBit) {
    int equal = 0;
    for (int i = 1; i < 1024; ++i) {
        const X87Extended want = from_fpu(fpu_log(i)), got = gfx::log(X87Extended(i));
        EXPECT_TRUE(equal_or_neighbours(want, got)) << "log " << i;
        equal += same(want, got) ? 1 : 0;
    }
    RecordProperty("equal_of_1023", equal);
}

// What GCC makes of std::log of a constant: the logarithm correctly rounded (it computes with
// MPFR), which the regression program's table of the whole numbers always held on the desktop.
constexpr std::array<long double, 1024> kFoldedLogs = [] {
    std::array<long double, 1024> t{};
    for (std::size_t i = 1; i < t.size(); ++i) t[i] = std::log(static_cast<long double>(i));
    return t;
}();

TEST(X87Extended, CorrectlyRoundedLogOfTheWholeNumbersIsWhatTheCompilerFolds) {
    for (std::size_t i = 1; i < kFoldedLogs.size(); ++i) {
        const X87Extended x(i);
        EXPECT_TRUE(same(from_fpu(kFoldedLogs[i]), x87::correctly_rounded_log(x))) << i;
        EXPECT_TRUE(same(from_fpu(kFoldedLogs[i]),
                         from_fpu(gfx::correctly_rounded_log(static_cast<long double>(i)))))
            << i;
    }
}

// The arguments of exp in the regression program, computed as the desktop computes them: the
// fitted intercepts, and b1 · j or b1 · ln j for every column j, over samples of several sizes.
std::vector<long double> exp_arguments_of_the_programs() {
    std::vector<long double> args;
    for (std::int32_t model : {regression::kPower, regression::kExponential}) {
        for (std::int32_t count : {10, 1000, 30000, 100000}) {
            for (std::uint32_t seed = 1; seed <= 4; ++seed) {
                std::mt19937 generator(seed);
                regression::Sums s;
                for (std::int32_t i = 0; i < count; ++i) {
                    const double x = gfx::random_below(generator, 799);
                    const double y = gfx::random_below(generator, 599);
                    regression::add_pair(s, model, x, y);
                }
                const auto c = regression::fit(model, s, count);
                if (!c) continue;
                const long double n = static_cast<long double>(count) - s.left_out;
                args.push_back((s.v - static_cast<long double>(c->b1) * s.u) /
                               static_cast<double>(n));
                for (int j = 1; j <= 799; ++j) {
                    const long double b1 = c->b1;
                    args.push_back(model == regression::kPower ? b1 * fpu_log(j) : b1 * j);
                }
            }
        }
    }
    return args;
}

TEST(X87Extended, ExpOfTheProgramsArgumentsIsTheLibrarysUpToItsLastBit) {
    const std::vector<long double> args = exp_arguments_of_the_programs();
    ASSERT_GT(args.size(), 10000u);
    int equal = 0;
    for (long double a : args) {
        const X87Extended x = from_fpu(a);
        const X87Extended want = from_fpu(fpu_exp(a)), got = gfx::exp(x);
        EXPECT_TRUE(equal_or_neighbours(want, got)) << "exp " << show(x);
        equal += same(want, got) ? 1 : 0;
    }
    RecordProperty("arguments", static_cast<int>(args.size()));
    RecordProperty("equal", equal);
}

}  // namespace
