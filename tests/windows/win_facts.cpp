// A program for the Wine test kit: it reports what a Windows process finds around it under
// Wine, for the questions the port of the layer depends on (console or window subsystem,
// standard input, exit codes, Ctrl+C, the code page, DPI, file names outside ASCII). It is
// built three times: console subsystem, window subsystem (-mwindows), and console with the
// manifest that asks for UTF-8 as the code page and for per-monitor DPI awareness.
//
//   win_facts exit N          ends with exit code N
//   win_facts stdin           echoes each line of standard input ("line TEXT"), then "eof"
//   win_facts console         "console-window yes|no", "console-processes N",
//                             "stdin|stdout-type disk|char|pipe|none", "attach-parent ok|fail"
//   win_facts hide-console    hides the console window when it is the program's own
//                             ("hidden", else "kept"), then waits as "wait" does
//   win_facts ctrl-c          with a handler for Ctrl+C that ends with 130; "waiting", at
//                             most 20 s
//   win_facts wait            the same without a handler: what Wine does by default
//   win_facts codepage        "acp N", "oemcp N"
//   win_facts dpi             "dpi-aware yes|no", "awareness N" (0 unaware, 1 system,
//                             2 per monitor), "logpixels N"
//   win_facts fpu             "x87-main HEX", "x87-thread HEX": the x87 control word in main
//                             and in a new thread; "long-double-mantissa 64|53": the
//                             precision an addition gets in main
//   win_facts path DIR        the argument as bytes ("narrow-arg 41 42 ..."), then a file
//                             made in DIR by its narrow name (fopen) and by its wide name
//                             (_wfopen): "narrow-open ok|fail", "wide-open ok|fail"
//
// Every line goes to standard output and, when FACTS_OUT names a file, is appended to it too:
// a program of the window subsystem may have no standard output at all.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <string>
#include <thread>

namespace {

void report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (const char* out = std::getenv("FACTS_OUT")) {
        if (FILE* f = std::fopen(out, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
}

std::string handle_type(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return "none";
    switch (GetFileType(h)) {
        case FILE_TYPE_DISK: return "disk";
        case FILE_TYPE_CHAR: return "char";
        case FILE_TYPE_PIPE: return "pipe";
        default: return "unknown";
    }
}

BOOL WINAPI on_ctrl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    report(event == CTRL_C_EVENT ? "ctrl-c" : "ctrl-break");
    ExitProcess(130);
}

void wait_for_a_signal() {
    report("waiting");
    Sleep(20000);
    report("no signal");
}

// GetAwarenessFromDpiAwarenessContext and GetThreadDpiAwarenessContext are Windows 10 calls:
// looked up at run time, as a program that should start on older systems must.
int dpi_awareness() {
    using GetContext = HANDLE(WINAPI*)();
    using GetAwareness = int(WINAPI*)(HANDLE);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto get_context = reinterpret_cast<GetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto get_awareness = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (get_context == nullptr || get_awareness == nullptr) return -1;
    return get_awareness(get_context());
}

std::string x87_control_word() {
    unsigned short word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    char text[8];
    std::snprintf(text, sizeof text, "%04x", word);
    return text;
}

// The wide form of argument N, as the system holds the command line.
std::wstring wide_argument(int n) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring arg = (args != nullptr && n < count) ? args[n] : L"";
    LocalFree(args);
    return arg;
}

bool make_file_narrow(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "w");
    if (f == nullptr) return false;
    std::fputs("narrow\n", f);
    return std::fclose(f) == 0;
}

bool make_file_wide(const std::wstring& name) {
    FILE* f = _wfopen(name.c_str(), L"w");
    if (f == nullptr) return false;
    std::fputs("wide\n", f);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "exit" && argc > 2) {
        report("exiting " + std::string(argv[2]));
        return std::atoi(argv[2]);
    }
    if (what == "stdin") {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            report("line " + line);
        }
        report("eof");
        return 0;
    }
    if (what == "console") {
        report(std::string("console-window ") + (GetConsoleWindow() != nullptr ? "yes" : "no"));
        // 1: the console is the program's own (made for it, as when started from Explorer);
        // more: it belongs to the shell that started it too.
        DWORD processes[8];
        report("console-processes " + std::to_string(GetConsoleProcessList(processes, 8)));
        report("stdin-type " + handle_type(STD_INPUT_HANDLE));
        report("stdout-type " + handle_type(STD_OUTPUT_HANDLE));
        // How a window program would reach the console of the shell that started it.
        report(std::string("attach-parent ") +
               (AttachConsole(ATTACH_PARENT_PROCESS) != 0 ? "ok" : "fail"));
        return 0;
    }
    if (what == "hide-console") {
        // A console program started from Explorer gets a console window of its own, which a
        // program with a window of its own hides; started from a shell it shares the shell's.
        DWORD processes[8];
        const HWND console = GetConsoleWindow();
        if (console != nullptr && GetConsoleProcessList(processes, 8) == 1) {
            ShowWindow(console, SW_HIDE);
            report("hidden");
        } else {
            report("kept");
        }
        wait_for_a_signal();
        return 0;
    }
    if (what == "ctrl-c") {
        SetConsoleCtrlHandler(on_ctrl, TRUE);
        wait_for_a_signal();
        return 0;
    }
    if (what == "wait") {
        wait_for_a_signal();
        return 0;
    }
    if (what == "codepage") {
        report("acp " + std::to_string(GetACP()));
        report("oemcp " + std::to_string(GetOEMCP()));
        return 0;
    }
    if (what == "dpi") {
        report(std::string("dpi-aware ") + (IsProcessDPIAware() != 0 ? "yes" : "no"));
        report("awareness " + std::to_string(dpi_awareness()));
        const HDC screen = GetDC(nullptr);
        report("logpixels " + std::to_string(GetDeviceCaps(screen, LOGPIXELSX)));
        ReleaseDC(nullptr, screen);
        return 0;
    }
    if (what == "fpu") {
        // The precision of long double arithmetic: x87 precision control, bits 8-9 of the
        // control word (3: 64-bit mantissa as on Linux; 2: 53-bit, Windows' default).
        report("x87-main " + x87_control_word());
        std::string in_thread;
        std::thread([&in_thread] { in_thread = x87_control_word(); }).join();
        report("x87-thread " + in_thread);
        // 1 + 2^-60 needs more than 53 bits of mantissa; volatile keeps the compiler from
        // adding at compile time.
        volatile long double one = 1.0L, tiny = 0x1p-60L;
        const long double sum = one + tiny;
        report(std::string("long-double-mantissa ") + (sum != 1.0L ? "64" : "53"));
        return 0;
    }
    if (what == "path" && argc > 2) {
        std::string bytes = "narrow-arg";
        char hex[4];
        for (const char* c = argv[2]; *c != '\0'; ++c) {
            std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(*c));
            bytes += hex;
        }
        report(bytes);
        const bool narrow = make_file_narrow(std::string(argv[2]) + "\\narrow.txt");
        report(std::string("narrow-open ") + (narrow ? "ok" : "fail"));
        const bool wide = make_file_wide(wide_argument(2) + L"\\wide.txt");
        report(std::string("wide-open ") + (wide ? "ok" : "fail"));
        return 0;
    }
    report("usage: win_facts exit N|stdin|console|hide-console|ctrl-c|wait|codepage|dpi|fpu|path DIR");
    return 2;
}
