// The names Windows keeps for devices, as the Windows build refuses them for its outputs: any
// case, any extension, dots and blanks at the end; only the last part of the path counts.
#include "outputs/device_names.hpp"

#include <gtest/gtest.h>

namespace {

TEST(WindowsDeviceName, TheDeviceALastPartNamesOrNone) {
    const struct {
        const char* path;
        const char* device;  // "" for a file's name
    } cases[] = {
        {"aux.rec", "AUX"},
        {"nul.txt", "NUL"},
        {"COM1", "COM1"},
        {"con", "CON"},
        {"Prn.Values.txt", "PRN"},
        {"lpt9.png", "LPT9"},
        {"com0", "COM0"},
        {"C:\\Users\\Ana\\Documents\\aux.rec", "AUX"},
        {"sessions/nul.txt", "NUL"},
        {"C:nul", "NUL"},
        {"aux.rec.", "AUX"},  // Windows drops the dots and blanks at the end
        {"nul. . ", "NUL"},
        {"nul .txt", "NUL"},                 // and the blanks before the extension
        {"NUL:", "NUL"},                     // a stream's colon
        {"com\xC2\xB9.rec", "COM\xC2\xB9"},  // COM with a superscript one
        {"LPT\xC2\xB3", "LPT\xC2\xB3"},
        {"session.rec", ""},
        {"auxiliary.rec", ""},
        {"aux1.rec", ""},
        {"com10", ""},
        {"lpt", ""},
        {"xnul.txt", ""},
        {" nul.txt", ""},          // a blank before the name is part of it
        {"com\xC2\xB4", ""},       // an accent, no digit
        {"nul\\session.rec", ""},  // a device's name in a folder's part: the file's is its own
        {"C:\\aux\\a.rec", ""},
        {"\\\\?\\C:\\tmp\\nul.txt", ""},  // taken as written: a file
        {"", ""},
        {"C:\\", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gfx::windows_device_name(c.path), c.device) << c.path;
    }
}

}  // namespace
