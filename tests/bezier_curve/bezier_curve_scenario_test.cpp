// The real bezier_curve run headless on short scripts; the assertions read its trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/types.hpp"
#include "run_headless.hpp"

namespace {

using demo_test::HeadlessRun;
using demo_test::words;
using demo_test::Xy;

constexpr std::uint32_t kSeed = 7;  // any seed: the tests read the points from the first frame

struct Circle {
    Xy centre;
    double radius = 0;
    std::string colour;  // "r g b" set before it
};

struct Label {
    Xy at;
    std::string text;
    std::string colour;
    std::string style;    // "font direction size" in effect
    std::string justify;  // "horizontal vertical" in effect
};

// What one frame drew, in order.
struct Frame {
    std::vector<Circle> circles;
    std::vector<Label> labels;
    std::vector<Xy> moves;
    std::vector<Xy> curve;  // the line-to vertices
    std::vector<std::vector<std::string>> ops;
};

Frame parse(const std::vector<std::string>& lines) {
    Frame f;
    std::string colour = "255 255 255";
    std::string style, justify;
    for (const std::string& line : lines) {
        const auto w = words(line);
        if (w.empty()) continue;
        f.ops.push_back(w);
        const auto num = [&](std::size_t i) { return std::stod(w.at(i)); };
        if (w[0] == "colour") {
            colour = w.at(1) + " " + w.at(2) + " " + w.at(3);
        } else if (w[0] == "circle") {
            f.circles.push_back({{num(1), num(2)}, num(3), colour});
        } else if (w[0] == "style") {
            style = w.at(1) + " " + w.at(2) + " " + w.at(3);
        } else if (w[0] == "justify") {
            justify = w.at(1) + " " + w.at(2);
        } else if (w[0] == "text") {
            f.labels.push_back({{num(1), num(2)}, w.at(3), colour, style, justify});
        } else if (w[0] == "moveto") {
            f.moves.push_back({num(1), num(2)});
        } else if (w[0] == "lineto") {
            f.curve.push_back({num(1), num(2)});
        }
    }
    return f;
}

// Frame k of the run (1-based) as drawn; the page flip that opens the next frame is in it too.
Frame frame(const HeadlessRun& run, std::size_t k) {
    return parse(demo_test::frame_at(run.frames, k));
}

std::vector<Xy> centres(const Frame& f) {
    std::vector<Xy> out;
    for (const Circle& c : f.circles) out.push_back(c.centre);
    return out;
}

const demo_test::ProgramRunner run{.program = "bezier_curve", .shared = {.seed = kSeed}};

// The control points as the first frame shows them.
std::vector<Xy> points_for(std::uint32_t seed) {
    const HeadlessRun r =
        demo_test::run_headless("bezier_curve", {.script = "0 0 0 : 27\n", .seed = seed});
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    return centres(frame(r, 1));
}

std::string line(double x, double y, int mask, const std::string& keys = "") {
    std::string s = std::to_string(static_cast<long>(x)) + " " +
                    std::to_string(static_cast<long>(y)) + " " + std::to_string(mask);
    if (!keys.empty()) s += " : " + keys;
    return s + "\n";
}

double distance(Xy a, Xy b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

std::size_t nearest(const std::vector<Xy>& pts, Xy q) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        if (distance(pts[i], q) < distance(pts[best], q)) best = i;
    }
    return best;
}

constexpr char kRed[] = "255 0 0";
constexpr char kLightBlue[] = "173 216 230";
constexpr char kWhite[] = "255 255 255";

TEST(BezierCurveScenario, StartsWithItsWindowAndDrawsPointsLabelsAndCurve) {
    const HeadlessRun r = run("0 0 0\n0 0 0 : 27\n");
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_EQ(r.frames.size(), 3u);  // before frame 1, frames 1 and 2

    // Opening, seeding, then the first flip: page 0 drawn while page 1 is shown.
    const auto& start = r.frames[0];
    ASSERT_GE(start.size(), 5u);
    EXPECT_EQ(start[0], "window 3 6 \"CURBA BEZIER\"");
    EXPECT_EQ(words(start[1])[0], "seed");
    EXPECT_EQ(start[2], "active 0");
    EXPECT_EQ(start[3], "visual 1");
    EXPECT_EQ(start[4], "clear");

    const Frame f = frame(r, 1);
    const std::size_t n = f.circles.size();
    ASSERT_GE(n, 4u);
    ASSERT_LE(n, 14u);
    ASSERT_EQ(f.labels.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        const Circle& c = f.circles[i];
        EXPECT_EQ(c.radius, 10);
        EXPECT_GE(c.centre.x, 0);
        EXPECT_LE(c.centre.x, 798);
        EXPECT_GE(c.centre.y, 0);
        EXPECT_LE(c.centre.y, 598);
        EXPECT_EQ(c.centre.x, std::floor(c.centre.x));
        EXPECT_EQ(c.centre.y, std::floor(c.centre.y));
        // The label: Arial 16 pixels, centred, its bottom edge 8 pixels below the point.
        EXPECT_EQ(f.labels[i].text, std::to_string(i));
        EXPECT_EQ(f.labels[i].colour, kWhite);
        EXPECT_EQ(f.labels[i].style, "3 0 2");
        EXPECT_EQ(f.labels[i].justify, "1 1");
        EXPECT_EQ(f.labels[i].at, (Xy{c.centre.x, c.centre.y + 8}));
    }
    // The curve: white, from point 0 through 200 vertices to point n - 1.
    ASSERT_EQ(f.moves.size(), 1u);
    EXPECT_EQ(f.moves[0], f.circles.front().centre);
    ASSERT_EQ(f.curve.size(), 200u);
    EXPECT_EQ(f.curve.front(), f.circles.front().centre);  // the first line to has length zero
    EXPECT_EQ(f.curve.back(), f.circles.back().centre);

    // The second frame flips: page 1 drawn, page 0 shown; the points are the same.
    const auto& flip = r.frames[1];
    ASSERT_GE(flip.size(), 3u);
    EXPECT_EQ(flip[flip.size() - 3], "active 1");
    EXPECT_EQ(flip[flip.size() - 2], "visual 0");
    EXPECT_EQ(flip[flip.size() - 1], "clear");
    EXPECT_EQ(centres(frame(r, 2)), centres(f));
    EXPECT_EQ(r.frames[2].back(), "close");
}

TEST(BezierCurveScenario, PointCountAndLabelsCoverFourToFourteen) {
    // Seeds 7 and 4 give the smallest and the largest count with the layer's generator; any
    // other seed stays inside the range.
    struct Case {
        std::uint32_t seed;
        std::size_t n;  // 0: only the range is checked
    };
    const Case cases[] = {{7, 4}, {4, 14}, {1, 0}, {2, 0}, {3, 0}, {5, 0}, {6, 0}, {8, 0}};
    for (const Case& c : cases) {
        const HeadlessRun r =
            demo_test::run_headless("bezier_curve", {.script = "0 0 0 : 27\n", .seed = c.seed});
        ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
        const Frame f = frame(r, 1);
        if (c.n != 0) {
            ASSERT_EQ(f.labels.size(), c.n) << "seed " << c.seed;
        }
        ASSERT_GE(f.labels.size(), 4u);
        ASSERT_LE(f.labels.size(), 14u);
        for (std::size_t i = 0; i < f.labels.size(); ++i)
            EXPECT_EQ(f.labels[i].text, std::to_string(i));
    }
}

TEST(BezierCurveScenario, HighlightIsStrictlyWithinTenPixels) {
    const std::vector<Xy> pts = points_for(kSeed);
    ASSERT_FALSE(pts.empty());
    const Xy p = pts[0];
    struct Case {
        double dx, dy;
        const char* colour;
    };
    const Case cases[] = {
        {6, 8, kRed},         // exactly 10
        {-6, -8, kRed},       // exactly 10
        {10, 0, kRed},        // exactly 10
        {0, -10, kRed},       // exactly 10
        {7, 7, kLightBlue},   // about 9.9
        {-9, 4, kLightBlue},  // about 9.85
        {0, 0, kLightBlue},   // on the point
        {30, 40, kRed},
    };
    std::string script;
    for (const Case& c : cases) script += line(p.x + c.dx, p.y + c.dy, 0);
    script += line(0, 0, 0, "27");
    const HeadlessRun r = run(script);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Frame f = frame(r, k + 1);
        ASSERT_FALSE(f.circles.empty());
        EXPECT_EQ(f.circles[0].colour, cases[k].colour)
            << "pointer at (" << cases[k].dx << ", " << cases[k].dy << ") from point 0";
        EXPECT_EQ(f.circles[0].centre, p);  // mask 0: nothing moves
    }
}

TEST(BezierCurveScenario, OfTwoPointsOnOneSpotTheLowerIndexMoves) {
    // With the layer's generator, seed 100718 puts points 4 and 6 on the same spot.
    constexpr std::uint32_t kSeedWithTwins = 100718;
    const std::vector<Xy> pts = points_for(kSeedWithTwins);
    ASSERT_GT(pts.size(), 6u);
    ASSERT_EQ(pts[4], pts[6]) << "the seed no longer gives two points on one spot";
    const Xy spot = pts[4];
    const Xy pointer{spot.x + 4, spot.y + 3};
    ASSERT_EQ(nearest(pts, pointer), 4u);

    const HeadlessRun r = demo_test::run_headless(
        "bezier_curve",
        {.script = line(pointer.x, pointer.y, 1) + line(pointer.x, pointer.y, 0, "27"),
         .seed = kSeedWithTwins});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    const Frame during = frame(r, 1);
    EXPECT_EQ(during.circles.at(4).colour, kLightBlue);  // both within 10 pixels
    EXPECT_EQ(during.circles.at(6).colour, kLightBlue);
    const Frame after = frame(r, 2);
    std::vector<Xy> expected = pts;
    expected[4] = pointer;
    EXPECT_EQ(centres(after), expected);
}

TEST(BezierCurveScenario, CurveFollowsTheMoveInItsOwnFrameThePointInTheNext) {
    const std::vector<Xy> pts = points_for(kSeed);
    ASSERT_GE(pts.size(), 4u);
    const std::size_t last = pts.size() - 1;
    for (const std::size_t moved : {std::size_t{0}, last}) {
        const Xy q{pts[moved].x + 5, pts[moved].y - 3};
        ASSERT_EQ(nearest(pts, q), moved);
        const HeadlessRun r = run(line(q.x, q.y, 1) + line(q.x, q.y, 0, "27"));
        ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
        const Frame during = frame(r, 1);
        EXPECT_EQ(centres(during), pts) << "circles still at the old places";
        EXPECT_EQ(during.labels.at(moved).at, (Xy{pts[moved].x, pts[moved].y + 8}));
        ASSERT_EQ(during.curve.size(), 200u);
        if (moved == 0) {
            EXPECT_EQ(during.moves.at(0), q);
            EXPECT_EQ(during.curve.front(), q);
            EXPECT_EQ(during.curve.back(), pts[last]);
        } else {
            EXPECT_EQ(during.moves.at(0), pts[0]);
            EXPECT_EQ(during.curve.back(), q);
        }
        std::vector<Xy> expected = pts;
        expected[moved] = q;
        EXPECT_EQ(centres(frame(r, 2)), expected);
    }
}

TEST(BezierCurveScenario, NearestPointIsChosenAfreshEveryFrame) {
    const std::vector<Xy> pts = points_for(kSeed);
    ASSERT_GE(pts.size(), 4u);
    // Jump in from far away, follow, pass over another point (which takes over), release.
    const Xy far{3000, 300};
    const std::size_t a = nearest(pts, far);
    const std::size_t b = a == 0 ? 1 : 0;
    const Xy on_b = pts[b];
    std::vector<Xy> moved_a = pts;
    moved_a[a] = {far.x, far.y + 20};
    ASSERT_EQ(nearest(moved_a, on_b), b);
    const Xy past_b{on_b.x + 2, on_b.y + 1};
    std::vector<Xy> end = moved_a;
    end[b] = past_b;
    ASSERT_EQ(nearest(moved_a, past_b), b);

    const HeadlessRun r =
        run(line(far.x, far.y, 1) + line(far.x, far.y + 20, 1) + line(on_b.x, on_b.y, 1) +
            line(past_b.x, past_b.y, 1) + line(past_b.x + 50, past_b.y + 50, 0) +
            line(past_b.x + 50, past_b.y + 50, 0, "27"));
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    std::vector<Xy> jumped = pts;
    jumped[a] = far;
    EXPECT_EQ(centres(frame(r, 2)), jumped);
    EXPECT_EQ(centres(frame(r, 3)), moved_a);
    EXPECT_EQ(centres(frame(r, 4)), moved_a);  // b moved onto itself; a stays behind
    EXPECT_EQ(centres(frame(r, 5)), end);
    EXPECT_EQ(centres(frame(r, 6)), end);  // released: nothing moves
}

// A point dragged past the left or top edge is stored as the pointer's 16 bits read unsigned
// (-3 as 65533), and the curve still runs from the first point as stored to the last, exactly:
// at its ends the other points weigh nothing, however far away they lie.
TEST(BezierCurveScenario, TheCurveRunsThroughPointsDraggedPastTheEdgeAsStored) {
    const std::vector<Xy> pts = points_for(kSeed);
    ASSERT_GE(pts.size(), 4u);
    struct Case {
        Xy pointer;
        Xy read;
    };
    const Case cases[] = {
        {{-3, 250}, {65533, 250}}, {{400, -7}, {400, 65529}}, {{-20, -20}, {65516, 65516}}};
    for (const Case& c : cases) {
        std::vector<Xy> expected = pts;
        expected[nearest(pts, c.read)] = c.read;
        const HeadlessRun r =
            run(line(c.pointer.x, c.pointer.y, 1) + line(c.pointer.x, c.pointer.y, 0, "27"));
        ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
        const Frame after = frame(r, 2);
        ASSERT_FALSE(after.curve.empty());
        EXPECT_EQ(after.curve.front(), expected.front());
        EXPECT_EQ(after.curve.back(), expected.back());
    }
}

TEST(BezierCurveScenario, AnyKeyEndsTheProgramAfterItsFrame) {
    struct Case {
        const char* keys;
        const char* what;
    };
    const Case cases[] = {{"'a'", "a letter"},        {"27", "Esc"},          {"13", "Enter"},
                          {"' '", "space"},           {"0 72", "Up"},         {"0 59", "F1"},
                          {"0 107", "the close box"}, {"'q' 'w'", "two keys"}};
    for (const Case& c : cases) {
        const HeadlessRun r = run("200 200 0 x2\n200 200 0 : " + std::string(c.keys) + "\n");
        EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.stderr_text;
        ASSERT_EQ(r.frames.size(), 4u) << c.what;  // the key is seen at the end of frame 3
        const Frame f = frame(r, 3);
        EXPECT_EQ(f.curve.size(), 200u) << c.what << ": the frame is drawn to its end";
        EXPECT_EQ(r.frames[3].back(), "close") << c.what;
    }
}

TEST(BezierCurveScenario, WithoutAKeyTheLoopRunsUntilTheScriptIsUsedUp) {
    const HeadlessRun r = run("200 200 0 x5\n");
    EXPECT_EQ(r.exit_code, demo_test::kScriptExhausted);
    EXPECT_EQ(r.frames.size(), 6u);
}

TEST(BezierCurveScenario, PictureShowsPointsInTheirColoursAndTheWhiteCurve) {
    const std::vector<Xy> pts = points_for(kSeed);
    ASSERT_GE(pts.size(), 4u);
    const Xy pointer{pts[1].x + 3, pts[1].y};
    ASSERT_GE(distance(pts[2], pointer), 10);
    const HeadlessRun r =
        run(line(pointer.x, pointer.y, 0) + line(pointer.x, pointer.y, 0, "27"), "1");
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    const auto pic = demo_test::read_page(r.dir + "/frame_00001.png");

    const auto shown = demo_test::shown_rgb;
    // Pixels of a colour in the box of a point's circle (a radius-10 ring has about 56).
    const auto count = [&](Xy at, std::uint32_t colour) {
        int found = 0;
        for (int y = static_cast<int>(at.y) - 10; y <= static_cast<int>(at.y) + 10; ++y) {
            for (int x = static_cast<int>(at.x) - 10; x <= static_cast<int>(at.x) + 10; ++x) {
                if (x >= 0 && x < 800 && y >= 0 && y < 600 && pic.at(x, y) == colour) ++found;
            }
        }
        return found;
    };
    const std::uint32_t blue = shown(gfx::kLightBlue), red = shown(gfx::kRed);
    const std::uint32_t white = shown(gfx::kWhite);
    ASSERT_NE(blue, red);
    EXPECT_GE(count(pts[1], blue), 20);
    EXPECT_EQ(count(pts[1], red), 0);
    EXPECT_GE(count(pts[2], red), 20);
    EXPECT_EQ(count(pts[2], blue), 0);
    EXPECT_GT(count(pts[2], white), 0);  // its label
    // The curve starts and ends on the end points.
    EXPECT_EQ(pic.at(static_cast<int>(pts.front().x), static_cast<int>(pts.front().y)), white);
    EXPECT_EQ(pic.at(static_cast<int>(pts.back().x), static_cast<int>(pts.back().y)), white);
}

}  // namespace
