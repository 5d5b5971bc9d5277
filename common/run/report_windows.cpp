// Windows: a program of the window subsystem started from Explorer or the Start menu has no
// standard error, and a console program started that way has a console window of its own that
// closes when it ends, taking the line with it. There the line is shown in a message box too,
// before the program goes on or ends.
#include <windows.h>

#include <cstdio>
#include <string>

#include "backends/program_name.hpp"
#include "run/report.hpp"
#include "run/windows_text.hpp"

namespace gfx {
namespace {

bool has_standard_error() {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    return err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN;
}

// A console that only this process is attached to was made for it, and goes when it ends.
bool console_of_its_own() {
    DWORD processes[2];
    return GetConsoleWindow() != nullptr && GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace

void report_line(std::string_view line) {
    const bool to_stderr = has_standard_error();
    if (to_stderr) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        std::fflush(stderr);
    }
    if (to_stderr && !console_of_its_own()) return;
    const std::wstring text = wide_text(line);
    const std::wstring title = wide_text(program_file_name());
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace gfx
