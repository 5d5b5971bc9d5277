#include "program_run.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "headless_process.hpp"

namespace bench {

RunResult run_program(const std::string& program, const RunInput& in) {
    // The programs are built beside the benchmarks.
    const std::string path =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/" + program;
    RunResult r;
    try {
        headless::Request request;
        request.program = path;
        request.script = in.script;
        request.stdin_text = in.stdin_text;
        request.seed = in.seed;
        request.trace = in.trace;
        request.values = in.values;
        headless::Run run = headless::run(request);
        // What the program reports is shown, as if it ran in this terminal.
        std::fputs(run.stderr_text.c_str(), stderr);
        r.exit_code = run.exit_code;
        r.cpu_seconds = run.cpu_seconds;
        r.wall_seconds = run.wall_seconds;
        if (in.trace) r.frames = headless::trace_frames(run.trace_text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
    }
    return r;
}

}  // namespace bench
