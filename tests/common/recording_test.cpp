// The recording format: what the window's recorder writes is what the replay reads, frame for
// frame, and a recording is refused in one line when its program could not replay it.
#include "input/recording.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "input/console_line.hpp"
#include "input/recording_stream.hpp"
#include "input/script.hpp"

namespace {

using gfx::Key;
using gfx::MouseState;

// As the recorder's output file: a write puts the held line first; at the end the held line is
// written too (the file's close).
class TextOut final : public gfx::RecordingOut {
  public:
    void write(std::string_view text) override {
        written_ += held_;
        held_.clear();
        written_ += text;
    }
    void hold(std::string line) override { held_ = std::move(line); }
    std::string closed() const { return written_ + held_; }
    std::string written_;  // what an interruption would leave on disk
    std::string held_;
};

// One frame of a session: its input and when it began.
struct Frame {
    MouseState mouse;
    std::vector<Key> keys;
    long long ms = 0;
};

// The frames a script gives, with the keys each one queued.
std::vector<Frame> frames_of(const std::string& text) {
    gfx::ScriptPlayer player(text);
    gfx::Input in;
    std::vector<Frame> frames;
    while (player.next_frame(in)) {
        Frame f{{in.mouse_x.load(), in.mouse_y.load(), in.mask.load()}, {}, 0};
        while (const auto k = in.keys.pop()) f.keys.push_back(*k);
        frames.push_back(f);
    }
    return frames;
}

bool same_input(const std::vector<Frame>& a, const std::vector<Frame>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Frame& x, const Frame& y) {
        return x.mouse.x == y.mouse.x && x.mouse.y == y.mouse.y && x.mouse.mask == y.mouse.mask &&
               x.keys == y.keys;
    });
}

TEST(RecordingWriter, WritesRunsOfEqualFramesOnceWithTheirCountAndTime) {
    TextOut out;
    gfx::RecordingWriter w(out);
    w.header("cubic_bezier", "CURBELE BEZIER CUBICE");
    w.seed(1234);
    w.frame({400, 300, 0}, {}, 351);
    w.frame({400, 300, 0}, {}, 368);
    w.frame({400, 300, 0}, {}, 385);
    w.frame({150, 420, 1}, {}, 1154);
    w.frame({150, 420, 1}, {32}, 1170);  // keys: a line of its own
    w.frame({150, 420, 1}, {}, 1187);
    w.seed(99);  // ends the run: the next equal frame starts a new line
    w.frame({150, 420, 1}, {}, 1204);
    EXPECT_EQ(out.closed(),
              "# recorded session of cubic_bezier (\"CURBELE BEZIER CUBICE\"); replay with "
              "GFX_BACKEND=headless GFX_SCRIPT=<this file>\n"
              "seed 1234\n"
              "# t=351\n400 300 0 x3\n"
              "# t=1154\n150 420 1\n"
              "# t=1170\n150 420 1 : 32\n"
              "# t=1187\n150 420 1\n"
              "seed 99\n"
              "# t=1204\n150 420 1\n");
}

TEST(RecordingWriter, ItsTextReplaysTheSameFramesAndSeedsEvenWhenInterrupted) {
    const std::vector<Frame> session = {
        {{10, 10, 0}, {}, 0},           {{10, 10, 0}, {}, 16},    {{11, 10, 1}, {}, 33},
        {{11, 10, 1}, {0, 72}, 50},     {{11, 10, 1}, {}, 66},    {{11, 10, 1}, {}, 83},
        {{65533, 2, 9}, {27, 'a'}, 99}, {{65533, 2, 9}, {}, 116}, {{0, 0, 0}, {}, 133},
    };
    TextOut out;
    gfx::RecordingWriter w(out);
    w.header("bezier_curve", "CURBA BEZIER");
    w.seed(7);
    for (const Frame& f : session) w.frame(f.mouse, f.keys, f.ms);

    const auto replayed = [](const std::string& text) {
        const auto r = gfx::parse_script(text);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.script.seeds, std::vector<std::uint32_t>{7});
        return frames_of(text);
    };
    EXPECT_TRUE(same_input(replayed(out.closed()), session));
    // Interrupted before the held run was written: every frame but that run's.
    const auto cut = replayed(out.written_);
    EXPECT_TRUE(same_input(cut, std::vector<Frame>(session.begin(), session.end() - 1)));
}

// Cut at any byte (a full disk, a process killed while writing), a recording is still valid
// and replays a prefix of the session: never a frame, a seed or a console answer altered by the
// cut ("32" read as "3", "console \"7\" end" as a line with its line break). A script written by
// hand keeps a last line without a line break.
TEST(RecordingReader, ARecordingCutAtAnyByteReplaysAPrefixOfTheSession) {
    TextOut out;
    gfx::RecordingWriter w(out);
    w.console({"32", true});
    w.header("cubic_bezier", "CURBELE BEZIER CUBICE");
    w.seed(1718031234);
    w.frame({400, 300, 0}, {}, 351);
    w.frame({400, 300, 0}, {}, 368);
    w.frame({150, 420, 1}, {32}, 1154);
    w.console({"say \"x\"\t", true});
    w.frame({150, 420, 1}, {0, 72}, 1170);
    w.seed(99);
    w.frame({65533, 2, 9}, {27, 'a'}, 1187);
    w.console({"7", false});
    w.frame({12345, 600, 16}, {}, 12345);
    const std::string text = out.closed();

    struct Played {
        std::vector<std::uint32_t> seeds;
        std::vector<std::string> console;  // each line read, "+" after one with its line break
        std::vector<std::string> frames;   // "x y mask: keys" of every frame, in order
    };
    const auto play = [](const std::string& t) {
        Played p;
        gfx::ScriptPlayer player(t);
        for (std::uint32_t s = 0; player.next_seed(s);) p.seeds.push_back(s);
        for (gfx::ConsoleLine c; player.next_console(c);) {
            p.console.push_back(c.text + (c.line_break ? "+" : ""));
        }
        gfx::Input in;
        while (player.next_frame(in)) {
            std::string f = std::to_string(in.mouse_x.load()) + " " +
                            std::to_string(in.mouse_y.load()) + " " +
                            std::to_string(in.mask.load()) + ":";
            while (const auto k = in.keys.pop()) f += " " + std::to_string(*k);
            p.frames.push_back(f);
        }
        return p;
    };
    const auto is_prefix = [](const auto& part, const auto& whole) {
        return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
    };
    const Played whole = play(text);
    ASSERT_EQ(whole.frames.size(), 6u);
    ASSERT_EQ(whole.console, (std::vector<std::string>{"32+", "say \"x\"\t+", "7"}));
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const std::string part = text.substr(0, cut);
        EXPECT_EQ(gfx::check_script(part), "") << "cut at " << cut;
        const Played p = play(part);
        EXPECT_TRUE(is_prefix(p.seeds, whole.seeds)) << "cut at " << cut;
        EXPECT_TRUE(is_prefix(p.console, whole.console)) << "cut at " << cut;
        EXPECT_TRUE(is_prefix(p.frames, whole.frames)) << "cut at " << cut;
    }
    EXPECT_EQ(gfx::parse_script("1 2 0\n3 4 0 : 32").script.frames.back().keys,
              std::vector<Key>{32});
}

TEST(RecordingWriter, AHeaderStaysOneLineWhateverTheCaption) {
    TextOut out;
    gfx::RecordingWriter w(out);
    w.header("regression", "TWO\nLINES\r");
    w.frame({1, 2, 0}, {}, 0);
    EXPECT_EQ(gfx::parse_script(out.closed()).error, "");
    EXPECT_EQ(gfx::recorded_program(out.closed()), "regression");
}

TEST(RecordedProgram, IsTheNameInTheFirstLineOnly) {
    const struct {
        std::string text;
        std::optional<std::string> program;
    } cases[] = {
        {"# recorded session of bezier_path (\"DRUM BEZIER\"); replay with ...\n1 2 0\n",
         "bezier_path"},
        {"\xEF\xBB\xBF# recorded session of bspline (\"B-SPLINE\")\r\n", "bspline"},
        {"# recorded session of circle_fit (", "circle_fit"},
        {"# recorded session of \"CURBA BEZIER\"\n1 2 0\n", std::nullopt},  // no name
        {"# recorded session of bezier-path (\"X\")\n", std::nullopt},
        {"# recorded session of  (\"X\")\n", std::nullopt},
        {"# recorded session of cubic_bezier\n", std::nullopt},
        // A name longer than any program's is cut, so that the line refusing it stays short.
        {"# recorded session of " + std::string(1 << 20, 'a') + " (\"X\")\n",
         std::string(gfx::kMaxProgramName, 'a') + "..."},
        {"1 2 0\n# recorded session of cubic_bezier (\"X\")\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gfx::recorded_program(c.text), c.program) << c.text.substr(0, 80);
    }
}

TEST(CheckRecording, SaysInOneLineWhyAProgramCannotReplayIt) {
    const std::string mine = "# recorded session of cubic_bezier (\"CURBELE BEZIER CUBICE\")\n";
    const std::string other = "# recorded session of bezier_path (\"DRUM BEZIER\")\n";
    const struct {
        std::string text;
        std::string problem;
    } cases[] = {
        {mine + "10 20 0\n: 27\n", ""},
        {"10 20 0\n", ""},  // a script written by hand names no program
        {mine + "10 20\n",
         "line 2: expected mouse x, y and button mask (whole numbers -32768 ... 65535)"},
        {other + "10 20 0\n", "it is a recording of bezier_path, not of cubic_bezier"},
        {other + "10 20\n", "it is a recording of bezier_path, not of cubic_bezier"},
        // A megabyte of name: the line stays a line.
        {"# recorded session of " + std::string(1 << 20, 'x') + " (\"X\")\n10 20 0\n",
         "it is a recording of " + std::string(gfx::kMaxProgramName, 'x') +
             "..., not of cubic_bezier"},
        // Saved as UTF-16 (little-endian, with its mark): the reader's one line.
        {std::string("\xFF\xFE#\0 \0r\0", 8) + "\n\0", std::string(gfx::kUtf16Text)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gfx::check_recording(c.text, "cubic_bezier"), c.problem) << c.text.substr(0, 80);
    }
}

TEST(ConsoleLine, EveryLineReadsBackAsItWasWritten) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    const struct {
        gfx::ConsoleLine line;
        const char* written;  // nullptr: only the round trip is checked
    } cases[] = {
        {{"5", true}, "console \"5\"\n"},
        {{"60 and the rest", true}, "console \"60 and the rest\"\n"},
        {{"", true}, "console \"\"\n"},  // an empty line is a line
        {{"say \"x\" \\ y", true}, "console \"say \\\"x\\\" \\\\ y\"\n"},
        {{"7", false}, "console \"7\" end\n"},  // the input ended without a line break
        {{"", false}, "console end\n"},
        {{"# not a comment", true}, "console \"# not a comment\"\n"},
        {{"tab\tcr\r\xe2\x82\xac", true}, "console \"tab\\x09cr\\x0d\\xe2\\x82\\xac\"\n"},
        {{every_byte, true}, nullptr},
        {{every_byte, false}, nullptr},
    };
    for (const auto& c : cases) {
        const std::string text = gfx::console_line_text(c.line);
        if (c.written != nullptr) {
            EXPECT_EQ(text, c.written);
        }
        std::string error;
        const auto back = gfx::parse_console_line(text.substr(0, text.size() - 1), error);
        ASSERT_TRUE(back) << text << error;
        EXPECT_EQ(back->text, c.line.text) << text;
        EXPECT_EQ(back->line_break, c.line.line_break) << text;
    }
}

TEST(ConsoleLine, MalformedLinesSayWhatIsWrongAndOtherLinesAreNone) {
    const struct {
        const char* line;
        const char* error;  // "": not a console line
    } cases[] = {
        {"console", "a console line is console \"TEXT\", console \"TEXT\" end or console end"},
        {"console 5", "a console line is console \"TEXT\", console \"TEXT\" end or console end"},
        {"console \"5\" more", "a console line is console \"TEXT\", console \"TEXT\" end or console end"},
        {"console ends", "a console line is console \"TEXT\", console \"TEXT\" end or console end"},
        {"console \"5", "a console text ends with a quote"},
        {"console \"a\\qb\"", "a console text escapes only \\\", \\\\ and \\xNN"},
        {"console \"\\x4\"", "a console text escapes only \\\", \\\\ and \\xNN"},
        {"consoles 1 2", ""},
        {"120 80 1", ""},
        {"# console \"5\"", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(gfx::parse_console_line(c.line, error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
    std::string error;
    const auto commented = gfx::parse_console_line("  console \"5\"   # the model", error);
    ASSERT_TRUE(commented);
    EXPECT_EQ(commented->text, "5");
}

TEST(RecordingWriter, ConsoleLinesFollowTheHeaderAndReplayInOrder) {
    TextOut out;
    gfx::RecordingWriter w(out);
    // regression asks before it opens its window: its answers come before the header.
    w.console({"5", true});
    w.console({"40", true});
    w.header("regression", "REGRESII MATEMATICE");
    w.seed(9);
    w.frame({0, 0, 0}, {}, 20);
    w.frame({0, 0, 0}, {}, 36);
    w.console({"", false});  // a console read later: the held run is written first
    w.frame({0, 0, 0}, {27}, 52);
    const std::string text = out.closed();
    EXPECT_EQ(text,
              "# recorded session of regression (\"REGRESII MATEMATICE\"); replay with "
              "GFX_BACKEND=headless GFX_SCRIPT=<this file>\n"
              "console \"5\"\n"
              "console \"40\"\n"
              "seed 9\n"
              "# t=20\n0 0 0 x2\n"
              "console end\n"
              "# t=52\n0 0 0 : 27\n");
    const auto r = gfx::parse_script(text);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.script.frames.size(), 2u);
    gfx::ScriptPlayer player(text);
    ASSERT_TRUE(player.has_console());
    std::vector<std::pair<std::string, bool>> read;
    for (gfx::ConsoleLine line; player.next_console(line);) read.emplace_back(line.text, line.line_break);
    EXPECT_EQ(read, (std::vector<std::pair<std::string, bool>>{{"5", true}, {"40", true}, {"", false}}));
    EXPECT_FALSE(gfx::ScriptPlayer("0 0 0 : 27\n").has_console());
}

// A replay that ends in live input (the browser's &continue) records the whole run: the frames
// the script gave, each at its line's time as the page paces them, then the page's own frames
// after the last replayed time, in one recording.
struct Continued {
    const char* name;
    std::string script;       // what is replayed
    std::vector<Frame> live;  // then the page's input; times after the script's last
    bool text_kept;           // the recording's text is the start of the whole run's, unchanged
};

std::string header_line() {
    return "# recorded session of cubic_bezier (\"CURBELE BEZIER CUBICE\"); replay with "
           "GFX_BACKEND=headless GFX_SCRIPT=<this file>\n";
}


TEST(RecordPlayedFrame, AContinuedReplayRecordsTheRecordingThenTheLiveInput) {
    const std::string recorded = header_line() +
                                 "seed 77\n"
                                 "# t=351\n400 300 0 x35\n"
                                 "# t=1154\n150 420 1 x14\n"
                                 "# t=1390\n150 420 1 : 32 0 72\n"
                                 "# t=1406\n153 420 1\n"
                                 "# t=1423\n770 560 0 x17\n";
    const std::vector<Frame> drag = {{{300, 200, 1}, {}, 1720},
                                     {{310, 205, 1}, {}, 1736},
                                     {{310, 205, 1}, {}, 1753},
                                     {{310, 205, 0}, {27}, 1770},
                                     {{310, 205, 0}, {}, 1786}};
    const Continued cases[] = {
        {"a recording, then a drag", recorded, drag, true},
        // The user's first frames equal the last replayed one: the recording's last run goes on
        // counting, as it would have in one session.
        {"a recording whose last run the live input continues",
         recorded,
         {{{770, 560, 0}, {}, 1500}, {{770, 560, 0}, {}, 1516}, {{771, 560, 0}, {}, 1533}},
         false},
        {"a recording ended by a frame with keys",
         header_line() + "# t=20\n5 5 0 x3\n# t=70\n5 5 0 : 27\n", drag, true},
        // Written by hand: no times, repeats with keys. The lines are the writer's own, the input
        // the same.
        {"a script written by hand", "seed 3\n10 10 0 x3 : 27 'a'\n: 0 72\n10 10 1\n", drag, false},
        {"an empty recording", header_line(), drag, true},
    };
    for (const Continued& c : cases) {
        SCOPED_TRACE(c.name);
        TextOut out;
        gfx::RecordingWriter w(out);
        w.header("cubic_bezier", "CURBELE BEZIER CUBICE");
        gfx::ScriptPlayer player(c.script);
        gfx::Input program;
        // The program seeds first; then each frame at its line's time, or a display frame on.
        for (std::uint32_t seed = 0; player.next_seed(seed);) w.seed(seed);
        double ms = 0;
        for (std::size_t n = 0; player.next_frame(program); ++n) {
            const gfx::ScriptFrame* line = player.current();
            ms = player.line_began() && line->time_ms >= 0 ? static_cast<double>(line->time_ms)
                 : n > 0                                   ? ms + 1000.0 / 60.0
                                                           : 0;
            gfx::record_played_frame(player, w, std::llround(ms));
        }
        gfx::Input gathered;
        for (const Frame& f : c.live) {
            gathered.set_mouse(f.mouse);
            for (const Key k : f.keys) gathered.keys.push(k);
            gfx::record_frame(gathered, program, w, f.ms);
        }
        const std::string whole = out.closed();

        std::vector<Frame> want = frames_of(c.script);
        want.insert(want.end(), c.live.begin(), c.live.end());
        EXPECT_TRUE(same_input(frames_of(whole), want)) << whole;
        const auto parsed = gfx::parse_script(whole);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.script.seeds, gfx::parse_script(c.script).script.seeds);
        if (c.text_kept) {
            EXPECT_TRUE(whole.starts_with(c.script)) << whole;
        }
        // The times never go back: a replay at the recorded pace plays the live part after the
        // recording's.
        long long last = -1;
        for (std::size_t at = 0; (at = whole.find("# t=", at)) != std::string::npos; at += 4) {
            const long long t = std::stoll(whole.substr(at + 4));
            EXPECT_GE(t, last) << whole;
            last = t;
        }
    }
}

}  // namespace

namespace {

// A session in English says so right after the header, before the console lines a program read
// before its window; its replay (and the hub's line check) reads it as English. A Romanian
// session writes no such line (the tests above), so its recording is as it always was.
TEST(RecordingWriter, AnEnglishSessionSaysItsLanguageAfterTheHeader) {
    TextOut out;
    gfx::RecordingWriter w(out);
    w.console({"5", true});
    w.header("regression", "MATHEMATICAL REGRESSIONS", gfx::language_from_code("en").value());
    w.frame({0, 0, 0}, {27}, 20);
    const std::string text = out.closed();
    EXPECT_EQ(text,
              "# recorded session of regression (\"MATHEMATICAL REGRESSIONS\"); replay with "
              "GFX_BACKEND=headless GFX_SCRIPT=<this file>\n"
              "language en\n"
              "console \"5\"\n"
              "# t=20\n0 0 0 : 27\n");
    EXPECT_EQ(gfx::check_recording(text, "regression"), "");
    EXPECT_EQ(gfx::script_language(text).named, gfx::language_from_code("en").value());
    EXPECT_EQ(gfx::parse_script(text).script.frames.size(), 1u);

    gfx::RecordingLineCheck check("regression");
    std::size_t from = 0;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
        EXPECT_EQ(check.add(std::string_view(text).substr(from, nl - from)), "");
    }
    EXPECT_EQ(check.lines(), 5u);

    // A session in a language this build lacks is refused at that line, as a replay refuses it.
    gfx::RecordingLineCheck other("regression");
    EXPECT_EQ(other.add(text.substr(0, text.find('\n'))), "");
    EXPECT_EQ(other.add("language xx"),
              "line 2: language xx is not in this build, which has ro, en");
    EXPECT_EQ(other.lines(), 1u);
}

}  // namespace
