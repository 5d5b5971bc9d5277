#include <windows.h>

#include <atomic>

#include "outputs/console_events.hpp"
#include "outputs/outputs.hpp"
#include "run/exit_codes.hpp"

namespace gfx {
namespace {

// Linux's numbers of the signals each event stands for, so the exit codes are Linux's.
constexpr int kSigHup = 1;
constexpr int kSigInt = 2;
constexpr int kSigTerm = 15;

// Windows calls this on a thread of its own, as the signal thread takes a signal on Linux. After
// a close event it waits at most a few seconds before it ends the process itself.
BOOL WINAPI on_console_event(DWORD event) {
    int signal_number = 0;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            signal_number = kSigInt;
            break;
        case CTRL_CLOSE_EVENT:
            signal_number = kSigHup;
            break;
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            signal_number = kSigTerm;
            break;
        default:
            return FALSE;
    }
    flush_outputs();
    // As the signal would have ended it: at once, with no exit handler that could wait for the
    // window thread or write after the outputs were closed.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(kSignalBase + signal_number));
    return TRUE;
}

}  // namespace

void take_console_events() {
    static std::atomic<bool> taken{false};
    if (taken.exchange(true)) return;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace gfx
