// The real program, run headless: its console dialogue on standard input and output, and
// what it draws for each sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "expected_console.hpp"
#include "models.hpp"
#include "run_headless.hpp"

namespace {

using demo_test::run_headless;
using regression_test::kMenu;
using regression_test::kPrompt;

constexpr char kProgram[] = "regression";

struct Line {
    double x1, y1, x2, y2;
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& l, std::ostream* os) {
    *os << "(" << l.x1 << ", " << l.y1 << ")-(" << l.x2 << ", " << l.y2 << ")";
}

struct Pair {
    double x, y;
};

// What one sample drew: from one clearing of the page to the next.
struct Sample {
    std::vector<std::string> ops;  // the operations, as their names
    std::vector<Pair> pairs;
    std::vector<Line> lines;
};

// A colour is named with its numbers, so that the yellow pairs and the light red curve show.
std::string name_of(const demo_test::Op& op) {
    if (op.name != "colour") return op.name;
    std::string name = op.name;
    for (const double c : op.args) name += " " + std::to_string(static_cast<int>(c));
    return name;
}

std::vector<Sample> samples(const demo_test::HeadlessRun& r) {
    std::vector<Sample> out;
    for (const std::vector<demo_test::Op>& drawn : demo_test::groups_from(r.frames, "clear")) {
        Sample& s = out.emplace_back();
        for (const demo_test::Op& op : drawn) {
            if (op.name == "seed") continue;
            s.ops.push_back(name_of(op));
            if (op.name == "circle") {
                s.pairs.push_back({op.args.at(0), op.args.at(1)});
                EXPECT_EQ(op.args.at(2), 2);
            } else if (op.name == "line") {
                s.lines.push_back({op.args.at(0), op.args.at(1), op.args.at(2), op.args.at(3)});
            }
        }
    }
    return out;
}

int count_of(const demo_test::HeadlessRun& r, const std::string& name) {
    int n = 0;
    for (const auto& frame : r.frames) {
        for (const demo_test::Op& op : demo_test::ops(frame)) n += op.name == name;
    }
    return n;
}

// The curve the fitted model gives over columns 1 to 799, without the segments that meet a
// column whose value cannot be drawn.
std::vector<Line> expected_curve(std::int32_t model, std::int32_t count,
                                 const std::vector<Pair>& pairs) {
    regression::Sums sums;
    for (const Pair& p : pairs) regression::add_pair(sums, model, p.x, p.y);
    const auto c = regression::fit(model, sums, count);
    std::vector<Line> out;
    if (!c) return out;
    std::optional<double> previous;
    for (std::int32_t j = 1; j <= 799; ++j) {
        const auto v = regression::curve_value(model, *c, j);
        if (previous && v) out.push_back({j - 1.0, *previous, static_cast<double>(j), *v});
        previous = v;
    }
    return out;
}

// The operations of one sample: n yellow circles, the switch to light red, then the lines.
std::vector<std::string> expected_ops(std::size_t pairs, std::size_t lines) {
    std::vector<std::string> ops = {"clear"};
    for (std::size_t i = 0; i < pairs; ++i) {
        ops.push_back("colour 255 255 0");
        ops.push_back("circle");
    }
    ops.push_back("colour 255 128 128");
    ops.insert(ops.end(), lines, "line");
    return ops;
}

// The one sample drawn for these answers before Esc ends the run; an empty one, and a test
// failure, where the run did not draw exactly one.
Sample only_sample(const std::string& typed, std::uint32_t seed) {
    const auto r =
        run_headless(kProgram, {.script = "0 0 0 : 27\n", .seed = seed, .stdin_text = typed});
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    const std::vector<Sample> s = samples(r);
    if (s.size() == 1) return s[0];
    ADD_FAILURE() << s.size() << " samples, not one";
    return {};
}

TEST(RegressionScenario, EachModelDrawsItsPairsAndItsFittedCurve) {
    struct Case {
        std::int32_t model;
        std::int32_t count;
        std::uint32_t seed;
    };
    for (const Case c :
         {Case{1, 20, 9}, Case{2, 30, 9}, Case{3, 12, 4}, Case{4, 25, 4}, Case{5, 40, 2}}) {
        SCOPED_TRACE(c.model);
        const std::string typed = std::to_string(c.model) + "\n" + std::to_string(c.count) + "\n";
        const auto r =
            run_headless(kProgram, {.script = "0 0 0 : 27\n", .seed = c.seed, .stdin_text = typed});
        ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
        EXPECT_EQ(r.stdout_text, std::string(kMenu) + kPrompt);
        ASSERT_FALSE(r.frames[0].empty());
        EXPECT_EQ(r.frames[0][0], "window 3 6 \"REGRESII MATEMATICE\"");
        EXPECT_EQ(r.frames.back().back(), "close");

        const auto s = samples(r);
        ASSERT_EQ(s.size(), 1u);
        ASSERT_EQ(s[0].pairs.size(), static_cast<std::size_t>(c.count));
        for (const Pair& p : s[0].pairs) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 798 && p.y >= 0 && p.y <= 598) << p.x << ", " << p.y;
        }
        const auto curve = expected_curve(c.model, c.count, s[0].pairs);
        EXPECT_EQ(curve.size(), 798u);  // these samples fit within 64 bits everywhere
        EXPECT_EQ(s[0].lines, curve);
        EXPECT_EQ(s[0].ops, expected_ops(s[0].pairs.size(), s[0].lines.size()));
        EXPECT_EQ(s[0].lines.front().x1, 1);
        EXPECT_EQ(s[0].lines.back().x2, 799);
    }
}

TEST(RegressionScenario, EveryKeyButEscDrawsAFreshSampleFromTheOneSeed) {
    // A letter, Up (0 and 72) and the close box (0 and 107): one, two and two more samples.
    const auto r = run_headless(
        kProgram, {.script = "0 0 0 : 'a'\n: 0 72\n: 0 107\n: 27\n", .stdin_text = "1\n10\n"});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_EQ(count_of(r, "seed"), 1);
    const auto s = samples(r);
    ASSERT_EQ(s.size(), 6u);
    for (std::size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].pairs.size(), 10u);
        EXPECT_EQ(s[i].lines, expected_curve(1, 10, s[i].pairs));
        if (i > 0) {
            EXPECT_NE(s[i].lines, s[i - 1].lines);
        }
    }
    EXPECT_EQ(r.frames.back().back(), "close");
}

// Where there is no curve to draw, each sample is its pairs alone, pass after pass.
TEST(RegressionScenario, WithoutACurveEachSampleIsItsPairsAlone) {
    struct Case {
        const char* typed;
        std::size_t pairs;
    };
    const Case cases[] = {
        // A choice outside the models.
        {"0\n15\n", 15},
        {"6\n15\n", 15},
        {"-3\n15\n", 15},
        {"2147483647\n15\n", 15},
        // No pairs asked for: the window stays empty.
        {"7\n0\n", 0},
        {"0\n-5\n", 0},
        {"1\n0\n", 0},
        {"5\n-2\n", 0},
        {"3\n0\n", 0},
        // Too few pairs for a unique fit: one for the straight-line models, two for the parabola
        // (which needs three distinct abscissae).
        {"1\n1\n", 1},
        {"2\n1\n", 1},
        {"3\n1\n", 1},
        {"5\n1\n", 1},
        {"5\n2\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto r = run_headless(
            kProgram, {.script = "0 0 0 : ' '\n: 27\n", .seed = 1, .stdin_text = c.typed});
        ASSERT_EQ(r.exit_code, 0);
        const auto s = samples(r);
        ASSERT_EQ(s.size(), 2u);
        for (const Sample& one : s) EXPECT_EQ(one.ops, expected_ops(c.pairs, 0));
    }
}

TEST(RegressionScenario, AReplyThatIsNoNumberSilencesTheConsoleAndEmptiesTheWindow) {
    const auto r = run_headless(
        kProgram, {.script = "0 0 0 : ' '\n: 27\n", .seed = 1, .stdin_text = "abc\n12\n"});
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.stdout_text, kMenu);  // no prompt
    const auto s = samples(r);
    ASSERT_EQ(s.size(), 2u);
    for (const Sample& one : s) EXPECT_EQ(one.ops, expected_ops(0, 0));
}

TEST(RegressionScenario, TheConsoleRepliesAsTyped) {
    struct Case {
        const char* typed;
        std::size_t pairs;
        std::string written;
    };
    const std::string both = std::string(kMenu) + kPrompt;
    const Case cases[] = {
        {" 3\n 4\n", 4, both},
        {"+2 junk\n5 more\n", 5, both},
        {"", 0, both},                 // end of input: 0 and 0
        {"1\n4294967296\n", 0, both},  // beyond 32 bits: 0
        {"99999999999\n8\n", 0, std::string(kMenu)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto r =
            run_headless(kProgram, {.script = "0 0 0 : 27\n", .seed = 1, .stdin_text = c.typed});
        ASSERT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.stdout_text, c.written);
        const auto s = samples(r);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].pairs.size(), c.pairs);
    }
}

// A recording holds the console's lines: its replay gives the program those answers, whatever
// standard input holds, as if typed; without such lines standard input is read as before.
TEST(RegressionScenario, ARecordingsConsoleLinesAreItsAnswers) {
    const struct {
        const char* typed;
        const char* recorded;
    } cases[] = {
        {"5\n40 and the rest\n", "console \"5\"\nconsole \"40 and the rest\"\n"},
        {" 3\n\n 4\n", "console \" 3\"\nconsole \"\"\nconsole \" 4\"\n"},
        {"2\n9", "console \"2\"\nconsole \"9\" end\n"},  // no line break before the end
        {"", "console end\n"},
        {"abc\n12\n", "console \"abc\"\n"},  // a silenced console reads no more
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto typed = run_headless(
            kProgram, {.script = "0 0 0 : ' '\n: 27\n", .seed = 6, .stdin_text = c.typed});
        const auto replayed =
            run_headless(kProgram, {.script = std::string(c.recorded) + "0 0 0 : ' '\n: 27\n",
                                    .seed = 6,
                                    .stdin_text = "1\n7\n"});
        ASSERT_EQ(typed.exit_code, 0);
        ASSERT_EQ(replayed.exit_code, 0);
        EXPECT_EQ(replayed.stdout_text, typed.stdout_text);
        EXPECT_EQ(replayed.trace_text, typed.trace_text);
    }
}

// A recording whose console lines run out before the program has its answers is used up, as a
// recording whose frames run out is; so is one cut inside its second answer (a full disk): the
// cut line is not read, never refused nor taken as "4".
TEST(RegressionScenario, ConsoleLinesUsedUpEndTheReplay) {
    for (const char* script :
         {"console \"5\"\n0 0 0 : 27\n",
          "# recorded session of regression (\"REGRESII\"); replay with ...\nconsole \"5\"\n"
          "console \"4"}) {
        SCOPED_TRACE(script);
        const auto r =
            run_headless(kProgram, {.script = script, .seed = 1, .stdin_text = "1\n7\n"});
        EXPECT_EQ(r.exit_code, 3);
        EXPECT_EQ(r.stdout_text, std::string(kMenu) + kPrompt);
    }
}

TEST(RegressionScenario, ExponentialWithOnePairIsAFlatLineThroughIt) {
    const Sample s = only_sample("4\n1\n", 5);
    ASSERT_EQ(s.pairs.size(), 1u);
    ASSERT_EQ(s.lines.size(), 798u);
    for (const Line& l : s.lines) EXPECT_NEAR(l.y2, s.pairs[0].y, 1e-3);
}

TEST(RegressionScenario, ExponentialWithANegativeCountIsTheLineYEqualsOne) {
    const Sample s = only_sample("4\n-3\n", 1);
    EXPECT_TRUE(s.pairs.empty());
    ASSERT_EQ(s.lines.size(), 798u);
    for (std::size_t k = 0; k < s.lines.size(); ++k) {
        const double j = static_cast<double>(k) + 2;
        EXPECT_EQ(s.lines[k], (Line{j - 1, 1, j, 1}));
    }
}

TEST(RegressionScenario, ColumnsTooLargeToDrawLeaveOutTheirSegments) {
    // Two pairs four columns apart: the exponential climbs past 2^63 before the right edge.
    const Sample s = only_sample("4\n2\n", 136);
    const auto curve = expected_curve(4, 2, s.pairs);
    ASSERT_FALSE(curve.empty());
    ASSERT_LT(curve.size(), 798u) << "this seed no longer gives a steep sample";
    EXPECT_EQ(s.lines, curve);
    for (const Line& l : s.lines) {
        EXPECT_LT(std::fabs(l.y1), 0x1p63);
        EXPECT_LT(std::fabs(l.y2), 0x1p63);
    }
}

TEST(RegressionScenario, APairAtZeroIsDrawnButLeftOutOfThePowerFit) {
    // One of the two pairs lies at y = 0: the one left is too few for a curve.
    const Sample s = only_sample("3\n2\n", 98);
    ASSERT_EQ(s.pairs.size(), 2u);
    ASSERT_TRUE(s.pairs[0].y == 0 || s.pairs[1].y == 0) << "this seed no longer gives y = 0";
    EXPECT_EQ(s.ops, expected_ops(2, 0));
}

TEST(RegressionScenario, ThePictureShowsYellowPairsAndALightRedCurve) {
    const auto r = run_headless(
        kProgram,
        {.script = "0 0 0 : 27\n", .seed = 9, .png_frames = "end", .stdin_text = "1\n20\n"});
    ASSERT_EQ(r.exit_code, 0);
    const auto pic = demo_test::read_page(r.dir + "/end.png");
    const auto s = samples(r);
    ASSERT_EQ(s.size(), 1u);
    // Palette entries near the asked colours: yellow (255,255,0), light red (255,128,128).
    const auto yellowish = [](std::uint32_t c) {
        return (c >> 16) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 100;
    };
    const auto light_red = [](std::uint32_t c) {
        const std::uint32_t g = (c >> 8) & 0xFF, b = c & 0xFF;
        return (c >> 16) > 200 && g > 90 && g < 170 && b > 90 && b < 170;
    };
    // The top of each circle is yellow unless the line crosses it there.
    int yellow = 0;
    for (const Pair& p : s[0].pairs) {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y) - 2;
        if (y >= 0) yellow += yellowish(pic.at(x, y));
    }
    EXPECT_GE(yellow, 15);
    // Every vertex of the line inside the window is light red, unless a circle lies on it.
    int red = 0, inside = 0;
    for (const Line& l : s[0].lines) {
        const int y = static_cast<int>(std::nearbyint(l.y2));
        if (y < 0 || y > 599) continue;
        ++inside;
        red += light_red(pic.at(static_cast<int>(l.x2), y));
    }
    EXPECT_GT(inside, 100);
    EXPECT_GE(red, inside - 20);
}

// --- The values beside the picture -----------------------------------------------------------

// An independent least-squares fit of the pairs the trace shows: the straight-line models by
// their centred formulas, the parabola over a centred and scaled abscissa by elimination with
// partial pivoting, all in long double. b1 of the exponential model is ln of its base, as the
// program's fit keeps it.
struct Reference {
    long double b0 = 0, b1 = 0, b2 = 0;
    int used = 0, left_out = 0;
};

Reference reference_fit(std::int32_t model, const std::vector<Pair>& pairs) {
    using W = long double;
    Reference r;
    std::vector<std::pair<W, W>> uv;
    for (const Pair& p : pairs) {
        const W x = p.x, y = p.y;
        const bool undefined =
            (model == 2 && x == 0) || (model == 3 && (x <= 0 || y <= 0)) || (model == 4 && y <= 0);
        if (undefined) {
            ++r.left_out;
            continue;
        }
        switch (model) {
            case 2:
                uv.emplace_back(1 / x, y);
                break;
            case 3:
                uv.emplace_back(std::log(x), std::log(y));
                break;
            case 4:
                uv.emplace_back(x, std::log(y));
                break;
            default:
                uv.emplace_back(x, y);
                break;
        }
    }
    r.used = static_cast<int>(uv.size());
    const W n = uv.size();
    W mu = 0, mv = 0;
    for (const auto& [u, v] : uv) {
        mu += u / n;
        mv += v / n;
    }
    if (model != 5) {
        W suv = 0, suu = 0;
        for (const auto& [u, v] : uv) {
            suv += (u - mu) * (v - mv);
            suu += (u - mu) * (u - mu);
        }
        r.b1 = suv / suu;
        const W a = mv - r.b1 * mu;
        r.b0 = model == 3 || model == 4 ? std::exp(a) : a;
        return r;
    }
    // y = c0 + c1 t + c2 t^2 with t = (x - mu) / s, then back to powers of x.
    W s = 0;
    for (const auto& [u, v] : uv) s = std::max(s, std::fabs(u - mu));
    W m[3][4] = {};
    for (const auto& [u, v] : uv) {
        const W t = (u - mu) / s;
        const W row[3] = {1, t, t * t};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] += row[i] * row[j];
            m[i][3] += row[i] * v;
        }
    }
    for (int k = 0; k < 3; ++k) {
        int pivot = k;
        for (int i = k + 1; i < 3; ++i) {
            if (std::fabs(m[i][k]) > std::fabs(m[pivot][k])) pivot = i;
        }
        std::swap(m[k], m[pivot]);
        for (int i = 0; i < 3; ++i) {
            if (i == k) continue;
            const W f = m[i][k] / m[k][k];
            for (int j = k; j < 4; ++j) m[i][j] -= f * m[k][j];
        }
    }
    const W c0 = m[0][3] / m[0][0], c1 = m[1][3] / m[1][1], c2 = m[2][3] / m[2][2];
    r.b2 = c2 / (s * s);
    r.b1 = c1 / s - 2 * c2 * mu / (s * s);
    r.b0 = c0 - c1 * mu / s + c2 * mu * mu / (s * s);
    return r;
}

double value_of(const std::map<std::string, std::vector<std::string>>& rows,
                const std::string& name) {
    const auto it = rows.find(name);
    if (it == rows.end() || it->second.empty()) {
        ADD_FAILURE() << "no value " << name;
        return std::nan("");
    }
    return std::strtod(it->second[0].c_str(), nullptr);
}

TEST(RegressionValues, TheCoefficientsAreAnIndependentLeastSquaresFitOfTheDrawnPairs) {
    struct Case {
        std::int32_t model;
        std::int32_t count;
        std::uint32_t seed;
        const char* equation;
    };
    const Case cases[] = {
        {1, 40, 9, "y=b0+b1*x"},        {2, 40, 9, "y=b0+b1/x"},
        {3, 40, 4, "y=b0*x^b1"},        {4, 40, 4, "y=b0*b1^x"},
        {5, 40, 2, "y=b0+b1*x+b2*x^2"}, {5, 5, 3, "y=b0+b1*x+b2*x^2"},
        {2, 3000, 7, "y=b0+b1/x"},      {3, 3000, 7, "y=b0*x^b1"},
        {4, 3000, 7, "y=b0*b1^x"},      {5, 3000, 7, "y=b0+b1*x+b2*x^2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << ", " << c.count << " pairs");
        const auto r = run_headless(kProgram, {.script = "0 0 0 : 27\n",
                                               .seed = c.seed,
                                               .stdin_text = std::to_string(c.model) + "\n" +
                                                             std::to_string(c.count) + "\n",
                                               .values = true});
        ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
        const auto s = samples(r);
        ASSERT_EQ(s.size(), 1u);
        const Reference want = reference_fit(c.model, s[0].pairs);
        const auto rows = demo_test::last_values(r.values_text);
        ASSERT_TRUE(rows.count("model")) << r.values_text;
        EXPECT_EQ(rows.at("model"), std::vector<std::string>{c.equation});
        const auto near = [](double got, long double fitted) {
            return std::fabs(got - fitted) <= 1e-9 * std::fabs(fitted);
        };
        const double b1 = value_of(rows, c.model == 4 ? "ln b1" : "b1");
        EXPECT_PRED2(near, value_of(rows, "b0"), want.b0);
        EXPECT_PRED2(near, b1, want.b1);
        if (c.model == 4) {
            EXPECT_PRED2(near, value_of(rows, "b1"), std::exp(want.b1));
        }
        if (c.model == 5) {
            EXPECT_PRED2(near, value_of(rows, "b2"), want.b2);
        }
        EXPECT_EQ(c.model == 5 || c.model == 4, rows.count(c.model == 5 ? "b2" : "ln b1") == 1);
        EXPECT_EQ(value_of(rows, "pairs"), c.count);
        EXPECT_EQ(value_of(rows, "used in the fit"), want.used);
        EXPECT_EQ(value_of(rows, "left out"), want.left_out);
        if (c.count == 3000 && c.model != 5) {
            EXPECT_GT(want.left_out, 0) << "this seed no longer leaves a pair out";
        }
    }
}

TEST(RegressionValues, WithoutACurveTheValuesSaySo) {
    struct Case {
        const char* typed;
        std::vector<std::string> b0;
    };
    const Case cases[] = {
        {"1\n1\n", {"no single best curve"}},  // one pair: no single line
        {"5\n2\n", {"no single best curve"}},  // two abscissae for the parabola
        {"7\n15\n", {"none"}},                 // no such model
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto r = run_headless(
            kProgram, {.script = "0 0 0 : 27\n", .seed = 1, .stdin_text = c.typed, .values = true});
        ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
        const auto rows = demo_test::last_values(r.values_text);
        ASSERT_TRUE(rows.count("b0")) << r.values_text;
        EXPECT_EQ(rows.at("b0"), c.b0);
        EXPECT_EQ(rows.count("b1") + rows.count("b2") + rows.count("ln b1"), 0u);
    }
}

}  // namespace
