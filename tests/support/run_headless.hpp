// Runs a demo under the headless backend with a script, and reads back what it drew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gfx/types.hpp"
#include "headless_process.hpp"
#include "trace_reading.hpp"

namespace demo_test {

using headless::Interrupt;
using headless::read_file;
using headless::TempFolder;

struct HeadlessOptions {
    std::string script;                 // the input script, one frame per line
    std::optional<std::uint32_t> seed;  // fixed seed for seed_random
    std::string png_frames;             // e.g. "1,5,end": pictures of the visual page
    std::string stdin_text;             // fed to the program's standard input
    bool trace = true;                  // write the trace of drawing operations
    bool values = false;                // write the values the program publishes (GFX_VALUES)
    // Set last, over the settings above ("GFX_TRACE", "/dev/full"); an empty value unsets.
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<Interrupt> interrupt;
};

struct HeadlessRun {
    int exit_code = -1;  // the program's exit code (or 128 + signal)
    TraceFrames frames;  // trace lines per frame; [0] before frame 1
    std::string dir;     // where the PNGs are: dir/frame_00005.png, dir/end.png
    std::string stdout_text;
    std::string stderr_text;
    std::string trace_text;   // the trace file as written
    std::string values_text;  // the values file as written ("" without values)
    // The folder is removed with the last copy of the run.
    std::shared_ptr<const TempFolder> folder;
};

// The exit code of a run whose script was used up while the program still wanted input.
constexpr int kScriptExhausted = 3;

// `program` is the demo's name; it is found in $DEMO_BIN_DIR. Throws when it cannot be started.
HeadlessRun run_headless(const std::string& program, const HeadlessOptions& options);

// The run that makes a README picture: PICTURES/NAME.script, its .seed (1 when there is none)
// and its .stdin, the last page as end.png.
HeadlessOptions picture_run(const std::string& pictures, const std::string& name);

// How a test file runs its program: the program, and what its runs share (a seed, say); each
// run adds its script and, where it wants them, pictures. A run that needs other options than
// the shared ones calls run_headless itself.
struct ProgramRunner {
    std::string program;
    HeadlessOptions shared;  // a run's own script and pictures replace these ones
    // When set, every run must end with this code; a run that does not fails the test, which
    // goes on reading what the run left.
    std::optional<int> exit_code;

    HeadlessRun operator()(const std::string& script, const std::string& png_frames = "") const;
};

// A line of the values file (GFX_VALUES): "value NAME CELLS..." or "hide NAME". The cells are
// the words after the name: numbers in their shortest exact form, texts without their quotes.
struct ValueLine {
    bool hidden = false;
    std::string name;
    std::vector<std::string> cells;
};
// The values file's lines by frame: [0] those before frame 1, [n] those of frame n.
std::vector<std::vector<ValueLine>> value_frames(const std::string& values_text);
// The rows as they stand after the last line, by name; a hidden row is absent.
std::map<std::string, std::vector<std::string>> last_values(const std::string& values_text);

// A PNG written by the headless backend as palette indices mapped to RGB: width x height x 3.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint32_t at(int x, int y) const;  // 0xRRGGBB
};
Picture read_png(const std::string& path);
// A picture of the whole page, 800 x 600; throws when the file holds another size.
Picture read_page(const std::string& path);

// The 0xRRGGBB a colour is shown as in a picture: its nearest palette entry.
std::uint32_t shown_rgb(gfx::Colour c);

}  // namespace demo_test
