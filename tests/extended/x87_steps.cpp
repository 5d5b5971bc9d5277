// The software's logarithms and powers before their rounding, for x87_transcendental_test.py to
// check against exact values. Reads lines "STEP SE M": the step (ln for ln x, fyl2x for
// FYL2X(x, ln 2), f2xm1 for F2XM1(x)) and the argument's sign and exponent, and mantissa, in
// hexadecimal. Answers each with "NEG EXPONENT HI LO": ±(HI · 2^64 + LO) · 2^(EXPONENT − 127),
// HI and LO in hexadecimal.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "x87/log_exp.hpp"

int main() {
    char step[16];
    unsigned se = 0;
    unsigned long long m = 0;
    while (std::scanf("%15s %x %llx", step, &se, &m) == 3) {
        const auto x = x87::Extended::from_bits(static_cast<std::uint16_t>(se), m);
        const x87::Wide w = std::strcmp(step, "ln") == 0      ? x87::natural_log(x)
                            : std::strcmp(step, "fyl2x") == 0 ? x87::ln2_times_log2(x)
                                                              : x87::two_to_the_minus_one(x);
        std::printf("%d %d %016llx %016llx\n", w.neg ? 1 : 0, w.exponent,
                    static_cast<unsigned long long>(w.hi), static_cast<unsigned long long>(w.lo));
    }
    return 0;
}
