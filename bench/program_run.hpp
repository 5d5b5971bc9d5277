// Runs a demo as its own process under the headless backend and measures it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct RunInput {
    std::string script;                 // the headless input script
    std::string stdin_text;             // the program's standard input
    std::optional<std::uint32_t> seed;  // GFX_SEED
    bool trace = false;                 // write the trace of drawing operations
    bool values = false;                // write the values the program publishes (GFX_VALUES)
};

struct RunResult {
    int exit_code = -1;      // 128 + signal when it was killed
    double cpu_seconds = 0;  // user + system time of the process
    double wall_seconds = 0;
    std::vector<std::vector<std::string>>
        frames;  // trace lines per frame, as headless::trace_frames
};

// `program` is found beside this executable. A program that cannot be started gives exit code -1
// and a line on stderr.
RunResult run_program(const std::string& program, const RunInput& in);

}  // namespace bench
