// What a new platform supplies, as the least that builds: the layer (common/CMakeLists.txt's
// layer_sources) and the desktop's backends on SDL2 (desktop_sources, headless_sources,
// window_sources) call these, and Linux and Windows each define them in files of their own (named
// below, Linux's first). A new platform copies what it needs into its own files beside those,
// lists them in common/CMakeLists.txt as a list of its own, and fills them in.
//
// The build links this file with the layer and the desktop's backends alone (the target
// platform_template, never run): a function they call that this file does not define stops that
// link, and each definition names its declaration (gfx::...), so a changed one stops the compile.
// This list cannot fall behind the code.
//
// What a platform sets up before main goes in a file linked into each program
// (run/program_start.cpp, run/program_start_windows.cpp). A platform without SDL (the browser)
// replaces the desktop's backends too: make_backend and a Backend of its own
// (backends/backend.hpp; backends/web/canvas.cpp), and the console's stream buffer
// (backends/web/console.cpp).
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backends/program_name.hpp"
#include "backends/window/window_platform.hpp"
#include "backends/window/x11_display.hpp"
#include "outputs/folder.hpp"
#include "raster/page.hpp"
#include "run/open_file.hpp"
#include "run/report.hpp"
#include "text/fonts.hpp"

// --- reports (run/report.cpp, run/report_windows.cpp) ------------------------------------------

// One line where the user who started the program sees it: standard error, or a message box
// where a program has none.
void gfx::report_line(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// The program's path as it was started, and its file name, for the reports that say how to start
// it again (backends/program_name.cpp, backends/program_name_windows.cpp).
std::string gfx::program_name() {
    return "program";
}
std::string gfx::program_file_name() {
    return "program";
}

// --- files the user names, their folders and names (run/open_file*.cpp, outputs/folder*.cpp) ---

// A file the user named, as std::fopen opens it (run/open_file.cpp, run/open_file_windows.cpp).
std::FILE* gfx::open_file(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

// 0 when the program may make files in `dir`, else the errno value that says why not.
int gfx::folder_error(const std::string& dir) {
    std::error_code error;
    return std::filesystem::is_directory(dir, error) ? 0 : ENOTDIR;
}
// "" when `path` may name an output file; else why not (Windows: a device's name, NUL or COM1).
std::string gfx::file_name_problem(const std::string&) {
    return {};
}

// --- the fonts (text/fonts.cpp, text/fonts_folder.cpp) -----------------------------------------

// The file of a face of `family`, or none: text in a font without a face is not drawn, and one
// report names the faces missing and how to get them.
gfx::FontLookup gfx::find_font(std::string_view) {
    return {};
}
std::string gfx::missing_fonts_fix(bool several) {
    return several ? "install them" : "install it";
}

// --- the window (backends/window/window_platform.cpp, window_platform_windows.cpp) -------------

// The SDL video drivers that show a window someone can see ("x11,wayland" on Linux).
std::string gfx::visible_video_drivers() {
    return "";
}
// The end of the one line that says no window could be opened, or nothing could draw in it.
std::string gfx::no_window_fix() {
    return "start " + program_file_name() + " where a display is";
}
std::string gfx::no_drawing_fix() {
    return no_window_fix();
}
// The window's size when it opens: 800 x 600, or larger where the display scales everything.
gfx::WindowSize gfx::first_window_size() {
    return {kPageWidth, kPageHeight};
}

// --- the display beneath SDL (backends/window/x11_display.cpp, x11_display_windows.cpp) --------

// Whether SDL runs on X11; a platform without X answers as Windows does, false and nothing.
bool gfx::x11::active() {
    return false;
}
void gfx::x11::install_handlers() {}
void gfx::x11::watch_events() {}
void gfx::x11::watch(SDL_Window*) {}
void gfx::x11::closing() {}
gfx::x11::ProbeGuard::ProbeGuard() = default;
gfx::x11::ProbeGuard::~ProbeGuard() = default;
bool gfx::x11::ProbeGuard::refused() const {
    return false;
}
// Shift and Ctrl as the system has them now, for the mouse messages; nullopt: as SDL reports them.
std::optional<std::uint16_t> gfx::x11::pointer_modifiers_now() {
    return std::nullopt;
}
void gfx::x11::check_destroyed(const SDL_Event&) {}
// Whether Alt itself was down at a key press; nullopt: the key's own modifiers decide.
std::optional<bool> gfx::x11::alt_at_key_press(const SDL_Event&) {
    return std::nullopt;
}
