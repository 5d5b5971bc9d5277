// The x87's 80-bit extended format computed in software, for platforms whose long double is
// something else (WebAssembly: a 128-bit type). Every operation gives the bits the x87 FPU
// gives at 64-bit precision, rounding to nearest even: a 64-bit mantissa with an explicit
// integer bit, a 15-bit exponent, signed zeros, infinities, NaNs with the FPU's choice among
// them, gradual underflow and overflow to infinity. log and exp give what the desktop's C
// library (glibc on x86-64) gives for long double; see the comments at the end.
//
// Arithmetic is on the integer mantissas: the exact result is formed with enough bits below
// the 64th to round it once (128 bits, or a remainder), then packed.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace gfx {

class X87Extended;

namespace x87 {

constexpr int kBias = 16383;
constexpr std::uint16_t kMaxField = 0x7FFF;
constexpr std::uint16_t kSignBit = 0x8000;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
constexpr std::uint64_t kHalf = kIntegerBit;  // the round bit of the extra word

// std::bit_cast, which the browser build's standard library does not have yet.
template <class To, class From>
constexpr To bit_cast(const From& from) {
    return __builtin_bit_cast(To, from);
}

constexpr X87Extended add(X87Extended a, X87Extended b, bool subtract);
constexpr X87Extended mul(X87Extended a, X87Extended b);
constexpr X87Extended div(X87Extended a, X87Extended b);
constexpr double to_double(X87Extended a);
constexpr std::partial_ordering compare(X87Extended a, X87Extended b);

}  // namespace x87

class X87Extended {
  public:
    constexpr X87Extended() = default;  // +0

    // Implicit, as for long double. Exact, as the FPU loads a double; a signalling NaN arrives
    // quiet, as there.
    constexpr X87Extended(double v);

    // Implicit too, and exact for every integer up to 64 bits.
    template <std::integral I>
    constexpr X87Extended(I v) {
        if (v == 0) return;
        std::uint64_t magnitude = static_cast<std::uint64_t>(v);
        if constexpr (std::is_signed_v<I>) {
            if (v < 0) {
                magnitude = 0 - magnitude;
                sign_exponent_ = x87::kSignBit;
            }
        }
        const int zeros = std::countl_zero(magnitude);
        mantissa_ = magnitude << zeros;
        sign_exponent_ |= static_cast<std::uint16_t>(x87::kBias + 63 - zeros);
    }

    // A long double might be wider or narrower: no silent rounding on the way in.
    X87Extended(long double) = delete;

    // Rounded to nearest even, with gradual underflow and overflow to infinity.
    constexpr explicit operator double() const { return x87::to_double(*this); }

    // The format itself: the sign and the biased exponent, and the mantissa.
    static constexpr X87Extended from_bits(std::uint16_t sign_exponent, std::uint64_t mantissa) {
        X87Extended v;
        v.sign_exponent_ = sign_exponent;
        v.mantissa_ = mantissa;
        return v;
    }
    constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }
    constexpr std::uint64_t mantissa() const { return mantissa_; }

    friend constexpr X87Extended operator+(X87Extended a, X87Extended b) {
        return x87::add(a, b, false);
    }
    friend constexpr X87Extended operator-(X87Extended a, X87Extended b) {
        return x87::add(a, b, true);
    }
    friend constexpr X87Extended operator*(X87Extended a, X87Extended b) { return x87::mul(a, b); }
    friend constexpr X87Extended operator/(X87Extended a, X87Extended b) { return x87::div(a, b); }
    // The sign alone changes, of every value (NaNs too).
    friend constexpr X87Extended operator-(X87Extended a) {
        return from_bits(a.sign_exponent_ ^ x87::kSignBit, a.mantissa_);
    }
    // NaNs are unordered; -0 == +0.
    friend constexpr std::partial_ordering operator<=>(X87Extended a, X87Extended b) {
        return x87::compare(a, b);
    }
    friend constexpr bool operator==(X87Extended a, X87Extended b) {
        return x87::compare(a, b) == std::partial_ordering::equivalent;
    }

  private:
    // The FPU's memory layout: the mantissa, then the sign and exponent.
    std::uint64_t mantissa_ = 0;
    std::uint16_t sign_exponent_ = 0;
};

namespace x87 {

// --- the format -------------------------------------------------------------------------

constexpr int field_of(X87Extended a) {
    return a.sign_exponent() & kMaxField;
}
constexpr bool negative(X87Extended a) {
    return (a.sign_exponent() & kSignBit) != 0;
}
constexpr X87Extended make(bool neg, int field, std::uint64_t mantissa) {
    return X87Extended::from_bits(static_cast<std::uint16_t>((neg ? kSignBit : 0) | field),
                                  mantissa);
}
constexpr X87Extended zero(bool neg) {
    return make(neg, 0, 0);
}
constexpr X87Extended infinity(bool neg) {
    return make(neg, kMaxField, kIntegerBit);
}
// What an invalid operation gives: the FPU's "indefinite", a negative quiet NaN.
constexpr X87Extended indefinite() {
    return make(true, kMaxField, kIntegerBit | kQuietBit);
}

// A normal number: the mantissa's integer bit set and the exponent neither 0 nor all ones.
// These take the short way through every operation.
constexpr bool is_normal(X87Extended a) {
    return static_cast<unsigned>(field_of(a) - 1) < kMaxField - 1u && (a.mantissa() >> 63) != 0;
}
constexpr bool is_nan(X87Extended a) {
    return field_of(a) == kMaxField && (a.mantissa() >> 63) != 0 && (a.mantissa() << 1) != 0;
}
constexpr bool is_infinity(X87Extended a) {
    return field_of(a) == kMaxField && a.mantissa() == kIntegerBit;
}
constexpr bool is_zero(X87Extended a) {
    return field_of(a) == 0 && a.mantissa() == 0;
}
// Encodings the FPU has refused since the 387 (an operand that is one makes the operation
// invalid): a nonzero exponent without the integer bit (unnormals, pseudo-NaNs and
// pseudo-infinities). An exponent of 0 with the integer bit set (a pseudo-denormal) is a
// value, read as a denormal is.
constexpr bool is_unsupported(X87Extended a) {
    return field_of(a) != 0 && (a.mantissa() >> 63) == 0;
}
constexpr X87Extended quiet(X87Extended a) {
    return X87Extended::from_bits(a.sign_exponent(), a.mantissa() | kQuietBit);
}

// A finite nonzero value as ±mantissa · 2^(exponent − 63), the mantissa's top bit set.
struct Unpacked {
    bool neg = false;
    int exponent = 0;
    std::uint64_t mantissa = 0;
};

constexpr Unpacked unpack(X87Extended a) {
    const int field = field_of(a);
    if (field != 0) return {negative(a), field - kBias, a.mantissa()};
    // Denormals (and pseudo-denormals) have the exponent of the smallest normals.
    const int zeros = std::countl_zero(a.mantissa());
    return {negative(a), 1 - kBias - zeros, a.mantissa() << zeros};
}

// Shifts the 128 bits hi:lo right by `count` (at least 1), keeping in the lowest bit whether
// any bit shifted out was set, so that rounding still sees them.
constexpr void shift_right_sticky(std::uint64_t& hi, std::uint64_t& lo, int count) {
    if (count < 64) {
        const bool lost = (lo << (64 - count)) != 0;
        lo = (hi << (64 - count)) | (lo >> count) | (lost ? 1 : 0);
        hi >>= count;
    } else if (count == 64) {
        lo = hi | (lo != 0 ? 1 : 0);
        hi = 0;
    } else if (count < 128) {
        const bool lost = lo != 0 || (hi << (128 - count)) != 0;
        lo = (hi >> (count - 64)) | (lost ? 1 : 0);
        hi = 0;
    } else {
        lo = (hi | lo) != 0 ? 1 : 0;
        hi = 0;
    }
}

// Whether hi + lo / 2^64 rounds up to the next whole number: to nearest, ties to even.
constexpr std::uint64_t rounds_up(std::uint64_t hi, std::uint64_t lo) {
    return static_cast<std::uint64_t>(lo > kHalf) |
           (static_cast<std::uint64_t>(lo == kHalf) & hi & 1);
}

// round_pack below the normal range (to a denormal, or zero) and above it (to infinity).
constexpr X87Extended round_pack_outside(bool neg, int field, std::uint64_t hi, std::uint64_t lo) {
    if (field >= kMaxField) return infinity(neg);
    // The exponent of the smallest normals and fewer mantissa bits. Rounding up may carry into
    // the integer bit, which makes it the smallest normal.
    shift_right_sticky(hi, lo, 1 - field);
    hi += rounds_up(hi, lo);
    return make(neg, (hi >> 63) != 0 ? 1 : 0, hi);
}

// ±(hi + lo / 2^64) · 2^(exponent − 63), hi's top bit set, rounded once to nearest even into
// the format: below the normal range to a denormal (or zero), above it to infinity.
constexpr X87Extended round_pack(bool neg, int exponent, std::uint64_t hi, std::uint64_t lo) {
    int field = exponent + kBias;
    if (static_cast<unsigned>(field - 1) >= kMaxField - 1u) [[unlikely]] {
        return round_pack_outside(neg, field, hi, lo);
    }
    hi += rounds_up(hi, lo);
    if (hi == 0) [[unlikely]] {  // all ones rounded up: the next power of two
        hi = kIntegerBit;
        if (++field == kMaxField) return infinity(neg);
    }
    return make(neg, field, hi);
}

// The FPU's choice between NaN operands (at least one is a NaN): a quiet one over a
// signalling one, else the larger mantissa, else (equal mantissas) the positive one;
// a signalling NaN comes out quiet.
constexpr X87Extended propagate_nan(X87Extended a, X87Extended b) {
    if (!is_nan(b)) return quiet(a);
    if (!is_nan(a)) return quiet(b);
    const bool a_quiet = (a.mantissa() & kQuietBit) != 0;
    const bool b_quiet = (b.mantissa() & kQuietBit) != 0;
    if (a_quiet != b_quiet) return a_quiet ? a : b;
    if (a.mantissa() != b.mantissa()) return quiet(a.mantissa() > b.mantissa() ? a : b);
    return quiet(negative(a) ? b : a);
}

// --- 128-bit pieces ---------------------------------------------------------------------

struct U128 {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
};

// The full product of two 64-bit numbers, from 32-bit halves (no 128-bit type in ISO C++).
constexpr U128 mul_64x64(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t kLow = 0xFFFFFFFF;
    const std::uint64_t a0 = a & kLow, a1 = a >> 32, b0 = b & kLow, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & kLow) + (p10 & kLow);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow)};
}

// (hi · 2^64 + lo) / d for d's top bit set and hi < d: the quotient (64 bits) and the
// remainder. Two steps of long division by 32-bit digits, each digit estimated from the top
// halves and corrected (at most twice).
constexpr U128 div_128_by_64(std::uint64_t hi, std::uint64_t lo, std::uint64_t d) {
    constexpr std::uint64_t kDigit = std::uint64_t{1} << 32;
    const std::uint64_t d1 = d >> 32, d0 = d & (kDigit - 1);
    const std::uint64_t lo1 = lo >> 32, lo0 = lo & (kDigit - 1);
    std::uint64_t q1 = hi / d1, r = hi - q1 * d1;
    while (q1 >= kDigit || q1 * d0 > ((r << 32) | lo1)) {
        --q1;
        r += d1;
        if (r >= kDigit) break;
    }
    // The partial remainder is below d: the wrap-around of the products cancels out.
    const std::uint64_t middle = ((hi << 32) | lo1) - q1 * d;
    std::uint64_t q0 = middle / d1;
    r = middle - q0 * d1;
    while (q0 >= kDigit || q0 * d0 > ((r << 32) | lo0)) {
        --q0;
        r += d1;
        if (r >= kDigit) break;
    }
    return {(q1 << 32) | q0, ((middle << 32) | lo0) - q0 * d};
}

// --- arithmetic -------------------------------------------------------------------------

// ±ma · 2^(ea − 63) ± mb · 2^(eb − 63), both finite, nonzero and normalized.
constexpr X87Extended add_finite(bool sa, int ea, std::uint64_t ma, bool sb, int eb,
                                 std::uint64_t mb) {
    if (eb > ea || (eb == ea && mb > ma)) {
        const bool s = sa;
        sa = sb;
        sb = s;
        const int e = ea;
        ea = eb;
        eb = e;
        const std::uint64_t m = ma;
        ma = mb;
        mb = m;
    }
    // The smaller operand aligned to the larger, in 128 bits.
    std::uint64_t bhi = mb, blo = 0;
    if (ea != eb) shift_right_sticky(bhi, blo, ea - eb);
    if (sa == sb) {
        std::uint64_t hi = ma + bhi, lo = blo;
        if (hi < ma) {  // a carry out of the mantissa: one bit more
            lo = (hi << 63) | (lo >> 1) | (lo & 1);
            hi = kIntegerBit | (hi >> 1);
            ++ea;
        }
        return round_pack(sa, ea, hi, lo);
    }
    // |a| >= |b|: the difference has a's sign; an exact zero is +0.
    std::uint64_t lo = 0 - blo;
    std::uint64_t hi = ma - bhi - (blo != 0 ? 1 : 0);
    if (hi == 0) {
        if (lo == 0) return zero(false);
        hi = lo;
        lo = 0;
        ea -= 64;
    }
    const int zeros = std::countl_zero(hi);
    if (zeros != 0) {
        hi = (hi << zeros) | (lo >> (64 - zeros));
        lo <<= zeros;
        ea -= zeros;
    }
    return round_pack(sa, ea, hi, lo);
}

constexpr X87Extended mul_finite(bool neg, int exponent, std::uint64_t ma, std::uint64_t mb) {
    U128 p = mul_64x64(ma, mb);
    if ((p.hi >> 63) != 0) {
        ++exponent;
    } else {
        p.hi = (p.hi << 1) | (p.lo >> 63);
        p.lo <<= 1;
    }
    return round_pack(neg, exponent, p.hi, p.lo);
}

constexpr X87Extended div_finite(bool neg, int exponent, std::uint64_t ma, std::uint64_t mb) {
    std::uint64_t hi = 0, lo = 0;
    if (ma >= mb) {
        // 1.q…: the integer bit, then 64 bits of (ma − mb) / mb; the last one is the round bit.
        const U128 qr = div_128_by_64(ma - mb, 0, mb);
        hi = kIntegerBit | (qr.hi >> 1);
        lo = (qr.hi << 63) | (qr.lo != 0 ? 1 : 0);
    } else {
        // 0.1q…: 64 bits of ma / mb; the remainder against half of mb gives the round bit.
        const U128 qr = div_128_by_64(ma, 0, mb);
        hi = qr.hi;
        const std::uint64_t r = qr.lo;
        lo = r >= mb - r ? kHalf | (r != mb - r ? 1 : 0) : (r != 0 ? 1 : 0);
        --exponent;
    }
    return round_pack(neg, exponent, hi, lo);
}

// The operations on operands that are not both normal: zeros, denormals, infinities, NaNs and
// the encodings the FPU refuses.
constexpr X87Extended add_special(X87Extended a, X87Extended b, bool subtract) {
    if (is_unsupported(a) || is_unsupported(b)) return indefinite();
    if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
    const bool sa = negative(a), sb = negative(b) != subtract;
    if (is_infinity(a)) return is_infinity(b) && sa != sb ? indefinite() : a;
    if (is_infinity(b)) return infinity(sb);
    if (is_zero(a) && is_zero(b)) return zero(sa && sb);
    // A zero and a finite value: the value, a pseudo-denormal written as the normal it is.
    if (is_zero(a) || is_zero(b)) {
        const Unpacked u = unpack(is_zero(a) ? b : a);
        return round_pack(is_zero(a) ? sb : sa, u.exponent, u.mantissa, 0);
    }
    const Unpacked ua = unpack(a), ub = unpack(b);
    return add_finite(sa, ua.exponent, ua.mantissa, sb, ub.exponent, ub.mantissa);
}

constexpr X87Extended mul_special(X87Extended a, X87Extended b) {
    const bool neg = negative(a) != negative(b);
    if (is_unsupported(a) || is_unsupported(b)) return indefinite();
    if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
    if (is_infinity(a) || is_infinity(b)) {
        return is_zero(a) || is_zero(b) ? indefinite() : infinity(neg);
    }
    if (is_zero(a) || is_zero(b)) return zero(neg);
    const Unpacked ua = unpack(a), ub = unpack(b);
    return mul_finite(neg, ua.exponent + ub.exponent, ua.mantissa, ub.mantissa);
}

constexpr X87Extended div_special(X87Extended a, X87Extended b) {
    const bool neg = negative(a) != negative(b);
    if (is_unsupported(a) || is_unsupported(b)) return indefinite();
    if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
    if (is_infinity(a)) return is_infinity(b) ? indefinite() : infinity(neg);
    if (is_infinity(b)) return zero(neg);
    if (is_zero(b)) return is_zero(a) ? indefinite() : infinity(neg);
    if (is_zero(a)) return zero(neg);
    const Unpacked ua = unpack(a), ub = unpack(b);
    return div_finite(neg, ua.exponent - ub.exponent, ua.mantissa, ub.mantissa);
}

constexpr X87Extended add(X87Extended a, X87Extended b, bool subtract) {
    if (!is_normal(a) || !is_normal(b)) [[unlikely]] {
        return add_special(a, b, subtract);
    }
    return add_finite(negative(a), field_of(a) - kBias, a.mantissa(), negative(b) != subtract,
                      field_of(b) - kBias, b.mantissa());
}

constexpr X87Extended mul(X87Extended a, X87Extended b) {
    if (!is_normal(a) || !is_normal(b)) [[unlikely]] {
        return mul_special(a, b);
    }
    return mul_finite(negative(a) != negative(b), field_of(a) + field_of(b) - 2 * kBias,
                      a.mantissa(), b.mantissa());
}

constexpr X87Extended div(X87Extended a, X87Extended b) {
    if (!is_normal(a) || !is_normal(b)) [[unlikely]] {
        return div_special(a, b);
    }
    return div_finite(negative(a) != negative(b), field_of(a) - field_of(b), a.mantissa(),
                      b.mantissa());
}

// --- conversions and comparison ---------------------------------------------------------

// to_double of what is no normal double: NaNs, infinities, zeros, subnormals, overflow.
constexpr double to_double_special(X87Extended a) {
    const std::uint64_t sign = negative(a) ? std::uint64_t{1} << 63 : 0;
    constexpr std::uint64_t kExponentMask = std::uint64_t{0x7FF} << 52;
    constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;
    // An unsupported encoding is an invalid operand: the double's indefinite, a negative NaN.
    if (is_unsupported(a)) return bit_cast<double>(std::uint64_t{0xFFF8} << 48);
    if (field_of(a) == kMaxField) {
        if (is_infinity(a)) return bit_cast<double>(sign | kExponentMask);
        // The NaN's leading fraction bits, quiet.
        return bit_cast<double>(sign | kExponentMask | (std::uint64_t{1} << 51) |
                                ((a.mantissa() >> 11) & kFractionMask));
    }
    if (a.mantissa() == 0) return bit_cast<double>(sign);
    const Unpacked u = unpack(a);
    if (u.exponent > 1023) return bit_cast<double>(sign | kExponentMask);
    if (u.exponent >= -1022) {
        // A carry out of the 53 bits kept moves into the exponent, up to infinity.
        const std::uint64_t kept = u.mantissa >> 11;
        return bit_cast<double>(sign | ((static_cast<std::uint64_t>(u.exponent + 1022) << 52) +
                                        kept + rounds_up(kept, u.mantissa << 53)));
    }
    // A subnormal double, or zero: fewer bits kept; a carry makes the smallest normal.
    const int dropped = -1011 - u.exponent;
    std::uint64_t kept = 0;
    if (dropped < 64) {
        kept = u.mantissa >> dropped;
        kept += rounds_up(kept, u.mantissa << (64 - dropped));
    } else if (dropped == 64) {
        kept = u.mantissa > kHalf ? 1 : 0;
    }
    return bit_cast<double>(sign | kept);
}

constexpr double to_double(X87Extended a) {
    const int exponent = field_of(a) - kBias;
    if (static_cast<unsigned>(exponent + 1022) > 2045u || (a.mantissa() >> 63) == 0) [[unlikely]] {
        return to_double_special(a);
    }
    // A normal double: 53 bits kept, rounded to nearest even; a carry out of them moves into
    // the exponent, up to infinity.
    const std::uint64_t kept = a.mantissa() >> 11;
    const std::uint64_t sign = negative(a) ? std::uint64_t{1} << 63 : 0;
    return bit_cast<double>(sign | ((static_cast<std::uint64_t>(exponent + 1022) << 52) + kept +
                                    rounds_up(kept, a.mantissa() << 53)));
}

constexpr std::partial_ordering compare(X87Extended a, X87Extended b) {
    if (is_nan(a) || is_nan(b) || is_unsupported(a) || is_unsupported(b)) {
        return std::partial_ordering::unordered;
    }
    const bool a_zero = is_zero(a), b_zero = is_zero(b);
    if (a_zero && b_zero) return std::partial_ordering::equivalent;
    const bool na = !a_zero && negative(a), nb = !b_zero && negative(b);
    if (na != nb) return na ? std::partial_ordering::less : std::partial_ordering::greater;
    // Same sign: by magnitude. Denormals count with the exponent of the smallest normals, so a
    // pseudo-denormal equals the normal it stands for.
    const int fa = a_zero || field_of(a) == 0 ? 1 : field_of(a);
    const int fb = b_zero || field_of(b) == 0 ? 1 : field_of(b);
    std::partial_ordering magnitude = std::partial_ordering::equivalent;
    if (fa != fb) {
        magnitude = fa < fb ? std::partial_ordering::less : std::partial_ordering::greater;
    } else if (a.mantissa() != b.mantissa()) {
        magnitude = a.mantissa() < b.mantissa() ? std::partial_ordering::less
                                                : std::partial_ordering::greater;
    }
    if (!na) return magnitude;
    return magnitude == std::partial_ordering::less      ? std::partial_ordering::greater
           : magnitude == std::partial_ordering::greater ? std::partial_ordering::less
                                                         : magnitude;
}

}  // namespace x87

constexpr X87Extended::X87Extended(double v) {
    const auto bits = x87::bit_cast<std::uint64_t>(v);
    const std::uint16_t sign = (bits >> 63) != 0 ? x87::kSignBit : std::uint16_t{0};
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (static_cast<unsigned>(field - 1) < 0x7FEu) [[likely]] {  // a normal double
        mantissa_ = x87::kIntegerBit | (fraction << 11);
        sign_exponent_ = static_cast<std::uint16_t>(sign | (field - 1023 + x87::kBias));
    } else if (field == 0x7FF) {
        mantissa_ = x87::kIntegerBit | (fraction != 0 ? x87::kQuietBit | (fraction << 11) : 0);
        sign_exponent_ = sign | x87::kMaxField;
    } else if (fraction != 0) {
        // A subnormal double is a normal number here.
        const int zeros = std::countl_zero(fraction);
        mantissa_ = fraction << zeros;
        sign_exponent_ = static_cast<std::uint16_t>(sign | (-1011 - zeros + x87::kBias));
    } else {
        sign_exponent_ = sign;
    }
}

// --- log and exp ------------------------------------------------------------------------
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
constexpr X87Extended kLn2Rounded = make(false, kBias - 1, 0xB17217F7D1CF79AC);
constexpr X87Extended kLog2ERounded = make(false, kBias, 0xB8AA3B295C17F0BC);
// glibc's split of log2 e: a head short enough that head · rint(x) is exact, and the rest.
constexpr X87Extended kLog2EHead = make(false, kBias, 0xB8AA000000000000);
constexpr X87Extended kLog2ETail = make(false, 0x3FED, 0xECA5705FC2EEFA20);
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
constexpr Wide wide_from(X87Extended a) {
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

constexpr Split split_for_log(X87Extended x) {
    const Unpacked u = unpack(x);
    if (u.mantissa > kSqrt2Mantissa) return {u.exponent + 1, Wide{false, -1, u.mantissa, 0}};
    return {u.exponent, Wide{false, 0, u.mantissa, 0}};
}

// ln x for a positive finite x, before its rounding: e · ln 2 + ln w.
constexpr Wide natural_log(X87Extended x) {
    const Split s = split_for_log(x);
    return wide_add(wide_mul(wide_from(X87Extended(s.e)), kLn2), ln_near_one(s.w));
}

// FYL2X(x, ln 2) for a positive finite x, before its rounding: (ln 2 rounded) · log2 x,
// that is e · (ln 2 rounded) + ln w · (ln 2 rounded) / ln 2.
constexpr Wide ln2_times_log2(X87Extended x) {
    const Split s = split_for_log(x);
    const Wide ratio = wide_mul(wide_from(kLn2Rounded), kLog2E);
    return wide_add(wide_mul(wide_from(X87Extended(s.e)), wide_from(kLn2Rounded)),
                    wide_mul(ln_near_one(s.w), ratio));
}

// F2XM1 for |f| <= 1, before its rounding: 2^f − 1.
constexpr Wide two_to_the_minus_one(X87Extended f) {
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

constexpr X87Extended rounded(const Wide& a) {
    return a.hi == 0 ? zero(a.neg) : round_pack(a.neg, a.exponent, a.hi, a.lo);
}

// FRNDINT in the default rounding: the nearest integer, ties to even, a zero keeping its sign.
constexpr X87Extended round_to_integer(X87Extended v) {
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
    const X87Extended r(whole);
    return u.neg ? -r : r;
}

// FSCALE of a finite nonzero r by an integer i of at most 16 bits: r · 2^i, rounded where it
// leaves the normal range.
constexpr X87Extended scale(X87Extended r, X87Extended i) {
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
constexpr X87Extended log_special(X87Extended x) {
    if (is_unsupported(x)) return indefinite();
    if (is_nan(x)) return quiet(x);
    if (is_zero(x)) return infinity(true);
    // The library's answer below zero: a positive quiet NaN.
    if (negative(x)) return make(false, kMaxField, kIntegerBit | kQuietBit);
    return x;  // +infinity
}

constexpr bool has_log(X87Extended x) {
    return !negative(x) && !is_zero(x) && (is_normal(x) || field_of(x) == 0);
}

constexpr X87Extended log(X87Extended x) {
    return has_log(x) ? rounded(ln2_times_log2(x)) : log_special(x);
}

constexpr X87Extended correctly_rounded_log(X87Extended x) {
    return has_log(x) ? rounded(natural_log(x)) : log_special(x);
}

// expl's reduction of a finite x with 2^-67 <= |x| < 2^15: x · log2 e = i + f, i whole.
struct Reduced {
    X87Extended i;
    X87Extended f;
};

constexpr Reduced reduce_for_exp(X87Extended x) {
    const X87Extended i = round_to_integer(x * kLog2ERounded);
    const X87Extended xi = round_to_integer(x);
    X87Extended f = kLog2EHead * xi - i;
    f = f + kLog2EHead * (x - xi);
    f = f + kLog2ETail * x;
    return {i, f};
}

constexpr X87Extended exp(X87Extended x) {
    const int field = field_of(x);
    if (field > 0x400D) {  // |x| >= 2^15, or no number
        if (is_nan(x)) return quiet(x);
        if (is_infinity(x)) return negative(x) ? zero(false) : x;
        // Far beyond the range of the results: taken as ±2^15, which overflows or underflows.
        x = make(negative(x), kBias + 15, kIntegerBit);
    } else if (field < 0x3FBC) {  // |x| < 2^-67: the library's answer is 1 + x
        return x + X87Extended(1);
    }
    if (is_unsupported(x)) return indefinite();
    const Reduced r = reduce_for_exp(x);
    return scale(rounded(two_to_the_minus_one(r.f)) + X87Extended(1), r.i);
}

}  // namespace x87

// The desktop C library's logl and expl: their bits, but for those the FPU's microcode rounds
// the other way (see above).
constexpr X87Extended log(X87Extended x) {
    return x87::log(x);
}
constexpr X87Extended exp(X87Extended x) {
    return x87::exp(x);
}

}  // namespace gfx
