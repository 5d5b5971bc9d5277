// How a run of a program ends: every exit code of the layer, in every build, and the line each
// prints on standard error.
//
//   0        the program ended on its key                 nothing
//   1        no window could be opened, or the display     one line naming the display or the
//            was lost while the program ran                cause, and what to do
//   2        a setting or the script is refused            "gfx: WHAT IS WRONG" (refuse_setting)
//   3        the script was used up while the program      nothing
//            still wanted input
//   4        an output asked for could not be written      "gfx: cannot write the WHAT PATH: CAUSE"
//                                                          (outputs/outputs.hpp, output_failed)
//   128 + N  ended by signal N                             nothing; the outputs are written first
#pragma once

#include <string_view>

namespace gfx {

constexpr int kEnded = 0;
constexpr int kNoDisplay = 1;
constexpr int kBadSetting = 2;
constexpr int kScriptUsedUp = 3;
constexpr int kOutputFailed = 4;
constexpr int kSignalBase = 128;

// "gfx: WHAT" on standard error, then the run ends with kBadSetting.
[[noreturn]] void refuse_setting(std::string_view what);

}  // namespace gfx
