// The names Windows keeps for devices: CON, PRN, AUX, NUL, COM0 ... COM9 and LPT0 ... LPT9 (and
// COM and LPT with a superscript 1, 2 or 3). A file so named, whatever its case, its extension or
// the dots and blanks at its end, is the device: a program that writes "nul.txt" writes nothing,
// and "COM1.rec" goes to a serial port. The rule is plain text, kept apart from Windows' own calls
// so that it is tested everywhere.
#pragma once

#include <string>
#include <string_view>

namespace gfx {

// The device that the last part of `path` names, in capitals ("AUX", "COM1"); "" when it names
// none. A path in the \\?\ form is taken as written, so a name there is a file's.
std::string windows_device_name(std::string_view path);

}  // namespace gfx
