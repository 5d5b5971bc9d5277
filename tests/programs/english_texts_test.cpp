// The programs in English (GFX_LANG=en), over the whole table: each run draws and reads exactly
// what its Romanian run does, only the programs' own texts change (the caption, the messages on
// the page, the console's dialogue), each to its English from the catalog; a message stays
// centred where the program puts it and inside the page. The language of a replay is its
// recording's, whatever GFX_LANG says.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "program_table.hpp"
#include "run/language.hpp"
#include "run_headless.hpp"

namespace {

using demo_test::HeadlessOptions;
using demo_test::HeadlessRun;
using demo_test::Program;


HeadlessOptions in_language(HeadlessOptions o, const char* lang) {
    o.env.emplace_back("GFX_LANG", lang);  // "" unsets it: a run nobody asked for in English
    return o;
}

// The English of one of the programs' Romanian texts, from the build's catalog.
std::optional<std::string_view> english_text(std::string_view romanian) {
    return gfx::language_from_code("en").value().text(romanian);
}

// What the run shows of a Romanian text of the programs: its English when it is one.
std::string english_or_same(const std::string& text) {
    return std::string(english_text(text).value_or(text));
}

// The console's output with each of its pieces (lines, and the prompt after them) in English.
std::string console_in_english(const std::string& romanian) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t nl; (nl = romanian.find('\n', from)) != std::string::npos; from = nl + 1) {
        out += english_or_same(romanian.substr(from, nl - from)) + '\n';
    }
    return out + english_or_same(romanian.substr(from));
}

class English : public ::testing::TestWithParam<Program> {};

TEST_P(English, ChangesOnlyTheProgramsTexts) {
    const Program& p = GetParam();
    const HeadlessOptions run = demo_test::picture_run(DEMOS_PICTURES, p.name);
    ASSERT_FALSE(run.script.empty()) << "no picture script for " << p.name;
    const HeadlessRun ro = demo_test::run_headless(p.name, in_language(run, ""));
    const HeadlessRun en = demo_test::run_headless(p.name, in_language(run, "en"));
    ASSERT_EQ(ro.exit_code, 0) << ro.stderr_text;
    EXPECT_EQ(en.exit_code, 0) << en.stderr_text;
    EXPECT_EQ(en.stderr_text, ro.stderr_text);
    EXPECT_EQ(en.stdout_text, console_in_english(ro.stdout_text));
    if (p.console) {
        EXPECT_NE(en.stdout_text, ro.stdout_text) << "the console stayed Romanian";
    }

    // The same operations with the same numbers, frame by frame; a text is its English when it
    // is one of the programs' texts, else the same (a point's number, the marker's t).
    ASSERT_EQ(en.frames.size(), ro.frames.size());
    bool any_text_changed = false;
    for (std::size_t f = 0; f < ro.frames.size(); ++f) {
        const std::vector<demo_test::Op> a = demo_test::ops(ro.frames[f]);
        const std::vector<demo_test::Op> b = demo_test::ops(en.frames[f]);
        ASSERT_EQ(b.size(), a.size()) << "frame " << f;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(b[i].name, a[i].name);
            EXPECT_EQ(b[i].args, a[i].args);
            EXPECT_EQ(b[i].text, english_or_same(a[i].text)) << a[i].name << " in frame " << f;
            if (a[i].name == "text" && b[i].text != a[i].text) any_text_changed = true;
        }
    }
    // The caption is a text of the catalog (the catalog's check also says so).
    EXPECT_TRUE(english_text(p.caption)) << p.caption;

    // A picture without any of the programs' texts on it is the Romanian one.
    const std::string picture = demo_test::read_file(ro.dir + "/end.png");
    ASSERT_FALSE(picture.empty());
    if (!any_text_changed) {
        EXPECT_TRUE(demo_test::read_file(en.dir + "/end.png") == picture) << "the picture differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, English, ::testing::ValuesIn(demo_test::programs_or_none()),
                         [](const ::testing::TestParamInfo<Program>& p) { return p.param.name; });

// The messages the programs draw on their page, each in a state that shows it alone.
struct Message {
    std::string program;
    std::string script;  // up to the frame whose end picture shows it
    std::string romanian;
    double x, y;  // where the program writes it: centred, its bottom on y
};

const std::vector<Message> kMessages = {
    {"cubic_bezier", "400 300 0\n400 300 0\n", "APASA TASTA SPATIU CA SA ADAUGI PUNCTE", 399, 299},
};

// Every program that writes a message of the catalog on its page has its row above.
TEST(Messages, EveryMessageOfTheCatalogDrawnOnAPageHasItsCase) {
    for (const Program& p : demo_test::load_programs()) {
        const HeadlessRun ro =
            demo_test::run_headless(p.name, in_language(demo_test::picture_run(DEMOS_PICTURES, p.name), ""));
        for (const auto& frame : ro.frames) {
            for (const demo_test::Op& op : demo_test::ops(frame)) {
                if (op.name != "text" || !english_text(op.text)) continue;
                EXPECT_TRUE(std::any_of(
                    kMessages.begin(), kMessages.end(),
                    [&](const Message& m) { return m.program == p.name && m.romanian == op.text; }))
                    << p.name << " writes " << op.text;
            }
        }
    }
}

// The box of the pixels that are not black.
struct Box {
    int left = 800, top = 600, right = -1, bottom = -1;
};
Box drawn_box(const demo_test::Picture& page) {
    Box b;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            if (page.at(x, y) == 0) continue;
            b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x),
                 std::max(b.bottom, y)};
        }
    }
    return b;
}

class CentredMessage : public ::testing::TestWithParam<Message> {};

TEST_P(CentredMessage, StaysCentredInsideThePageInEachLanguage) {
    const Message& m = GetParam();
    for (const char* lang : {"", "en"}) {
        SCOPED_TRACE(*lang == '\0' ? "Romanian" : "English");
        const HeadlessRun run = demo_test::run_headless(
            m.program, in_language({.script = m.script, .seed = 1, .png_frames = "end"}, lang));
        EXPECT_EQ(run.exit_code, demo_test::kScriptExhausted) << run.stderr_text;
        const std::string shown = *lang == '\0' ? m.romanian : english_or_same(m.romanian);
        if (*lang != '\0') {
            EXPECT_NE(shown, m.romanian) << "no English for it";
        }
        bool written = false;
        for (const auto& frame : run.frames) {
            for (const demo_test::Op& op : demo_test::ops(frame)) {
                if (op.name == "text" && op.text == shown) {
                    written = true;
                    EXPECT_EQ(op.args, (std::vector<double>{m.x, m.y}));
                }
            }
        }
        EXPECT_TRUE(written) << shown;
        // The message is all the page shows: its box is the text's.
        const Box b = drawn_box(demo_test::read_page(run.dir + "/end.png"));
        ASSERT_GE(b.right, b.left) << "nothing drawn";
        EXPECT_GT(b.left, 0);
        EXPECT_LT(b.right, 799);
        EXPECT_GT(b.top, 0);
        EXPECT_LE(b.bottom, m.y);       // on the line it stands on
        EXPECT_GT(b.bottom, m.y - 16);  // and not above it: 16 pixels high
        EXPECT_LE(std::abs(b.left + b.right - 2 * static_cast<int>(m.x)), 4)
            << "from " << b.left << " to " << b.right;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CentredMessage, ::testing::ValuesIn(kMessages),
                         [](const ::testing::TestParamInfo<Message>& m) {
                             return m.param.program;
                         });

// Which language a run shows: a script's language line holds whatever GFX_LANG says; a recording
// without one is Romanian (every recording made before the line existed is); a script written by
// hand without one follows GFX_LANG, which names a language by its code or by a locale's name.
TEST(RunLanguage, IsTheScriptsThenRomanianForARecordingThenGfxLang) {
    const std::string header =
        "# recorded session of cubic_bezier (\"X\"); replay with GFX_BACKEND=headless\n";
    struct Case {
        std::string script;
        const char* lang;
        bool english;
    };
    const Case cases[] = {
        {"400 300 0\n", "", false},
        {"400 300 0\n", "en", true},
        {"400 300 0\n", "xx", false},  // a language the build lacks
        {"400 300 0\n", "EN", false},
        {"400 300 0\n", "ro", false},
        {"400 300 0\n", "en_GB", true},
        {"400 300 0\n", "en_US.UTF-8", true},
        {"400 300 0\n", "en-GB", true},
        {"400 300 0\n", "ro_RO.UTF-8", false},
        {"400 300 0\n", "xx_XX.UTF-8", false},
        {"400 300 0\n", "C.UTF-8", false},
        {"language en\n400 300 0\n", "", true},
        {"language ro\n400 300 0\n", "en", false},
        {header + "400 300 0\n", "en", false},
        {header + "language en\n400 300 0\n", "", true},
        {header + "language en\n400 300 0\n", "en", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script + " GFX_LANG=" + c.lang);
        const HeadlessRun run = demo_test::run_headless(
            "cubic_bezier", in_language({.script = c.script, .seed = 1}, c.lang));
        EXPECT_EQ(run.exit_code, demo_test::kScriptExhausted) << run.stderr_text;
        std::vector<std::string> texts;
        for (const auto& frame : run.frames) {
            for (const demo_test::Op& op : demo_test::ops(frame)) {
                if (op.name == "window" || op.name == "text") texts.push_back(op.text);
            }
        }
        const std::vector<std::string> romanian = {"CURBELE BEZIER CUBICE",
                                                   "APASA TASTA SPATIU CA SA ADAUGI PUNCTE"};
        std::vector<std::string> want = romanian;
        if (c.english) {
            for (std::string& t : want) t = english_or_same(t);
        }
        EXPECT_EQ(texts, want);
    }
}

// A recording in a language the build lacks cannot draw the pictures it was made with: it is
// refused in one line before the window opens, whatever GFX_LANG says.
TEST(RunLanguage, ARecordingInALanguageTheBuildLacksIsRefused) {
    const std::string header =
        "# recorded session of cubic_bezier (\"X\"); replay with GFX_BACKEND=headless\n";
    const HeadlessRun run = demo_test::run_headless(
        "cubic_bezier",
        in_language({.script = header + "language xx\n400 300 0\n", .seed = 1}, "en"));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.stderr_text.find("line 2: language xx is not in this build, which has ro, en"),
              std::string::npos)
        << run.stderr_text;
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1)
        << run.stderr_text;
}

}  // namespace
