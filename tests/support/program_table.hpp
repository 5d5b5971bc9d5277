// The build's table of the programs (programs.tsv, written from the add_demo calls), for the
// tests that go through every program.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace demo_test {

struct Program {
    std::string name;
    std::string caption;            // the window's caption
    std::vector<std::string> ends;  // X key names that end it from its start; "any" is any key
    bool console = false;           // asks its questions on the console first
    bool text = false;              // writes text
    std::string loop;               // frame, button or pass
};

// Test names and failure messages show the program by its name.
inline void PrintTo(const Program& p, std::ostream* out) { *out << p.name; }

// The table named by $DEMO_PROGRAMS, in its order; throws std::runtime_error when it cannot be
// read or lacks a column.
std::vector<Program> load_programs();

// As load_programs, but empty when it fails: for parameterising a suite, where a throw would
// end the test program before any test ran. Pair it with a test that calls load_programs.
std::vector<Program> programs_or_none();

}  // namespace demo_test
