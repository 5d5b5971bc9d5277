// log and exp of the software extended type (x87/extended.hpp): what the desktop's C library
// gives for long double, and a logarithm correctly rounded.
//
// The desktop's logl and expl (glibc on x86-64) are short sequences of x87 instructions:
//
//   logl(x) = FYL2X(x, ln 2): ln 2 rounded to 64 bits, times log2 x, rounded once (near 1,
//             FYL2XP1(x − 1, ln 2): the same value, since x − 1 is exact there);
//   expl(x) = FSCALE(1 + F2XM1(f), i), with i = rint(x · log2 e) and f = x · log2 e − i formed
//             in 64-bit steps from a split of log2 e.
//
// The steps of plain arithmetic are this type's own, so they give the FPU's bits. The two
// transcendental instructions are computed here to about 120 bits and rounded once to 64.
// The FPU's own results are that correctly rounded value except within a fraction of an ulp
// of a rounding midpoint, where the FPU may give the other neighbour; how often depends on the
// processor's microcode (Intel documents errors below 1 ulp, 1.35 for FYL2X with y ≠ 1). Those
// last bits cannot be reproduced; everywhere else the results here are the desktop's.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "x87/extended.hpp"

namespace x87 {

// A wider value for the steps inside log and exp: ±(hi · 2^64 + lo) · 2^(exponent − 127),
// hi's top bit set, or zero (hi = 0). Each operation truncates, losing less than 2^-125 of
// the value.
struct Wide {
    bool neg = false;
    int exponent = 0;
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
};

constexpr Wide kOne{false, 0, kIntegerBit, 0};
constexpr Wide kTwo{false, 1, kIntegerBit, 0};
constexpr Wide kLn2{false, -1, 0xB17217F7D1CF79AB, 0xC9E3B39803F2F6AF};
constexpr Wide kLog2E{false, 0, 0xB8AA3B295C17F0BB, 0xBE87FED0691D3E89};
// ln 2 and log2 e as FLDLN2 and FLDL2E load them: rounded to nearest.
constexpr Extended kLn2Rounded = make(false, kBias - 1, 0xB17217F7D1CF79AC);
constexpr Extended kLog2ERounded = make(false, kBias, 0xB8AA3B295C17F0BC);
// glibc's split of log2 e: a head short enough that head · rint(x) is exact, and the rest.
constexpr Extended kLog2EHead = make(false, kBias, 0xB8AA000000000000);
constexpr Extended kLog2ETail = make(false, 0x3FED, 0xECA5705FC2EEFA20);
// √2 · 2^63, rounded down: the mantissas above it are taken as halves of a number above 1.
constexpr std::uint64_t kSqrt2Mantissa = 0xB504F333F9DE6484;

constexpr Wide wide_normalized(bool neg, int exponent, std::uint64_t hi, std::uint64_t lo) {
    if (hi == 0) {
        if (lo == 0) return {};
        hi = lo;
        lo = 0;
        exponent -= 64;
    }
    const int zeros = std::countl_zero(hi);
    if (zeros != 0) {
        hi = (hi << zeros) | (lo >> (64 - zeros));
        lo <<= zeros;
        exponent -= zeros;
    }
    return {neg, exponent, hi, lo};
}

// A finite value, exactly.
constexpr Wide wide_from(Extended a) {
    if (is_zero(a)) return {};
    const Unpacked u = unpack(a);
    return {u.neg, u.exponent, u.mantissa, 0};
}

constexpr Wide wide_negated(Wide a) {
    a.neg = !a.neg;
    return a;
}

constexpr Wide wide_mul(const Wide& a, const Wide& b) {
    if (a.hi == 0 || b.hi == 0) return {};
    // The top 128 bits of the 256-bit product, without lo · lo (below its last bit).
    const U128 hh = mul_64x64(a.hi, b.hi), hl = mul_64x64(a.hi, b.lo), lh = mul_64x64(a.lo, b.hi);
    const std::uint64_t below = hl.lo + lh.lo;
    const std::uint64_t carry_below = below < hl.lo ? 1 : 0;
    std::uint64_t lo = hh.lo + hl.hi;
    std::uint64_t carry = lo < hl.hi ? 1 : 0;
    lo += lh.hi;
    carry += lo < lh.hi ? 1 : 0;
    lo += carry_below;
    carry += lo < carry_below ? 1 : 0;
    std::uint64_t hi = hh.hi + carry;
    int exponent = a.exponent + b.exponent + 1;
    if ((hi >> 63) == 0) {
        hi = (hi << 1) | (lo >> 63);
        lo = (lo << 1) | (below >> 63);
        --exponent;
    }
    return {a.neg != b.neg, exponent, hi, lo};
}

constexpr Wide wide_add(Wide a, Wide b) {
    if (b.hi == 0) return a;
    if (a.hi == 0) return b;
    if (b.exponent > a.exponent ||
        (b.exponent == a.exponent && (b.hi > a.hi || (b.hi == a.hi && b.lo > a.lo)))) {
        const Wide larger = b;
        b = a;
        a = larger;
    }
    const int shift = a.exponent - b.exponent;
    if (shift >= 128) return a;
    std::uint64_t bhi = b.hi, blo = b.lo;
    if (shift >= 64) {
        blo = bhi >> (shift - 64);
        bhi = 0;
    } else if (shift > 0) {
        blo = (blo >> shift) | (bhi << (64 - shift));
        bhi >>= shift;
    }
    if (a.neg != b.neg) {
        const std::uint64_t borrow = a.lo < blo ? 1 : 0;
        return wide_normalized(a.neg, a.exponent, a.hi - bhi - borrow, a.lo - blo);
    }
    std::uint64_t lo = a.lo + blo;
    const std::uint64_t sum = a.hi + bhi;
    std::uint64_t hi = sum + (lo < blo ? 1 : 0);
    if (sum < a.hi || hi < sum) {  // a carry out: one bit more
        lo = (lo >> 1) | (hi << 63);
        hi = kIntegerBit | (hi >> 1);
        ++a.exponent;
    }
    return {a.neg, a.exponent, hi, lo};
}

// a / k for 0 < k < 2^16: long division by 32-bit digits, one digit past the 128 bits for the
// normalization (the quotient loses at most 16 leading bits).
constexpr Wide wide_div(const Wide& a, int k) {
    if (a.hi == 0) return a;
    constexpr std::uint64_t kLow = 0xFFFFFFFF;
    const std::uint64_t divisor = static_cast<std::uint64_t>(k);
    const std::uint64_t digits[5] = {a.hi >> 32, a.hi & kLow, a.lo >> 32, a.lo & kLow, 0};
    std::uint64_t q[5] = {};
    std::uint64_t r = 0;
    for (int i = 0; i < 5; ++i) {
        const std::uint64_t t = (r << 32) | digits[i];
        q[i] = t / divisor;
        r = t % divisor;
    }
    std::uint64_t hi = (q[0] << 32) | q[1], lo = (q[2] << 32) | q[3];
    const int zeros = std::countl_zero(hi);
    if (zeros != 0) {
        hi = (hi << zeros) | (lo >> (64 - zeros));
        lo = (lo << zeros) | ((q[4] << 32) >> (64 - zeros));
    }
    return {a.neg, a.exponent - zeros, hi, lo};
}

// 1 / d: a 64-bit quotient of the top half of d, then one Newton step.
constexpr Wide wide_reciprocal(const Wide& d) {
    const U128 q = div_128_by_64(kIntegerBit - 1, ~std::uint64_t{0}, d.hi);  // (2^127 − 1) / hi
    const Wide r{false, -1 - d.exponent, q.hi, 0};
    const Wide error = wide_add(kOne, wide_negated(wide_mul(d, r)));
    return wide_add(r, wide_mul(r, error));
}

// The coefficients of the two series below, made by the compiler: 1/k! for expm1 and
// 1/(2k + 1) for atanh, as many as 128 bits need.
constexpr int kExpm1Terms = 13;
constexpr int kAtanhTerms = 27;
constexpr std::array<Wide, kExpm1Terms + 1> kInverseFactorials = [] {
    std::array<Wide, kExpm1Terms + 1> c{};
    c[0] = kOne;
    for (int k = 1; k <= kExpm1Terms; ++k) c[k] = wide_div(c[k - 1], k);
    return c;
}();
constexpr std::array<Wide, kAtanhTerms + 1> kInverseOdds = [] {
    std::array<Wide, kAtanhTerms + 1> c{};
    for (int k = 0; k <= kAtanhTerms; ++k) c[k] = wide_div(kOne, 2 * k + 1);
    return c;
}();

// ln w for w in [√½, √2): 2 atanh u = 2u (1 + u²/3 + u⁴/5 + …), u = (w − 1) / (w + 1),
// |u| <= 0.172; the terms run until they fall below 2^-128.
constexpr Wide ln_near_one(const Wide& w) {
    const Wide u = wide_mul(wide_add(w, wide_negated(kOne)), wide_reciprocal(wide_add(w, kOne)));
    if (u.hi == 0) return {};
    const Wide v = wide_mul(u, u);
    const int bits_per_term = -1 - v.exponent;  // v < 2^(exponent + 1), so at least 5
    const int terms = 128 / bits_per_term + 1;  // at most kAtanhTerms
    Wide sum = kInverseOdds[static_cast<std::size_t>(terms)];
    for (int k = terms - 1; k >= 0; --k) {
        sum = wide_add(kInverseOdds[static_cast<std::size_t>(k)], wide_mul(v, sum));
    }
    Wide ln = wide_mul(u, sum);
    ++ln.exponent;
    return ln;
}

// A positive finite x as 2^e · w with w in [√½, √2), where ln w is small.
struct Split {
    int e = 0;
    Wide w;
};

constexpr Split split_for_log(Extended x) {
    const Unpacked u = unpack(x);
    if (u.mantissa > kSqrt2Mantissa) return {u.exponent + 1, Wide{false, -1, u.mantissa, 0}};
    return {u.exponent, Wide{false, 0, u.mantissa, 0}};
}

// ln x for a positive finite x, before its rounding: e · ln 2 + ln w.
constexpr Wide natural_log(Extended x) {
    const Split s = split_for_log(x);
    return wide_add(wide_mul(wide_from(Extended(s.e)), kLn2), ln_near_one(s.w));
}

// FYL2X(x, ln 2) for a positive finite x, before its rounding: (ln 2 rounded) · log2 x,
// that is e · (ln 2 rounded) + ln w · (ln 2 rounded) / ln 2.
constexpr Wide ln2_times_log2(Extended x) {
    const Split s = split_for_log(x);
    const Wide ratio = wide_mul(wide_from(kLn2Rounded), kLog2E);
    return wide_add(wide_mul(wide_from(Extended(s.e)), wide_from(kLn2Rounded)),
                    wide_mul(ln_near_one(s.w), ratio));
}

// F2XM1 for |f| <= 1, before its rounding: 2^f − 1.
constexpr Wide two_to_the_minus_one(Extended f) {
    if (is_zero(f)) return {};
    // expm1(z) for z = f · ln 2: from w = z / 2^h, small enough for a short series, then
    // doubled back h times by expm1(2w) = expm1(w) · (expm1(w) + 2), which keeps the
    // precision of small results.
    const Wide z = wide_mul(wide_from(f), kLn2);
    const int halvings = z.exponent + 9 > 0 ? z.exponent + 9 : 0;  // |w| < 2^-8
    Wide w = z;
    w.exponent -= halvings;
    // expm1(w) = w (1/1! + w (1/2! + w (1/3! + …))), to the terms below 2^-128.
    const int bits_per_term = -1 - w.exponent;  // at least 8
    const int last = bits_per_term >= 16 ? 128 / bits_per_term + 1 : kExpm1Terms;
    Wide t = kInverseFactorials[static_cast<std::size_t>(last)];
    for (int k = last - 1; k >= 1; --k) {
        t = wide_add(kInverseFactorials[static_cast<std::size_t>(k)], wide_mul(w, t));
    }
    Wide e = wide_mul(w, t);
    for (int i = 0; i < halvings; ++i) e = wide_mul(e, wide_add(e, kTwo));
    return e;
}

constexpr Extended rounded(const Wide& a) {
    return a.hi == 0 ? zero(a.neg) : round_pack(a.neg, a.exponent, a.hi, a.lo);
}

// FRNDINT in the default rounding: the nearest integer, ties to even, a zero keeping its sign.
constexpr Extended round_to_integer(Extended v) {
    if (is_nan(v)) return quiet(v);
    if (is_unsupported(v)) return indefinite();
    if (is_zero(v) || is_infinity(v)) return v;
    const Unpacked u = unpack(v);
    if (u.exponent >= 63) return v;
    if (u.exponent < -1) return zero(u.neg);
    const int fraction_bits = 63 - u.exponent;  // 1 … 64
    std::uint64_t whole = fraction_bits == 64 ? 0 : u.mantissa >> fraction_bits;
    const std::uint64_t rest =
        fraction_bits == 64 ? u.mantissa : u.mantissa << (64 - fraction_bits);
    if (rest > kHalf || (rest == kHalf && (whole & 1) != 0)) ++whole;
    if (whole == 0) return zero(u.neg);
    const Extended r(whole);
    return u.neg ? -r : r;
}

// FSCALE of a finite nonzero r by an integer i of at most 16 bits: r · 2^i, rounded where it
// leaves the normal range.
constexpr Extended scale(Extended r, Extended i) {
    int power = 0;
    if (!is_zero(i)) {
        const Unpacked ui = unpack(i);
        power = static_cast<int>(ui.mantissa >> (63 - ui.exponent));
        if (ui.neg) power = -power;
    }
    const Unpacked ur = unpack(r);
    return round_pack(ur.neg, ur.exponent + power, ur.mantissa, 0);
}

// What logl gives where no logarithm is rounded: for refused encodings, NaNs, zeros, negative
// numbers and infinity.
constexpr Extended log_special(Extended x) {
    if (is_unsupported(x)) return indefinite();
    if (is_nan(x)) return quiet(x);
    if (is_zero(x)) return infinity(true);
    // The library's answer below zero: a positive quiet NaN.
    if (negative(x)) return make(false, kMaxField, kIntegerBit | kQuietBit);
    return x;  // +infinity
}

constexpr bool has_log(Extended x) {
    return !negative(x) && !is_zero(x) && (is_normal(x) || field_of(x) == 0);
}

// The desktop C library's logl: its bits, but for those the FPU's microcode rounds the other way.
constexpr Extended log(Extended x) {
    return has_log(x) ? rounded(ln2_times_log2(x)) : log_special(x);
}

// ln x correctly rounded (what GCC folds std::log of a constant to).
constexpr Extended correctly_rounded_log(Extended x) {
    return has_log(x) ? rounded(natural_log(x)) : log_special(x);
}

// expl's reduction of a finite x with 2^-67 <= |x| < 2^15: x · log2 e = i + f, i whole.
struct Reduced {
    Extended i;
    Extended f;
};

constexpr Reduced reduce_for_exp(Extended x) {
    const Extended i = round_to_integer(x * kLog2ERounded);
    const Extended xi = round_to_integer(x);
    Extended f = kLog2EHead * xi - i;
    f = f + kLog2EHead * (x - xi);
    f = f + kLog2ETail * x;
    return {i, f};
}

// The desktop C library's expl: its bits, but for those the FPU's microcode rounds the other way.
constexpr Extended exp(Extended x) {
    const int field = field_of(x);
    if (field > 0x400D) {  // |x| >= 2^15, or no number
        if (is_nan(x)) return quiet(x);
        if (is_infinity(x)) return negative(x) ? zero(false) : x;
        // Far beyond the range of the results: taken as ±2^15, which overflows or underflows.
        x = make(negative(x), kBias + 15, kIntegerBit);
    } else if (field < 0x3FBC) {  // |x| < 2^-67: the library's answer is 1 + x
        return x + Extended(1);
    }
    if (is_unsupported(x)) return indefinite();
    const Reduced r = reduce_for_exp(x);
    return scale(rounded(two_to_the_minus_one(r.f)) + Extended(1), r.i);
}

}  // namespace x87
