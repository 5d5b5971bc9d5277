// Starts a program as a process of its own under the headless backend and collects what it left:
// its exit code, standard output and error, trace and pictures, and the time it took. Shared by
// the tests (run_headless.hpp) and the benchmarks (bench/program_run.hpp), which each add only
// where they find the programs and the shape of result they want.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "temp_folder.hpp"

namespace headless {

// A signal sent to the running program once its trace holds at least `trace_bytes` bytes.
struct Interrupt {
    int signal = 0;
    std::size_t trace_bytes = 1;
};

struct Request {
    std::string program;                // the executable's path
    std::string script;                 // GFX_SCRIPT's contents
    std::string stdin_text;             // fed to the program's standard input
    std::optional<std::uint32_t> seed;  // GFX_SEED
    bool trace = false;                 // GFX_TRACE into the run's folder
    bool values = false;                // GFX_VALUES into the run's folder
    std::string png_frames;             // GFX_PNG_FRAMES; the pictures go into the run's folder
    // Set last, over the settings above; an empty value unsets. Nothing else of the GFX_
    // settings this process has reaches the program.
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<Interrupt> interrupt;
};

struct Run {
    int exit_code = -1;      // the program's exit code, or 128 + the signal that ended it
    double cpu_seconds = 0;  // user + system time of the process
    double wall_seconds = 0;
    std::string stdout_text;
    std::string stderr_text;
    std::string trace_text;   // the trace as written ("" without one)
    std::string values_text;  // the values as written ("" without them)
    // The run's folder: the pictures (folder->path() + "/end.png"); it goes with the last copy.
    std::shared_ptr<const TempFolder> folder;
};

// Throws std::runtime_error when the program cannot be started, or when an interrupt was asked
// for and the program ended (or its trace stopped growing) before it could be sent.
Run run(const Request& request);

// The trace's lines by frame: [0] holds those before frame 1, [n] begins with "frame n".
std::vector<std::vector<std::string>> trace_frames(const std::string& trace_text);

// The whole file as bytes ("" when it cannot be read).
std::string read_file(const std::string& path);

}  // namespace headless
