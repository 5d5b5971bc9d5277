// Windows: the console events that end a console program from outside (Ctrl+C, Ctrl+Break, the
// console window closed, the session ending) are taken as Linux takes SIGINT, SIGHUP and SIGTERM:
// every output is written out first, then the program ends with 128 + the signal's number.
// Without a handler Windows would end it with 0xC000013A (and Wine with 0), and a recording could
// lose its last frames.
#pragma once

namespace gfx {

// Installs the handler; safe to call more than once.
void take_console_events();

}  // namespace gfx
