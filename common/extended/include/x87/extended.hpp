// The x87's 80-bit extended format computed in software, for platforms whose long double is
// something else (WebAssembly: a 128-bit type). Every operation gives the bits the x87 FPU
// gives at 64-bit precision, rounding to nearest even: a 64-bit mantissa with an explicit
// integer bit, a 15-bit exponent, signed zeros, infinities, NaNs with the FPU's choice among
// them, gradual underflow and overflow to infinity. log and exp, which give what the desktop's C
// library (glibc on x86-64) gives for long double, are in x87/log_exp.hpp.
//
// Arithmetic is on the integer mantissas: the exact result is formed with enough bits below
// the 64th to round it once (128 bits, or a remainder), then packed.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace x87 {

class Extended;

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

constexpr Extended add(Extended a, Extended b, bool subtract);
constexpr Extended mul(Extended a, Extended b);
constexpr Extended div(Extended a, Extended b);
constexpr double to_double(Extended a);
constexpr std::partial_ordering compare(Extended a, Extended b);

class Extended {
  public:
    constexpr Extended() = default;  // +0

    // Implicit, as for long double. Exact, as the FPU loads a double; a signalling NaN arrives
    // quiet, as there.
    constexpr Extended(double v);

    // Implicit too, and exact for every integer up to 64 bits.
    template <std::integral I>
    constexpr Extended(I v) {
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
    Extended(long double) = delete;

    // Rounded to nearest even, with gradual underflow and overflow to infinity.
    constexpr explicit operator double() const { return x87::to_double(*this); }

    // The format itself: the sign and the biased exponent, and the mantissa.
    static constexpr Extended from_bits(std::uint16_t sign_exponent, std::uint64_t mantissa) {
        Extended v;
        v.sign_exponent_ = sign_exponent;
        v.mantissa_ = mantissa;
        return v;
    }
    constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }
    constexpr std::uint64_t mantissa() const { return mantissa_; }

    friend constexpr Extended operator+(Extended a, Extended b) { return x87::add(a, b, false); }
    friend constexpr Extended operator-(Extended a, Extended b) { return x87::add(a, b, true); }
    friend constexpr Extended operator*(Extended a, Extended b) { return x87::mul(a, b); }
    friend constexpr Extended operator/(Extended a, Extended b) { return x87::div(a, b); }
    // The sign alone changes, of every value (NaNs too).
    friend constexpr Extended operator-(Extended a) {
        return from_bits(a.sign_exponent_ ^ x87::kSignBit, a.mantissa_);
    }
    // NaNs are unordered; -0 == +0.
    friend constexpr std::partial_ordering operator<=>(Extended a, Extended b) {
        return x87::compare(a, b);
    }
    friend constexpr bool operator==(Extended a, Extended b) {
        return x87::compare(a, b) == std::partial_ordering::equivalent;
    }

  private:
    // The FPU's memory layout: the mantissa, then the sign and exponent.
    std::uint64_t mantissa_ = 0;
    std::uint16_t sign_exponent_ = 0;
};

// --- the format -------------------------------------------------------------------------

constexpr int field_of(Extended a) {
    return a.sign_exponent() & kMaxField;
}
constexpr bool negative(Extended a) {
    return (a.sign_exponent() & kSignBit) != 0;
}
constexpr Extended make(bool neg, int field, std::uint64_t mantissa) {
    return Extended::from_bits(static_cast<std::uint16_t>((neg ? kSignBit : 0) | field), mantissa);
}
constexpr Extended zero(bool neg) {
    return make(neg, 0, 0);
}
constexpr Extended infinity(bool neg) {
    return make(neg, kMaxField, kIntegerBit);
}
// What an invalid operation gives: the FPU's "indefinite", a negative quiet NaN.
constexpr Extended indefinite() {
    return make(true, kMaxField, kIntegerBit | kQuietBit);
}

// A normal number: the mantissa's integer bit set and the exponent neither 0 nor all ones.
// These take the short way through every operation.
constexpr bool is_normal(Extended a) {
    return static_cast<unsigned>(field_of(a) - 1) < kMaxField - 1u && (a.mantissa() >> 63) != 0;
}
constexpr bool is_nan(Extended a) {
    return field_of(a) == kMaxField && (a.mantissa() >> 63) != 0 && (a.mantissa() << 1) != 0;
}
constexpr bool is_infinity(Extended a) {
    return field_of(a) == kMaxField && a.mantissa() == kIntegerBit;
}
constexpr bool is_zero(Extended a) {
    return field_of(a) == 0 && a.mantissa() == 0;
}
// Encodings the FPU has refused since the 387 (an operand that is one makes the operation
// invalid): a nonzero exponent without the integer bit (unnormals, pseudo-NaNs and
// pseudo-infinities). An exponent of 0 with the integer bit set (a pseudo-denormal) is a
// value, read as a denormal is.
constexpr bool is_unsupported(Extended a) {
    return field_of(a) != 0 && (a.mantissa() >> 63) == 0;
}
constexpr Extended quiet(Extended a) {
    return Extended::from_bits(a.sign_exponent(), a.mantissa() | kQuietBit);
}

// A finite nonzero value as ±mantissa · 2^(exponent − 63), the mantissa's top bit set.
struct Unpacked {
    bool neg = false;
    int exponent = 0;
    std::uint64_t mantissa = 0;
};

constexpr Unpacked unpack(Extended a) {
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
constexpr Extended round_pack_outside(bool neg, int field, std::uint64_t hi, std::uint64_t lo) {
    if (field >= kMaxField) return infinity(neg);
    // The exponent of the smallest normals and fewer mantissa bits. Rounding up may carry into
    // the integer bit, which makes it the smallest normal.
    shift_right_sticky(hi, lo, 1 - field);
    hi += rounds_up(hi, lo);
    return make(neg, (hi >> 63) != 0 ? 1 : 0, hi);
}

// ±(hi + lo / 2^64) · 2^(exponent − 63), hi's top bit set, rounded once to nearest even into
// the format: below the normal range to a denormal (or zero), above it to infinity.
constexpr Extended round_pack(bool neg, int exponent, std::uint64_t hi, std::uint64_t lo) {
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
constexpr Extended propagate_nan(Extended a, Extended b) {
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
constexpr Extended add_finite(bool sa, int ea, std::uint64_t ma, bool sb, int eb,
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

constexpr Extended mul_finite(bool neg, int exponent, std::uint64_t ma, std::uint64_t mb) {
    U128 p = mul_64x64(ma, mb);
    if ((p.hi >> 63) != 0) {
        ++exponent;
    } else {
        p.hi = (p.hi << 1) | (p.lo >> 63);
        p.lo <<= 1;
    }
    return round_pack(neg, exponent, p.hi, p.lo);
}

constexpr Extended div_finite(bool neg, int exponent, std::uint64_t ma, std::uint64_t mb) {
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
constexpr Extended add_special(Extended a, Extended b, bool subtract) {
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

constexpr Extended mul_special(Extended a, Extended b) {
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

constexpr Extended div_special(Extended a, Extended b) {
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

constexpr Extended add(Extended a, Extended b, bool subtract) {
    if (!is_normal(a) || !is_normal(b)) [[unlikely]] {
        return add_special(a, b, subtract);
    }
    return add_finite(negative(a), field_of(a) - kBias, a.mantissa(), negative(b) != subtract,
                      field_of(b) - kBias, b.mantissa());
}

constexpr Extended mul(Extended a, Extended b) {
    if (!is_normal(a) || !is_normal(b)) [[unlikely]] {
        return mul_special(a, b);
    }
    return mul_finite(negative(a) != negative(b), field_of(a) + field_of(b) - 2 * kBias,
                      a.mantissa(), b.mantissa());
}

constexpr Extended div(Extended a, Extended b) {
    if (!is_normal(a) || !is_normal(b)) [[unlikely]] {
        return div_special(a, b);
    }
    return div_finite(negative(a) != negative(b), field_of(a) - field_of(b), a.mantissa(),
                      b.mantissa());
}

// --- conversions and comparison ---------------------------------------------------------

// to_double of what is no normal double: NaNs, infinities, zeros, subnormals, overflow.
constexpr double to_double_special(Extended a) {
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

constexpr double to_double(Extended a) {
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

constexpr std::partial_ordering compare(Extended a, Extended b) {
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

constexpr Extended::Extended(double v) {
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

}  // namespace x87
