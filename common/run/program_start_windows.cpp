// Windows: what every program sets up before its main routine runs, on its main thread (the
// program thread). Linked into each program as an object of its own, not left in the layer's
// archive, where nothing would pull it in.
//
// - long double: the programs that fit and interpolate compute in the x87 unit's 80-bit format,
//   as on Linux. Windows starts threads with the unit's precision set to 53 bits, which would
//   round every long double operation to a double's mantissa and change the pictures; the
//   precision control is set to 64 bits here, whatever the C runtime did before.
// - console events: a console program ends on Ctrl+C with 130, as on Linux, and keeps its
//   outputs (outputs/console_events.hpp).
#include "../outputs/console_events.hpp"  // compiled in each program, outside the layer

namespace {

constexpr unsigned short kPrecisionControl = 0x0300;  // bits 8-9 of the x87 control word
constexpr unsigned short kExtendedPrecision = 0x0300;  // 64-bit mantissa

void use_extended_precision() {
    unsigned short word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    word = static_cast<unsigned short>((word & ~kPrecisionControl) | kExtendedPrecision);
    asm volatile("fldcw %0" : : "m"(word));
}

struct ProgramStart {
    ProgramStart() {
        use_extended_precision();
        gfx::take_console_events();
    }
};

const ProgramStart g_program_start;

}  // namespace
