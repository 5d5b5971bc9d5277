// The real program, run headless on short scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lagrange.hpp"
#include "run_headless.hpp"

namespace {

struct Line {
    double x1, y1, x2, y2;
};

// What one pass drew: from its seeding to the next.
struct Pass {
    std::vector<std::string> ops;  // every operation, in order, as its name
    lagrange::Nodes nodes;
    int circles = 0;
    std::vector<Line> lines;
};

const demo_test::ProgramRunner run{.program = "lagrange_interpolation", .shared = {.seed = 7}};

std::vector<Pass> passes(const demo_test::HeadlessRun& r) {
    std::vector<Pass> out;
    for (const std::vector<demo_test::Op>& drawn : demo_test::groups_from(r.frames, "seed")) {
        Pass& p = out.emplace_back();
        for (const demo_test::Op& op : drawn) {
            p.ops.push_back(op.name);
            if (op.name == "circle" && p.circles < lagrange::kNodeCount) {
                p.nodes.x[p.circles] = static_cast<std::int32_t>(op.args.at(0));
                p.nodes.y[p.circles] = static_cast<std::int32_t>(op.args.at(1));
                EXPECT_EQ(op.args.at(2), 2);
                ++p.circles;
            } else if (op.name == "line") {
                p.lines.push_back({op.args.at(0), op.args.at(1), op.args.at(2), op.args.at(3)});
            }
        }
    }
    return out;
}

std::vector<std::string> expected_ops(std::size_t lines) {
    std::vector<std::string> ops = {"seed", "clear", "colour"};
    ops.insert(ops.end(), lagrange::kNodeCount, "circle");
    ops.push_back("colour");
    ops.insert(ops.end(), lines, "line");
    return ops;
}

TEST(LagrangeScenario, APassDrawsTenNodesAndThePolynomialThroughThem) {
    const auto r = run("0 0 0 : 27\n");
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_EQ(r.stdout_text, "");
    ASSERT_FALSE(r.frames[0].empty());
    EXPECT_EQ(r.frames[0][0], "window 3 6 \"INTERPOLARE POLINOMIALA LAGRANGE\"");
    EXPECT_EQ(r.frames.back().back(), "close");

    const auto p = passes(r);
    ASSERT_EQ(p.size(), 1u);
    const Pass& pass = p[0];
    ASSERT_EQ(pass.ops, expected_ops(pass.lines.size()));
    // White nodes, a light red curve.
    EXPECT_NE(std::find(r.frames[0].begin(), r.frames[0].end(), "colour 255 255 255"),
              r.frames[0].end());
    EXPECT_NE(std::find(r.frames[0].begin(), r.frames[0].end(), "colour 255 128 128"),
              r.frames[0].end());

    std::int32_t xmin = 798, xmax = 0;
    for (int i = 0; i < lagrange::kNodeCount; ++i) {
        EXPECT_GE(pass.nodes.x[i], 0);
        EXPECT_LE(pass.nodes.x[i], 798);
        EXPECT_GE(pass.nodes.y[i], 0);
        EXPECT_LE(pass.nodes.y[i], 598);
        xmin = std::min(xmin, pass.nodes.x[i]);
        xmax = std::max(xmax, pass.nodes.x[i]);
    }
    ASSERT_TRUE(pass.lines.size() == 99 || pass.lines.size() == 100) << pass.lines.size();

    // The polyline runs from xmin, one sample to the next, each at its unrounded abscissa and
    // the polynomial's value at the rounded one.
    const lagrange::Samples s = lagrange::sample_curve(pass.nodes, xmin, xmax);
    ASSERT_EQ(static_cast<std::size_t>(s.count), pass.lines.size() + 1);
    for (std::size_t k = 0; k < pass.lines.size(); ++k) {
        SCOPED_TRACE(k);
        const Line& l = pass.lines[k];
        EXPECT_EQ(l.x1, s.at[k].x);
        EXPECT_EQ(l.y1, s.at[k].y.value());
        EXPECT_EQ(l.x2, s.at[k + 1].x);
        EXPECT_EQ(l.y2, s.at[k + 1].y.value());
    }
    EXPECT_EQ(pass.lines.front().x1, xmin);
}

TEST(LagrangeScenario, EveryKeyButEscDrawsANewSetFromANewSeed) {
    // A letter, Up (0 and 72) and the close box (0 and 107): one, two and two new passes.
    const char* script =
        "seed 11\nseed 12\nseed 13\nseed 14\nseed 15\nseed 16\n"
        "0 0 0 : 'a'\n"
        ": 0 72\n"
        ": 0 107\n"
        ": 27\n";
    const auto r = demo_test::run_headless("lagrange_interpolation", {.script = script});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    const auto p = passes(r);
    ASSERT_EQ(p.size(), 6u);
    for (std::size_t i = 0; i < p.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i].ops, expected_ops(p[i].lines.size()));
        if (i > 0) {
            EXPECT_NE(p[i].nodes.x, p[i - 1].nodes.x);
        }
    }
    // Each pass waits for its key: frames 1 to 4 begin at the four blocking reads with an
    // empty queue (the second byte of a special key is already waiting).
    EXPECT_EQ(r.frames.size(), 5u);
    EXPECT_EQ(r.frames.back().back(), "close");
}

TEST(LagrangeScenario, TheSameClockReadingDrawsTheSameSetAgain) {
    const auto r = demo_test::run_headless("lagrange_interpolation",
                                           {.script = "0 0 0 : ' ' 27\n", .seed = 3});
    ASSERT_EQ(r.exit_code, 0);
    const auto p = passes(r);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].nodes.x, p[1].nodes.x);
    EXPECT_EQ(p[0].nodes.y, p[1].nodes.y);
}

TEST(LagrangeScenario, ThePictureShowsNodesAndCurve) {
    const auto r = run("0 0 0 : 27\n", "end");
    ASSERT_EQ(r.exit_code, 0);
    const auto pic = demo_test::read_page(r.dir + "/end.png");
    const auto p = passes(r);
    ASSERT_EQ(p.size(), 1u);
    // The topmost pixel of each node's circle, where the curve does not pass, is white
    // (palette 15); the first segment's start is light red.
    int white = 0;
    for (int i = 0; i < lagrange::kNodeCount; ++i) {
        white += pic.at(p[0].nodes.x[i], p[0].nodes.y[i] - 2) == 0xFCFCFC;
    }
    EXPECT_GE(white, 5);
    const Line& first = p[0].lines.front();
    const std::uint32_t start = pic.at(static_cast<int>(first.x1), static_cast<int>(first.y1));
    EXPECT_TRUE(start != 0 && start != 0xFCFCFC) << std::hex << start;
}

// The values beside the picture: the nodes as drawn, and while the program waits for a key the
// polynomial at the pointer's x, frame by frame as the pointer moves. At an abscissa the curve
// was sampled at, that value rounds to the drawn vertex.
TEST(LagrangeValues, AreTheNodesAndThePolynomialUnderThePointer) {
    // A first run finds where the curve was sampled; the same seed draws the same set again.
    const auto first = run("0 0 0 : 27\n");
    ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
    const std::vector<Pass> p = passes(first);
    ASSERT_EQ(p.size(), 1u);
    ASSERT_GE(p[0].lines.size(), 2u);
    const Line& drawn = p[0].lines[1];
    const auto sampled = static_cast<std::int32_t>(std::nearbyint(drawn.x1));

    const auto r = demo_test::run_headless(
        "lagrange_interpolation",
        {.script = "-5 0 0\n" + std::to_string(sampled) + " 100 0\n" + "700 50 0 : 27\n",
         .seed = 7,
         .values = true});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    const auto values = demo_test::value_frames(r.values_text);
    ASSERT_EQ(values.size(), 4u) << r.values_text;
    std::vector<std::string> nodes;
    for (const demo_test::ValueLine& v : values[0])
        nodes.push_back(v.name + " " + v.cells[0] + " " + v.cells[1]);
    std::vector<std::string> expected;
    for (int i = 0; i < lagrange::kNodeCount; ++i) {
        expected.push_back("P" + std::to_string(i) + " " + std::to_string(p[0].nodes.x[i]) + " " +
                           std::to_string(p[0].nodes.y[i]));
    }
    EXPECT_EQ(nodes, expected);
    // -5 is 65531 as the pointer's 16 bits read it.
    const std::int32_t xs[] = {65531, sampled, 700};
    for (std::size_t f = 1; f <= 3; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        ASSERT_EQ(values[f].size(), 2u);
        EXPECT_EQ(values[f][0].name, "pointer x");
        EXPECT_EQ(std::stod(values[f][0].cells.at(0)), xs[f - 1]);
        EXPECT_EQ(values[f][1].name, "P(x)");
        EXPECT_EQ(std::strtod(values[f][1].cells.at(0).c_str(), nullptr),
                  lagrange::polynomial_value(p[0].nodes, xs[f - 1]));
    }
    EXPECT_EQ(std::nearbyint(std::stod(values[2][1].cells.at(0))), drawn.y1);
}

}  // namespace
