// The values each program publishes beside its picture, over the whole table: asking for them
// (GFX_VALUES) changes no pixel, no trace line, no output and no exit code; each program
// publishes the rows of its lesson, marked with the trace's own frame numbers; and a dragged
// point is published where the pointer put it, marked while it moves.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_table.hpp"
#include "run_headless.hpp"

namespace {

using demo_test::HeadlessOptions;
using demo_test::HeadlessRun;
using demo_test::Program;


// The rows each program's lesson is about: every one is published in its picture's run.
const std::map<std::string, std::vector<std::string>> kLessonRows = {
    {"bezier_curve", {"points", "P0", "P1", "P2", "P3"}},
    {"cubic_bezier", {"points", "P1", "H1", "P5", "H5", "segment", "t"}},
    {"bezier_path", {"points", "view"}},
    {"bezier_eight", {"P0", "P7"}},
    {"bspline_curve", {"P0", "P7"}},
    {"bspline", {"P0", "P9"}},
    {"circle_three_points", {"A", "B", "C", "centre", "radius", "pointer", "det at pointer"}},
    {"circle_fit", {"points", "centre", "radius"}},
    {"lagrange_interpolation", {"P0", "P9", "pointer x", "P(x)"}},
    {"regression", {"model", "b0", "b1", "b2", "pairs", "used in the fit", "left out"}},
};

TEST(PublishingValues, EveryProgramOfTheTableHasItsLessonRows) {
    for (const Program& p : demo_test::load_programs()) {
        EXPECT_TRUE(kLessonRows.count(p.name)) << p.name << " has no rows listed here";
    }
}

class Publishing : public ::testing::TestWithParam<Program> {};

TEST_P(Publishing, ChangesNothingElseAndShowsTheLessonsRows) {
    const Program& p = GetParam();
    HeadlessOptions plain = demo_test::picture_run(DEMOS_PICTURES, p.name);
    ASSERT_FALSE(plain.script.empty()) << "no picture script for " << p.name;
    HeadlessOptions with_values = plain;
    with_values.values = true;
    const HeadlessRun a = demo_test::run_headless(p.name, plain);
    const HeadlessRun b = demo_test::run_headless(p.name, with_values);

    EXPECT_EQ(a.exit_code, 0) << a.stderr_text;
    EXPECT_EQ(b.exit_code, a.exit_code);
    EXPECT_EQ(b.stdout_text, a.stdout_text);
    EXPECT_EQ(b.stderr_text, a.stderr_text);
    EXPECT_TRUE(b.trace_text == a.trace_text) << "the trace differs";
    const std::string picture_a = demo_test::read_file(a.dir + "/end.png");
    EXPECT_FALSE(picture_a.empty());
    EXPECT_TRUE(demo_test::read_file(b.dir + "/end.png") == picture_a) << "the picture differs";
    EXPECT_EQ(a.values_text, "") << "values written without GFX_VALUES";

    // Frames are numbered as the trace numbers them, in order, each at most once.
    const auto frames = demo_test::value_frames(b.values_text);
    EXPECT_LE(frames.size(), a.frames.size()) << "a frame the trace does not have";
    std::set<std::string> published;
    for (const auto& frame : frames) {
        for (const demo_test::ValueLine& v : frame) {
            if (!v.hidden) published.insert(v.name);
        }
    }
    std::istringstream lines(b.values_text);
    std::uint64_t last = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("frame ", 0) != 0) continue;
        const std::uint64_t n = std::stoull(line.substr(6));
        EXPECT_GT(n, last) << line;
        last = n;
    }
    const auto rows = kLessonRows.find(p.name);
    ASSERT_NE(rows, kLessonRows.end());
    for (const std::string& name : rows->second) {
        EXPECT_TRUE(published.count(name)) << name << " is never published:\n" << b.values_text;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Publishing, ::testing::ValuesIn(demo_test::programs_or_none()),
                         [](const ::testing::TestParamInfo<Program>& p) { return p.param.name; });

// The frame loops that start with their points and end on any key: a drag needs no set-up.
std::vector<Program> dragging_programs() {
    std::vector<Program> out;
    for (const Program& p : demo_test::programs_or_none()) {
        if (p.loop == "frame" && p.ends == std::vector<std::string>{"any"}) out.push_back(p);
    }
    return out;
}

class Dragging : public ::testing::TestWithParam<Program> {};

// A drag: the left button alone at (300, 200) for one frame, released a little further on,
// then a key. The point that moved is published there, marked in that frame only.
TEST_P(Dragging, APointIsWhereThePointerPutItAndMarkedWhileItMoves) {
    const Program& p = GetParam();
    HeadlessOptions o;
    o.script = "300 200 1\n310 205 0 : 'q'\n";
    o.seed = 1;
    o.values = true;
    const HeadlessRun r = demo_test::run_headless(p.name, o);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    const auto frames = demo_test::value_frames(r.values_text);
    ASSERT_GE(frames.size(), 2u) << r.values_text;
    std::vector<std::string> dragged;
    for (const demo_test::ValueLine& v : frames[1]) {
        if (v.cells == std::vector<std::string>{"300", "200", "dragged"}) dragged.push_back(v.name);
    }
    ASSERT_EQ(dragged.size(), 1u) << r.values_text;
    ASSERT_EQ(frames.size(), 3u) << r.values_text;
    bool released = false;
    for (const demo_test::ValueLine& v : frames[2]) {
        released |= v.name == dragged[0] && v.cells == std::vector<std::string>{"300", "200"};
    }
    EXPECT_TRUE(released) << "the mark stays after the release:\n" << r.values_text;
}

INSTANTIATE_TEST_SUITE_P(Table, Dragging, ::testing::ValuesIn(dragging_programs()),
                         [](const ::testing::TestParamInfo<Program>& p) { return p.param.name; });

}  // namespace
