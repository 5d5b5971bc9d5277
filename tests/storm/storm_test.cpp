// Input storms: every program of the table gets 20 000 frames of seeded random mouse positions
// (also far outside the window), button masks, key bytes and special keys, then its end key. It
// must end with exit code 0: no crash, no sanitizer report, no hang (the script would run out: 3).
// The values they publish are written meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "program_table.hpp"
#include "run_headless.hpp"

namespace {

constexpr int kFrames = 20000;

// The programs with a storm of their own below instead of the random one.
const std::vector<std::string> kOwnStorm = {"bezier_path"};

// A program that asks on the console first: the exponential model over 700 pairs.
constexpr const char* kConsoleAnswers = "4\n700\n";

enum class Ends {
    AnyKey,  // any key ends it: the storm carries no keys but the last one
    Esc,     // Esc (or a special key whose code is 27) ends it: the storm avoids 27
};

struct Storm {
    std::string program;
    Ends ends;
    double key_chance;  // per frame
    std::string stdin_text;
    std::string problem;  // why the table's entry gives no storm ("" when it does)
};

void PrintTo(const Storm& s, std::ostream* out) { *out << s.program; }

// The storm follows from the table: how the program ends, and what a key does. A key starts a
// new pass of a pass loop, so most frames carry one; a frame loop gets one now and then.
Storm storm_for(const demo_test::Program& p) {
    Storm s{p.name, Ends::AnyKey, 0, p.console ? kConsoleAnswers : "", ""};
    if (p.ends == std::vector<std::string>{"any"}) return s;
    if (!p.ends.empty() && p.ends.back() == "Escape") {
        s.ends = Ends::Esc;
        s.key_chance = p.loop == "pass" ? 0.9 : 0.05;
        return s;
    }
    std::string keys;
    for (const std::string& k : p.ends) keys += " " + k;
    s.problem = "the storm knows no way to end on" + keys;
    return s;
}

std::vector<Storm> table_storms() {
    std::vector<Storm> storms;
    for (const demo_test::Program& p : demo_test::programs_or_none()) {
        if (std::find(kOwnStorm.begin(), kOwnStorm.end(), p.name) == kOwnStorm.end()) {
            storms.push_back(storm_for(p));
        }
    }
    return storms;
}

class Rng {
  public:
    explicit Rng(unsigned seed) : gen_(seed) {}
    int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(gen_); }

    int coordinate(int size) {
        const int pick = in(0, 19);
        if (pick == 0) return in(-32768, 65535);  // anywhere in 16 bits
        if (pick == 1) return in(-200, -1);       // just outside, dragged off the window
        if (pick == 2) return in(size, size + 200);
        return in(0, size - 1);
    }
    int mask() {
        static constexpr int kMasks[] = {0, 0, 0, 0, 1,  1,  1,  1,  2, 3,
                                         4, 5, 8, 9, 16, 17, 24, 25, 6, 7};
        if (chance(0.02)) return in(0, 65535);
        return kMasks[in(0, static_cast<int>(std::size(kMasks)) - 1)];
    }
    // A key that does not end an Esc program: a byte, or a special key with its code.
    std::string key() {
        std::ostringstream out;
        if (chance(0.25)) {
            int code = in(1, 255);
            if (code == 27) code = 72;
            out << "0 " << code;
        } else {
            int b = chance(0.3) ? 32 : in(1, 255);
            if (b == 27) b = 13;
            out << b;
        }
        return out.str();
    }

  private:
    std::mt19937 gen_;
};

std::string frame(int x, int y, int mask, const std::string& keys = "") {
    std::ostringstream out;
    out << x << ' ' << y << ' ' << mask;
    if (!keys.empty()) out << " : " << keys;
    out << '\n';
    return out.str();
}

std::string storm_script(const Storm& s, unsigned seed) {
    Rng rng(seed);
    std::string script;
    for (int i = 0; i < kFrames; ++i) {
        std::string keys;
        if (s.ends == Ends::Esc && rng.chance(s.key_chance)) keys = rng.key();
        script += frame(rng.coordinate(800), rng.coordinate(600), rng.mask(), keys);
    }
    if (s.ends == Ends::AnyKey) {
        script += frame(400, 300, 0, rng.chance(0.5) ? "0 59" : "'q'");
    } else {
        script += frame(400, 300, 0, "27 27");
    }
    return script;
}

class StormTest : public ::testing::TestWithParam<Storm> {};

TEST(StormTable, NamesEveryProgramWithAStormOfItsOwn) {
    const std::vector<demo_test::Program> programs = demo_test::load_programs();
    ASSERT_FALSE(programs.empty());
    for (const std::string& name : kOwnStorm) {
        EXPECT_TRUE(std::any_of(programs.begin(), programs.end(),
                                [&](const demo_test::Program& p) { return p.name == name; }))
            << name << " is not in the table";
    }
}

TEST_P(StormTest, SurvivesRandomInputAndEndsOnItsKey) {
    const Storm& s = GetParam();
    ASSERT_EQ(s.problem, "");
    // With the values asked for, so that publishing them meets the storm too.
    const auto run = demo_test::run_headless(s.program, {.script = storm_script(s, 20261211u),
                                                         .seed = 99,
                                                         .stdin_text = s.stdin_text,
                                                         .trace = false,
                                                         .values = true});
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text.substr(0, 4000);
    EXPECT_EQ(run.stderr_text.find("runtime error"), std::string::npos)
        << run.stderr_text.substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(Programs, StormTest, ::testing::ValuesIn(table_storms()),
                         [](const ::testing::TestParamInfo<Storm>& p) { return p.param.program; });

// The path editor: filled to its 258 points, emptied again by dropping points onto their
// neighbours, then the random storm. The road view (every drawn frame 512 circles per
// segment) is toggled only a few times so the run stays short.
std::string path_storm_script(unsigned seed) {
    Rng rng(seed);
    std::string script;
    std::vector<std::pair<int, int>> spots;
    for (int y = 20; y < 600 && spots.size() < 260; y += 30) {
        for (int x = 20; x < 800 && spots.size() < 260; x += 30) spots.push_back({x, y});
    }
    // Fill: a press on empty space inserts a point; the two extra presses find the table full.
    for (const auto& [x, y] : spots) {
        script += frame(x, y, 1);
        script += frame(x, y, 0);
    }
    // Empty: grab each point and drop it on the next one, which removes it.
    for (std::size_t i = 0; i + 1 < 258; ++i) {
        script += frame(spots[i].first, spots[i].second, 1);
        script += frame(spots[i + 1].first, spots[i + 1].second, 1);
        script += frame(spots[i + 1].first, spots[i + 1].second, 0);
    }
    const int frames = kFrames - static_cast<int>(std::count(script.begin(), script.end(), '\n'));
    for (int i = 0; i < frames; ++i) {
        int mask = rng.mask();
        if (mask == 2) mask = 3;  // the view changes only in the episodes below
        if (i % 4000 == 2000) {
            // A short visit to the road view: the right button alone toggles it on, a few drawn
            // frames, then the right button alone again toggles it off.
            script += frame(rng.coordinate(800), rng.coordinate(600), 2);
            script += frame(rng.coordinate(800), rng.coordinate(600), 3);
            script += frame(rng.coordinate(800), rng.coordinate(600), 0);
            script += frame(rng.coordinate(800), rng.coordinate(600), 2);
        }
        const std::string keys = rng.chance(0.05) ? rng.key() : "";
        script += frame(rng.coordinate(800), rng.coordinate(600), mask, keys);
    }
    script += frame(400, 300, 0, "27");
    return script;
}

TEST(PathStorm, FillsEmptiesAndSurvivesRandomInput) {
    const auto run =
        demo_test::run_headless("bezier_path",
                                {.script = path_storm_script(7), .trace = false, .values = true});
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text.substr(0, 4000);
}

}  // namespace
