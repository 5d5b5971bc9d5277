// The table's caption of each program is the caption its window really opens with: the menu
// entries, the site and the end-to-end tests take it from the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_table.hpp"
#include "run_headless.hpp"

namespace {

using demo_test::Program;

// A program that asks on the console first gets these answers (regression: a linear fit over
// ten pairs), so that it goes on to open its window.
constexpr const char* kConsoleAnswers = "1\n10\n";

TEST(ProgramTable, IsReadAndListsPrograms) { EXPECT_FALSE(demo_test::load_programs().empty()); }

class Caption : public ::testing::TestWithParam<Program> {};

TEST_P(Caption, IsTheOneTheWindowOpensWith) {
    const Program& p = GetParam();
    // An empty script: the run ends where the program first waits for input, after its window.
    const demo_test::HeadlessRun run = demo_test::run_headless(
        p.name, {.seed = 1, .stdin_text = p.console ? kConsoleAnswers : ""});
    EXPECT_EQ(run.exit_code, demo_test::kScriptExhausted) << run.stderr_text;
    std::vector<std::string> opened;
    for (const auto& frame : run.frames) {
        for (const demo_test::Op& op : demo_test::ops(frame)) {
            if (op.name == "window") opened.push_back(op.text);
        }
    }
    EXPECT_EQ(opened, std::vector<std::string>{p.caption});
}

INSTANTIATE_TEST_SUITE_P(Table, Caption, ::testing::ValuesIn(demo_test::programs_or_none()),
                         [](const ::testing::TestParamInfo<Program>& p) { return p.param.name; });

}  // namespace
