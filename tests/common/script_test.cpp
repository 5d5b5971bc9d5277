#include "input/script.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

TEST(Script, ReadsFramesRepeatsKeysAndSeeds) {
    const auto r = gfx::parse_script(
        "# a drag\n"
        "seed 42\n"
        "120 80 1\n"
        "121 81 1 x3\n"
        "400 300 0 : 27\n"
        ": 0 72 'a' ' '\n"
        "-3 65535 9   # outside the window\n");
    ASSERT_EQ(r.error, "");
    const auto& f = r.script.frames;
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(r.script.seeds, std::vector<std::uint32_t>{42});
    EXPECT_EQ(f[0].mouse.x, 120);
    EXPECT_EQ(f[0].mouse.mask, 1);
    EXPECT_EQ(f[1].count, 3u);
    EXPECT_EQ(f[2].keys, std::vector<gfx::Key>{27});
    EXPECT_EQ(f[3].mouse.x, 400);
    EXPECT_EQ(f[3].keys, (std::vector<gfx::Key>{0, 72, 'a', ' '}));
    EXPECT_EQ(f[4].mouse.x, 65533);
    EXPECT_EQ(f[4].mouse.y, 65535);
}

TEST(Script, RejectsMalformedLinesWithTheirNumber) {
    const char* bad[] = {
        "1 2\n",     "1 2 3 4\n",  "1 2 3 : 256\n", ": 27\n",         "1 2 x\n",       "1 2 3 x0\n",
        "seed -1\n", "seed 1 2\n", "70000 0 0\n",   "1 2 3 : 'ab'\n", "1 2 3 x3 x4\n",
        "console 5\n", "console \"5\n",
    };
    for (const char* text : bad) {
        const auto r = gfx::parse_script(text);
        EXPECT_NE(r.error, "") << text;
        EXPECT_EQ(r.error.rfind("line 1:", 0), 0u) << r.error;
    }
    EXPECT_EQ(gfx::parse_script("1 2 3\n\n5 5\n").error.rfind("line 3:", 0), 0u);
}

TEST(Script, AByteOrderMarkAtTheStartIsSkipped) {
    const auto r = gfx::parse_script("\xEF\xBB\xBF# saved by an editor\n120 80 1\n");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.script.frames.size(), 1u);
    EXPECT_EQ(r.script.frames[0].mouse.x, 120);
    // Only at the start: elsewhere the bytes are no number.
    EXPECT_EQ(gfx::parse_script("1 2 3\n\xEF\xBB\xBF"
                                "4 5 6\n")
                  .error.rfind("line 2:", 0),
              0u);
    EXPECT_EQ(gfx::parse_script("\xEF\xBB\xBF").error, "");
}

// ASCII text as UTF-16, little- or big-endian, with or without its byte-order mark.
std::string utf16(std::string_view ascii, bool big_endian, bool mark) {
    std::string out = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : ascii) {
        out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

// A text saved as UTF-16 is refused whole, in one line that says what to do, whichever byte order
// and with or without its mark: never read as bytes that happen to make some script.
TEST(Script, AUtf16TextIsRefusedWholeSayingSo) {
    const std::string script = "# a drag\n120 80 1\n: 27\n";
    for (const bool big_endian : {false, true}) {
        for (const bool mark : {true, false}) {
            const std::string text = utf16(script, big_endian, mark);
            const auto r = gfx::parse_script(text);
            EXPECT_EQ(r.error, gfx::kUtf16Text) << big_endian << mark;
            EXPECT_TRUE(r.script.frames.empty());
            EXPECT_EQ(gfx::check_script(text), gfx::kUtf16Text) << big_endian << mark;
        }
    }
    EXPECT_EQ(gfx::kUtf16Text, "it is saved as UTF-16; save it again as UTF-8");
    // UTF-8, with its mark or without, is a script; one NUL byte alone is a malformed line.
    EXPECT_EQ(gfx::check_script("\xEF\xBB\xBF" + script), "");
    EXPECT_EQ(gfx::check_script(std::string(1, '\0')).rfind("line 1:", 0), 0u);
}

TEST(Script, EmptyTextIsAnEmptyScript) {
    const auto r = gfx::parse_script("");
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.script.frames.empty());
}

}  // namespace

namespace {

// A recording's time comments give each line the time it was recorded at, for a replay at the
// recorded pace; other comments give none.
TEST(Script, TimeCommentsGiveTheLinesAfterThemTheirTime) {
    const auto r = gfx::parse_script(
        "# recorded session of \"CURBA BEZIER\"\n"
        "seed 7\n"
        "10 10 0\n"
        "# t=16\n"
        "11 10 0 x3\n"
        "  # t=1200\r\n"
        "12 10 1 : 27\n"
        "# t=notanumber\n"
        ": 32\n");
    ASSERT_EQ(r.error, "");
    const auto& f = r.script.frames;
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].time_ms, -1);
    EXPECT_EQ(f[1].time_ms, 16);
    EXPECT_EQ(f[2].time_ms, 1200);
    EXPECT_EQ(f[3].time_ms, 1200);
}

// The frames, the seeds and the console lines are each read at their own place in the text: the
// seeds a program takes before its first frame are those of the whole script, in order, and so are
// the console answers; neither kind is taken for the other, nor for a frame.
TEST(ScriptPlayer, GivesFramesAsTheProgramTakesThemThenRunsOut) {
    gfx::ScriptPlayer player(
        "seed 5\n1 2 0 x2 : 27\nconsole \"5\"\nseed 6\n: 'a'\nconsole \"seed 7\" end\n");
    gfx::Input in;
    std::uint32_t seed = 0;
    ASSERT_TRUE(player.next_seed(seed));
    EXPECT_EQ(seed, 5u);
    ASSERT_TRUE(player.next_seed(seed));
    EXPECT_EQ(seed, 6u);
    EXPECT_FALSE(player.next_seed(seed));
    ASSERT_TRUE(player.has_console());
    gfx::ConsoleLine line;
    ASSERT_TRUE(player.next_console(line));
    EXPECT_EQ(line.text, "5");
    EXPECT_TRUE(line.line_break);
    ASSERT_TRUE(player.next_console(line));
    EXPECT_EQ(line.text, "seed 7");
    EXPECT_FALSE(line.line_break);
    EXPECT_FALSE(player.next_console(line));
    EXPECT_EQ(player.current(), nullptr);
    std::vector<int> keys;
    auto take = [&] {
        while (const auto k = in.keys.pop()) keys.push_back(*k);
    };
    ASSERT_TRUE(player.next_frame(in));  // the repeated line's first frame queues its keys ...
    EXPECT_TRUE(player.line_began());
    take();
    ASSERT_TRUE(player.next_frame(in));  // ... its second does not
    EXPECT_FALSE(player.line_began());
    take();
    EXPECT_EQ(keys, std::vector<int>{27});
    EXPECT_EQ(in.mouse_x.load(), 1);
    ASSERT_TRUE(player.next_frame(in));  // the console line between keeps the mouse ':' repeats
    take();
    EXPECT_EQ(keys, (std::vector<int>{27, 'a'}));
    EXPECT_EQ(in.mouse_x.load(), 1);
    ASSERT_NE(player.current(), nullptr);
    EXPECT_EQ(player.current()->keys, std::vector<gfx::Key>{'a'});
    EXPECT_FALSE(player.next_frame(in));
}

// The check a replay makes before it starts reads the whole text as the player does, without
// keeping it: its verdict is the reader's.
TEST(Script, TheCheckGivesTheReadersVerdict) {
    for (const char* text : {"1 2 3\n: 27\nseed 4\n", "1 2 3\n\n5 5\n", ": 27\n", "",
                             "\xEF\xBB\xBF"
                             "1 2 3 x2 : 'a'\n",
                             "console \"5\"\nconsole end\n1 2 3\n", "console \"5\"\n: 27\n",
                             "1 2 3\nconsole \"a\\qb\"\n"}) {
        EXPECT_EQ(gfx::check_script(text), gfx::parse_script(text).error) << text;
    }
}

}  // namespace

namespace {

// The language line: once, before any input, ro or a language of the build's catalogs (a
// recording in another cannot show its pictures); what a text says of its language, also while
// it grows.
TEST(ScriptLanguage, TheLanguageLineIsReadOnceBeforeAnyInput) {
    const std::string header = "# recorded session of cubic_bezier (\"C\"); replay\n";
    struct Case {
        std::string text;
        std::string error;  // "" when valid
    };
    const Case cases[] = {
        {"language en\n400 300 0\n", ""},
        {"language ro\nseed 5\n", ""},
        {"# a comment first\nlanguage en   # English\n400 300 0\n", ""},
        {header + "language en\nconsole \"5\"\n0 0 0\n", ""},
        {"400 300 0\nlanguage en\n", "line 2: the language line comes once"},
        {"seed 1\nlanguage en\n", "line 2: the language line comes once"},
        {"console \"5\"\nlanguage en\n", "line 2: the language line comes once"},
        {"language en\nlanguage en\n", "line 2: the language line comes once"},
        {"language xx\n", "line 1: language xx is not in this build, which has ro, en"},
        {header + "language xx\n0 0 0\n", "line 2: language xx is not in this build"},
        {"language EN\n", "line 1: language EN is not in this build"},
        {"language en_GB\n", "line 1: language en_GB is not in this build"},
        {"language\n", "line 1: language wants one code: ro, en"},
        // Not said back: a terminal would take it as a command.
        {"language \x1b[2J\n", "line 1: language wants one code: ro, en"},
        {"language abcdefghijklmnopqrstuvwxyz\n", "line 1: language wants one code: ro, en"},
        {"language en ro\n", "line 1: language wants one code: ro, en"},
    };
    for (const Case& c : cases) {
        const std::string error = gfx::check_script(c.text);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text;
        EXPECT_EQ(error.empty(), c.error.empty()) << c.text << error;
    }
    // The language line is no frame: the frames are those around it.
    EXPECT_EQ(gfx::parse_script("language en\n1 2 0\n3 4 0\n").script.frames.size(), 2u);
}

TEST(ScriptLanguage, SaysTheLineAndWhetherItIsKnownYet) {
    using gfx::Language;
    const Language english = gfx::language_from_code("en").value();
    const std::string header = "# recorded session of cubic_bezier (\"C\"); replay\n";
    struct Case {
        std::string text;
        bool growing;
        std::optional<Language> named;
        bool known;
        bool recording;
    };
    const Case cases[] = {
        {"400 300 0\n", false, std::nullopt, true, false},
        {"language en\n400 300 0\n", false, english, true, false},
        {"", false, std::nullopt, true, false},
        {header + "400 300 0\n", false, std::nullopt, true, true},
        {header + "language en\n", false, english, true, true},
        {header + "language ro\n0 0 0\n", false, Language::romanian(), true, true},
        // A growing text: known once the line after the header has come whole.
        {header, true, std::nullopt, false, true},
        {header + "langu", true, std::nullopt, false, true},
        {header + "language en\n", true, english, true, true},
        {header + "seed 3\n", true, std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        const gfx::ScriptLanguage says = gfx::script_language(c.text, c.growing);
        EXPECT_EQ(says.named, c.named) << c.text;
        EXPECT_EQ(says.known, c.known) << c.text;
        EXPECT_EQ(says.recording, c.recording) << c.text;
    }
}

}  // namespace
