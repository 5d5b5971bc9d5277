// Stopping the hub from its console on Windows: Ctrl+C, Ctrl+Break and the closing of the
// console window (the "Class hub" shortcut's Command Prompt) reach no C signal handler there,
// only a console control handler. On Linux and macOS SIGINT and SIGTERM are the server's own, and
// these do nothing.
#pragma once

#include <functional>

namespace hub {

// From now on a console event calls `stop` (on a thread of the system's; it must only ask the
// hub to stop). When the console window is closed, Windows ends the process as soon as the
// handler returns: the handler waits for console_stop_done(), a few seconds at most, so that what
// the store took is committed first.
void on_console_stop(std::function<void()> stop);

// The hub has stopped: `stop` is not called again, and a waiting handler returns.
void console_stop_done();

}  // namespace hub
