// recording_check FILE...: prints the program each recording was made with, one line each, as
// the site lists them; a recording that names no program or that its program could not replay
// stops it with one line naming the file and why, and exit code 1. The rule is the one the
// browser's page applies before a replay (check_recording), since both are this reader.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "input/recording.hpp"
#include "input/script.hpp"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        if (!file && !file.eof()) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
            return 1;
        }
        const auto program = gfx::recorded_program(text);
        if (!program) {
            // What the reader says first (a text saved as UTF-16 names nothing it can read).
            if (const std::string problem = gfx::check_script(text); !problem.empty()) {
                std::fprintf(stderr, "%s: %s\n", argv[i], problem.c_str());
                return 1;
            }
            std::fprintf(stderr, "%s: %s\n", argv[i], std::string(gfx::kNamesNoProgram).c_str());
            return 1;
        }
        if (const std::string problem = gfx::check_recording(text, *program); !problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", argv[i], problem.c_str());
            return 1;
        }
        std::printf("%s\n", program->c_str());
    }
    return 0;
}
