#include "console_stop.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#endif

namespace hub {

#ifdef _WIN32
namespace {

std::mutex mutex;
std::condition_variable done_changed;
std::function<void()> stop_hub;
bool done = false;

BOOL WINAPI on_console_event(DWORD event) {
    std::function<void()> stop;
    {
        const std::lock_guard lock(mutex);
        stop = stop_hub;
    }
    if (!stop) return FALSE;  // the hub has stopped: the system's default
    stop();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Windows gives the handler about five seconds before it ends the process anyway.
        std::unique_lock lock(mutex);
        done_changed.wait_for(lock, std::chrono::milliseconds(4500), [] { return done; });
    }
    return TRUE;
}

}  // namespace

void on_console_stop(std::function<void()> stop) {
    {
        const std::lock_guard lock(mutex);
        stop_hub = std::move(stop);
        done = false;
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void console_stop_done() {
    const std::lock_guard lock(mutex);
    stop_hub = nullptr;
    done = true;
    done_changed.notify_all();
}
#else
void on_console_stop(std::function<void()>) {}
void console_stop_done() {}
#endif

}  // namespace hub
