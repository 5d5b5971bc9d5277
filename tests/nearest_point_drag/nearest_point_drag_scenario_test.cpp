// The drag that five programs share: while the button mask is exactly the left button alone,
// the point nearest to the pointer jumps to it, however far, and follows it; of two points
// equally near, the lower index moves; the nearest is chosen afresh every frame; the pointer is
// read as unsigned 16-bit values, so past the left or top edge it lies far right or far below.
// One table of cases runs over the five, each program with its own points and the places that
// put its rule to the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "run_headless.hpp"

namespace {

using demo_test::Xy;

// Where the points a case moves end up; every other point stays where it started.
using Moved = std::map<std::size_t, Xy>;

// One frame with the left button alone at `pointer` (as the script writes it): point `moves`
// lands where the pointer reads, its 16 bits taken unsigned.
struct Press {
    Xy pointer;
    std::size_t moves = 0;
    Xy lands;
};

// Frames written for a program's own points, and where they leave the points they move.
struct Frames {
    std::string script;
    Moved moved;
};

struct DragProgram {
    const char* name;
    std::optional<std::uint32_t> seed;  // for points placed at random
    double point_radius;                // its points are the circles of this radius
    std::vector<Xy> start;
    Press far;        // far from every point; the masks that are no drag are tried here as well
    Press corner;     // at (0, 0)
    Press left_edge;  // past the left edge
    Press top_edge;   // past the top edge
    Press top_left;   // past both
    Frames tie;       // two points made equally near the pointer
    Frames afresh;    // one point moved, then the pointer nearer to another while the button stays
};

// bezier_eight's points, and bspline's first eight: the same fractions of the window.
std::vector<Xy> at_fractions(std::vector<Xy> more) {
    std::vector<Xy> points = {{79.9, 59.9},   {239.7, 59.9},  {79.9, 179.7},  {319.6, 179.7},
                              {479.4, 119.8}, {559.3, 119.8}, {559.3, 419.3}, {239.7, 179.7}};
    points.insert(points.end(), more.begin(), more.end());
    return points;
}

const DragProgram kPrograms[] = {
    {.name = "bspline",
     .seed = std::nullopt,
     .point_radius = 2,
     .start = at_fractions({{159.8, 539.1}, {719.1, 539.1}}),
     .far = {{790, 10}, 5, {790, 10}},
     .corner = {{0, 0}, 0, {0, 0}},
     .left_edge = {{-3, 250}, 9, {65533, 250}},
     .top_edge = {{300, -7}, 8, {300, 65529}},
     .top_left = {{-20, -20}, 9, {65516, 65516}},
     // Points 0 and 2 to whole pixels, then the pointer halfway between them.
     .tie = {"80 60 1\n80 180 1\n80 120 1\n", {{0, {80, 120}}, {2, {80, 180}}}},
     .afresh = {"80 60 1\n240 60 1\n", {{0, {80, 60}}, {1, {240, 60}}}}},
    {.name = "bspline_curve",
     .seed = std::nullopt,
     .point_radius = 2,
     .start = {{629.5, 299.5},
               {562.1345596729, 462.1345596729},
               {399.5, 529.5},
               {236.8654403271, 462.1345596729},
               {169.5, 299.5},
               {236.8654403271, 136.8654403271},
               {399.5, 69.5},
               {562.1345596729, 136.8654403271}},
     .far = {{790, 590}, 1, {790, 590}},
     .corner = {{0, 0}, 5, {0, 0}},
     .left_edge = {{-3, 250}, 0, {65533, 250}},
     .top_edge = {{300, -7}, 2, {300, 65529}},
     .top_left = {{-20, -20}, 1, {65516, 65516}},
     // Points 0 and 1 to whole pixels, then the pointer halfway between them.
     .tie = {"630 300 1\n562 462 1\n596 381 1\n", {{0, {596, 381}}, {1, {562, 462}}}},
     .afresh = {"630 300 1\n562 462 1\n", {{0, {630, 300}}, {1, {562, 462}}}}},
    {.name = "bezier_eight",
     .seed = std::nullopt,
     .point_radius = 2,
     .start = at_fractions({}),
     .far = {{700, 550}, 6, {700, 550}},
     .corner = {{0, 0}, 0, {0, 0}},
     .left_edge = {{-3, 100}, 5, {65533, 100}},
     .top_edge = {{300, -7}, 6, {300, 65529}},
     .top_left = {{-20, -20}, 6, {65516, 65516}},
     // Points 0 and 1 to whole pixels, then the pointer halfway between them.
     .tie = {"80 60 1\n240 60 1\n160 60 1\n", {{0, {160, 60}}, {1, {240, 60}}}},
     .afresh = {"80 60 1\n240 60 1\n", {{0, {80, 60}}, {1, {240, 60}}}}},
    {.name = "circle_three_points",
     .seed = std::nullopt,
     .point_radius = 3,
     .start = {{399.5, 299.5}, {499.5, 299.5}, {449.5, 199.5}},
     .far = {{10, 300}, 0, {10, 300}},
     .corner = {{0, 0}, 2, {0, 0}},
     .left_edge = {{-3, 300}, 1, {65533, 300}},
     .top_edge = {{400, -7}, 0, {400, 65529}},
     .top_left = {{-1, -1}, 1, {65535, 65535}},
     // All three to whole pixels, then the pointer as far from points 0 and 1.
     .tie = {"400 300 1\n500 300 1\n450 200 1\n450 400 1\n",
             {{0, {450, 400}}, {1, {500, 300}}, {2, {450, 200}}}},
     .afresh = {"400 300 1\n460 300 1\n", {{0, {400, 300}}, {1, {460, 300}}}}},
    // Seed 7 places four points: (181, 467), (254, 262), (781, 433), (364, 585).
    {.name = "bezier_curve",
     .seed = 7,
     .point_radius = 10,
     .start = {{181, 467}, {254, 262}, {781, 433}, {364, 585}},
     .far = {{790, 5}, 2, {790, 5}},
     .corner = {{0, 0}, 1, {0, 0}},
     .left_edge = {{-3, 250}, 2, {65533, 250}},
     .top_edge = {{400, -7}, 3, {400, 65529}},
     .top_left = {{-20, -20}, 2, {65516, 65516}},
     // Point 0 a pixel to the left, then the pointer as far from it as from point 3.
     .tie = {"180 467 1\n272 526 1\n", {{0, {272, 526}}}},
     .afresh = {"180 467 1\n250 262 1\n", {{0, {180, 467}}, {1, {250, 262}}}}},
};

// The masks that hold more or less than the left button alone.
struct NotADrag {
    const char* name;
    int mask;
};
constexpr NotADrag kNotADrag[] = {
    {"NoButton", 0},      {"Right", 2},         {"LeftAndRight", 3},  {"Middle", 4},
    {"LeftAndMiddle", 5}, {"LeftWithShift", 9}, {"LeftWithCtrl", 17}, {"LeftWithShiftAndCtrl", 25},
    {"EveryBit", 65535},
};

// One case for one program: the frames before the release, and what they move.
struct DragCase {
    const DragProgram* program;
    std::string name;  // the program and the case
    Frames frames;
};

void PrintTo(const DragCase& c, std::ostream* out) {
    *out << c.name;
}

// A script's frame: the pointer and the button mask, then the keys pressed in it.
std::string frame_line(Xy pointer, int mask, const std::string& keys = "") {
    return std::to_string(static_cast<int>(pointer.x)) + " " +
           std::to_string(static_cast<int>(pointer.y)) + " " + std::to_string(mask) +
           (keys.empty() ? "" : " : " + keys) + "\n";
}

Frames pressed(const Press& p) {
    return {frame_line(p.pointer, 1), {{p.moves, p.lands}}};
}

std::vector<DragCase> drag_cases() {
    std::vector<DragCase> out;
    for (const DragProgram& p : kPrograms) {
        const auto add = [&](const std::string& name, Frames frames) {
            out.push_back({&p, std::string(p.name) + "_" + name, std::move(frames)});
        };
        add("FarFromEveryPoint", pressed(p.far));
        add("AtTheCorner", pressed(p.corner));
        add("PastTheLeftEdge", pressed(p.left_edge));
        add("PastTheTopEdge", pressed(p.top_edge));
        add("PastTheTopLeftCorner", pressed(p.top_left));
        add("EqualDistancesMoveTheLowerIndex", p.tie);
        add("TheNearestIsChosenAfreshEveryFrame", p.afresh);
        for (const NotADrag& m : kNotADrag) add(m.name, {frame_line(p.far.pointer, m.mask), {}});
    }
    return out;
}

class NearestPointDrag : public ::testing::TestWithParam<DragCase> {};

// After the case's frames, a frame without a button shows every point where they left it.
TEST_P(NearestPointDrag, MovesOnlyThePointTheRuleChooses) {
    const DragCase& c = GetParam();
    const DragProgram& p = *c.program;
    const demo_test::HeadlessRun r = demo_test::run_headless(
        p.name, {.script = c.frames.script + frame_line(p.far.pointer, 0, "27"), .seed = p.seed});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_FALSE(r.frames.empty());
    const std::vector<Xy> points = demo_test::circle_centres(r.frames.back(), p.point_radius);
    ASSERT_EQ(points.size(), p.start.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto moved = c.frames.moved.find(i);
        const Xy want = moved != c.frames.moved.end() ? moved->second : p.start[i];
        // The start points are written here rounded; a point that moves goes a pixel at least.
        EXPECT_TRUE(demo_test::near(points[i], want, 1e-6)) << "point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, NearestPointDrag, ::testing::ValuesIn(drag_cases()),
                         [](const ::testing::TestParamInfo<DragCase>& c) { return c.param.name; });

}  // namespace
