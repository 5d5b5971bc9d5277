#include "input/recording_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "input/console_line.hpp"
#include "input/input.hpp"
#include "input/recording.hpp"
#include "input/script.hpp"
#include "run/run_settings.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kHeader =
    "# recorded session of cubic_bezier (\"CURBELE BEZIER CUBICE\"); replay with "
    "GFX_BACKEND=headless GFX_SCRIPT=<this file>";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines a recording's writer has sent of `text`: each one that a line break ends.
std::vector<std::string_view> whole_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t nl; (nl = text.find('\n')) != std::string_view::npos;) {
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl + 1);
    }
    return lines;
}

struct Fed {
    std::string refusal;  // the first one; "" when every line was taken
    std::size_t taken = 0;
};

Fed feed(gfx::RecordingLineCheck& check, std::string_view text) {
    Fed fed;
    for (const std::string_view line : whole_lines(text)) {
        fed.refusal = check.add(line);
        if (!fed.refusal.empty()) break;
        fed.taken += line.size() + 1;
    }
    return fed;
}

// The text fed a line at a time is taken or refused as check_recording takes or refuses it
// whole, with the same words; what was taken is counted.
void expect_agrees(std::string_view text, const std::string& program, const std::string& what) {
    SCOPED_TRACE(what + " as a recording of " + program);
    gfx::RecordingLineCheck check(program);
    const Fed fed = feed(check, text);
    EXPECT_EQ(fed.refusal, gfx::check_recording(text, program));
    EXPECT_EQ(check.bytes(), fed.taken);
    EXPECT_EQ(check.lines(),
              static_cast<std::size_t>(std::count(text.begin(), text.begin() + fed.taken, '\n')));
}

// Every text checked as it is (when it names a program: as that program's and another's) and
// behind a recording's first line; one that names no program is refused at its first line.
void check_text(const std::string& text, const std::string& what) {
    if (const auto named = gfx::recorded_program(text)) {
        expect_agrees(text, *named, what);
        expect_agrees(text, *named == "bspline" ? "circle_fit" : "bspline", what);
    } else {
        gfx::RecordingLineCheck check("cubic_bezier");
        const std::string refusal = check.add(text.substr(0, text.find('\n')));
        EXPECT_TRUE(refusal == gfx::kNamesNoProgram || refusal == gfx::kUtf16Text)
            << what << ": " << refusal;
        EXPECT_EQ(check.lines(), 0u);
    }
    expect_agrees(kHeader + "\n" + text, "cubic_bezier", what + " behind a first line");
}

std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(RecordingLineCheck, AgreesWithTheReplaysCheckOnTheSitesRecordingsAndTheFuzzCorpus) {
    std::vector<fs::path> files = files_in(fs::path(DEMOS_SOURCE_DIR) / "web/recordings");
    ASSERT_FALSE(files.empty());
    for (const fs::path& f : files_in(fs::path(DEMOS_SOURCE_DIR) / "tests/fuzz/corpus/script")) {
        files.push_back(f);
    }
    for (const fs::path& path : files) {
        const std::string text = read_file(path);
        check_text(text, path.filename().string());
        // The same with each line in turn made wrong: refused at that line, in the same words.
        const auto lines = whole_lines(text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string broken;
            for (std::size_t j = 0; j < lines.size(); ++j) {
                broken += std::string(j == i ? "1 2" : lines[j]) + '\n';
            }
            check_text(broken,
                       path.filename().string() + " broken at line " + std::to_string(i + 1));
        }
    }
}

// What a whole text's reading does at its edges, line by line alike.
TEST(RecordingLineCheck, AgreesWithTheReplaysCheckAtTheReadersEdges) {
    const std::string h = kHeader + "\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a byte-order mark before the first line", "\xEF\xBB\xBF" + h + "1 2 3\n"},
        {"a mark after it is no number", h + "\xEF\xBB\xBF" + "1 2 3\n"},
        {"lines ended by CR LF", kHeader + "\r\n1 2 3\r\n: 27\r\n"},
        {"':' before any frame", h + "seed 4\n: 27\n"},
        {"':' after a frame", h + "# t=5\n1 2 3 x4\n: 27 'a'\n"},
        {"a last line cut", h + "1 2 3\n4"},
        {"a seed out of range", h + "seed 4294967296\n"},
        {"a console line unclosed", h + "console \"5\n"},
        {"a console line's escapes", h + "console \"\\x07\\xff\" end\nconsole end\n"},
        {"a repeat too large", h + "1 2 3 x10000001\n"},
        {"a key out of range", h + "1 2 3 : 256\n"},
        {"a NUL in a line", h + std::string("1 2\0 3\n", 7)},
        {"a name cut to its bound",
         "# recorded session of " + std::string(80, 'a') + " (\"X\")\n1 2 3\n"},
        {"a first line naming none", "# recorded session of  (\"X\")\n"},
        {"UTF-16", std::string("#\0 \0r\0", 6)},
    };
    for (const auto& c : cases) check_text(c.text, c.what);
}

TEST(RecordingLineCheck, RefusesAnotherProgramsRecordingAndTakesNothingOfIt) {
    gfx::RecordingLineCheck check("cubic_bezier");
    EXPECT_EQ(check.add("# recorded session of bezier_path (\"X\"); replay with ..."),
              "it is a recording of bezier_path, not of cubic_bezier");
    EXPECT_EQ(check.lines(), 0u);
    EXPECT_EQ(check.bytes(), 0u);
    // A frame is no first line, nor a comment naming nothing.
    EXPECT_EQ(check.add("1 2 3"), gfx::kNamesNoProgram);
    EXPECT_EQ(check.add("# a drag"), gfx::kNamesNoProgram);
    EXPECT_EQ(check.add(kHeader), "");
    EXPECT_EQ(check.lines(), 1u);
    EXPECT_EQ(check.bytes(), kHeader.size() + 1);
    // Only the first line names the program: a later one like it is a comment.
    EXPECT_EQ(check.add("# recorded session of bezier_path (\"X\")"), "");
}

// A refused line changes nothing: the next line is read where the refused one stood, after the
// lines taken before it.
TEST(RecordingLineCheck, ALineAfterARefusedOneIsReadAsIfThatOneHadNotCome) {
    gfx::RecordingLineCheck check("cubic_bezier");
    ASSERT_EQ(check.add(kHeader), "");
    EXPECT_EQ(check.add(": 27"),
              "line 2: ':' repeats the mouse of the frame before, but there is none");
    ASSERT_EQ(check.add("10 20 1"), "");
    const std::size_t bytes = check.bytes();
    EXPECT_EQ(check.add("10 20"),
              "line 3: expected mouse x, y and button mask (whole numbers -32768 ... 65535)");
    EXPECT_EQ(check.add("1 2 3\n4 5 6"), "line 3: it holds a line break");
    EXPECT_EQ(check.add("# a comment\n: 27"), "line 3: it holds a line break");
    EXPECT_EQ(check.lines(), 2u);
    EXPECT_EQ(check.bytes(), bytes);
    // The frame before is still the one taken.
    EXPECT_EQ(check.add(": 27"), "");
    EXPECT_EQ(check.add("seed -1"), "line 4: seed wants a whole number 0 ... 4294967295");
    EXPECT_EQ(check.add(""), "");
    EXPECT_EQ(check.lines(), 4u);
}

// Every session a hub keeps replays: the lines stop at the most a replay reads.
TEST(RecordingLineCheck, RefusesALineThatWouldTakeTheRecordingPastTheLimit) {
    gfx::RecordingLineCheck check("cubic_bezier");
    ASSERT_EQ(check.add(kHeader), "");
    const std::string comment = "# " + std::string((std::size_t{1} << 20) - 3, 'c');  // 1 MiB
    while (check.bytes() + comment.size() + 1 <= gfx::kMaxScriptBytes) {
        ASSERT_EQ(check.add(comment), "");
    }
    // Up to the limit exactly, and not a byte past it.
    const std::size_t room = gfx::kMaxScriptBytes - check.bytes();
    ASSERT_GT(room, 2u);
    const std::string words =
        "the recording would hold more than 64 MiB, the most a recording may hold";
    const std::string next = "line " + std::to_string(check.lines() + 1) + ": ";
    const std::string last = "#" + std::string(room - 2, ' ');
    EXPECT_EQ(check.check_held("1 2 3 x" + std::string(room - 7, '0') + "9"),
              "the held line: " + words);
    EXPECT_EQ(check.add(last + " "), next + words);
    EXPECT_EQ(check.check_held("1 2 3"), "");
    EXPECT_EQ(check.add(last), "");
    EXPECT_EQ(check.bytes(), gfx::kMaxScriptBytes);
    const std::string full = "line " + std::to_string(check.lines() + 1) + ": " + words;
    EXPECT_EQ(check.add(""), full);
    EXPECT_EQ(check.check_held("1 2 3"), "the held line: " + words);
    EXPECT_EQ(check.bytes(), gfx::kMaxScriptBytes);
}

TEST(RecordingLineCheck, TakesAsTheHeldLineOnlyARunOfFrames) {
    gfx::RecordingLineCheck check("cubic_bezier");
    EXPECT_EQ(check.check_held("400 300 0 x35"),
              "a held line comes before the recording's first line");
    ASSERT_EQ(check.add(kHeader), "");
    ASSERT_EQ(check.add("10 20 1"), "");
    const struct {
        const char* line;
        bool ok;
    } cases[] = {
        {"400 300 0", true},
        {"400 300 0 x35", true},
        {"-3 65535 9 x2", true},
        {"400 300 0 x10000000", true},
        {"400 300 0 x10000001", false},
        {"400 300 0 x0", false},
        {"400 300", false},
        {"70000 0 0", false},
        {"400 300 0 : 27", false},  // a frame with keys is never held
        {": 27", false},
        {":", false},
        {"seed 5", false},
        {"console \"5\"", false},
        {"# t=5", false},
        {"", false},
        {"400 300 0 x3\n400 300 0 x4", false},
    };
    for (const auto& c : cases) {
        const std::string why = check.check_held(c.line);
        EXPECT_EQ(why.empty(), c.ok) << c.line << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
    // It takes nothing.
    EXPECT_EQ(check.lines(), 2u);
    EXPECT_EQ(check.add(": 27"), "");
}

// What a player gave: each frame's mouse and the keys queued at its start, the seeds, the console
// lines.
struct Played {
    std::vector<std::string> frames;
    std::vector<std::uint32_t> seeds;
    std::vector<std::string> console;
    bool operator==(const Played&) const = default;
};

// Takes what the player gives now, up to `frames` frames, and all seeds and console lines; a live
// player that gives nothing more waits (it is never used up while it grows).
void take(gfx::ScriptPlayer& player, Played& out,
          std::size_t frames = static_cast<std::size_t>(-1)) {
    gfx::Input in;
    for (std::size_t n = 0; n < frames; ++n) {
        if (!player.next_frame(in)) {
            EXPECT_EQ(player.waiting(), player.live());
            break;
        }
        std::string f = std::to_string(in.mouse_x.load()) + ' ' +
                        std::to_string(in.mouse_y.load()) + ' ' + std::to_string(in.mask.load());
        while (const auto k = in.keys.pop()) f += ' ' + std::to_string(*k);
        out.frames.push_back(f);
    }
    for (std::uint32_t seed = 0; player.next_seed(seed);) out.seeds.push_back(seed);
    EXPECT_EQ(player.waiting(), player.live());
    for (gfx::ConsoleLine line; player.next_console(line);) {
        out.console.push_back(line.text + (line.line_break ? "\n" : ""));
    }
    EXPECT_EQ(player.waiting(), player.live());
    EXPECT_EQ(player.error(), "");
}

Played whole_play(const std::string& text) {
    gfx::ScriptPlayer player(text);
    Played out;
    take(player, out);
    // A whole text's console is the script's only when it holds console lines; read as such here.
    return out;
}

// A session as the recorder writes it: runs of equal frames, frames with keys, seeds and console
// lines, from a seeded generator.
template <typename Out>
void write_session(Out& out, std::uint32_t seed, int frames) {
    std::mt19937 rng(seed);
    auto draw = [&rng] { return static_cast<std::uint32_t>(rng()); };
    gfx::RecordingWriter w(out);
    w.header("cubic_bezier", "CURBELE BEZIER CUBICE");
    const gfx::MouseState places[] = {{400, 300, 0}, {150, 420, 1}, {65535, 2, 3}};
    gfx::MouseState at = places[0];
    long long ms = 0;
    for (int i = 0; i < frames; ++i) {
        const std::uint32_t r = draw() % 100;
        if (r < 3) {
            w.seed(draw());
        } else if (r < 6) {
            w.console({"answer " + std::to_string(i), r != 5});
        } else {
            if (r < 20) at = places[draw() % 3];
            std::vector<gfx::Key> keys;
            if (r >= 94) keys = {static_cast<gfx::Key>(draw() % 256), 72};
            w.frame(at, keys, ms);
            ms += 16;
        }
    }
}

// As the recorder's output file: a write puts the held line first; the file's close writes it too.
struct TextOut final : gfx::RecordingOut {
    void write(std::string_view text) override {
        written += held;
        held.clear();
        written += text;
    }
    void hold(std::string line) override { held = std::move(line); }
    std::string written, held;
};

const std::size_t kChunkSizes[] = {1, 2, 3, 7, 16, 64, 333, 4096};

TEST(LiveScriptPlayer, ARecordingFedInChunksPlaysAsWhenWhole) {
    std::vector<std::pair<std::string, std::string>> texts;  // name, text
    for (const fs::path& folder : {fs::path(DEMOS_SOURCE_DIR) / "web/recordings",
                                   fs::path(DEMOS_SOURCE_DIR) / "tests/fuzz/corpus/script"}) {
        for (const fs::path& f : files_in(folder)) {
            const std::string text = read_file(f);
            if (gfx::check_script(text).empty()) texts.emplace_back(f.filename().string(), text);
        }
    }
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        TextOut out;
        write_session(out, seed, 3000);
        texts.emplace_back("session " + std::to_string(seed), out.written + out.held);
        // Cut in a line: that line is no input, live or whole.
        texts.emplace_back("session cut", out.written + out.held.substr(0, out.held.size() - 2));
    }
    texts.emplace_back("a script whose last line has no line break", "1 2 3\nseed 4\n5 6 7 x2");
    ASSERT_GE(texts.size(), 5u);
    for (const auto& [name, text] : texts) {
        const Played whole = whole_play(text);
        for (const std::uint32_t seed : {11u, 12u, 13u, 14u}) {
            SCOPED_TRACE(name + ", chunks drawn with seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            gfx::ScriptPlayer player({}, gfx::ScriptPlayer::Text::growing);
            ASSERT_TRUE(player.has_console());
            Played live;
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t n = kChunkSizes[rng() % std::size(kChunkSizes)];
                player.append(std::string_view(text).substr(at, n));
                at += n;
                take(player, live, rng() % 4 == 0 ? 1 : static_cast<std::size_t>(-1));
            }
            player.end_live();
            take(player, live);
            EXPECT_EQ(live.frames, whole.frames);
            EXPECT_EQ(live.seeds, whole.seeds);
            EXPECT_EQ(live.console, whole.console);
        }
    }
}

// A player fed as the session is written, the held run line with it: it plays the frames a held
// line announces before the run's own line comes, and plays each frame once.
TEST(LiveScriptPlayer, PlaysAHeldRunAheadAndPassesItsFramesWhenItsLineComes) {
    struct LiveOut final : gfx::RecordingOut {
        gfx::ScriptPlayer player{{}, gfx::ScriptPlayer::Text::growing};
        TextOut file;
        Played played;
        std::mt19937 rng{5};
        bool played_ahead = false;
        std::size_t written_frames() const {
            std::size_t n = 0;
            for (const auto& f : gfx::parse_script(file.written).script.frames) n += f.count;
            return n;
        }
        void lag() {
            // The viewer takes a few frames, or all it can, or none, between the writes.
            const auto r = rng() % 4;
            if (r == 0) return;
            take(player, played, r == 1 ? 2 : static_cast<std::size_t>(-1));
            played_ahead = played_ahead || played.frames.size() > written_frames();
        }
        void write(std::string_view text) override {
            // The held line goes first, as lines of the text now (the page does so too).
            const std::string sent = file.held + std::string(text);
            file.write(text);
            // A write reaches the viewer in pieces; the held line never splits one.
            for (std::size_t at = 0; at < sent.size();) {
                const std::size_t n = kChunkSizes[rng() % std::size(kChunkSizes)];
                player.append(std::string_view(sent).substr(at, n));
                at += n;
                lag();
            }
            lag();
        }
        void hold(std::string line) override {
            file.hold(line);
            // As the hub forwards it: the frame line alone, or with its time.
            const std::string_view sent = rng() % 2 == 0
                                              ? std::string_view(line)
                                              : std::string_view(line).substr(line.find('\n') + 1);
            EXPECT_EQ(player.hold(sent), "") << sent;
            lag();
        }
    };
    for (const std::uint32_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE("session " + std::to_string(seed));
        LiveOut out;
        write_session(out, seed, 3000);
        // The file's close writes the held line; then the session is whole.
        out.player.append(out.file.held);
        out.player.end_live();
        take(out.player, out.played);
        const Played whole = whole_play(out.file.written + out.file.held);
        EXPECT_EQ(out.played, whole);
        EXPECT_TRUE(out.played_ahead);
    }
}

// Once frames of a held run were played, the next frame line must be that run: else what was
// played was not the session, and the live replay stops saying so.
TEST(LiveScriptPlayer, StopsWhenTheLineAfterAPlayedHoldIsNotItsRun) {
    const std::string header = kHeader + "\n# t=0\n1 2 0\n";
    const struct {
        const char* more;
        int frames_after;  // -1: the replay stops
    } cases[] = {
        {"5 5 0 x3\n", 0},
        {"5 5 0 x5\n", 2},
        {"# t=40\n5 5 0 x4\nseed 9\n7 7 7\n", 2},
        {"5 5 0 x2\n", -1},
        {"5 5 1 x3\n", -1},
        {"6 5 0 x3\n", -1},
        {"5 5 0 x3 : 27\n", -1},
        {": 27\n", -1},
        {"seed 9\n5 5 0 x3\n", 0},  // a seed line is no frame line: the run is the next one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more);
        gfx::ScriptPlayer player(header, gfx::ScriptPlayer::Text::growing);
        ASSERT_EQ(player.hold("5 5 0 x3"), "");
        Played played;
        take(player, played);
        ASSERT_EQ(played.frames, (std::vector<std::string>{"1 2 0", "5 5 0", "5 5 0", "5 5 0"}));
        player.append(c.more);
        gfx::Input in;
        int n = 0;
        while (player.next_frame(in)) ++n;
        if (c.frames_after < 0) {
            EXPECT_FALSE(player.waiting());
            EXPECT_EQ(
                player.error().rfind("line 4: it does not go on with the 3 frames of 5 5 0", 0), 0u)
                << player.error();
            EXPECT_FALSE(player.next_frame(in));
        } else {
            EXPECT_EQ(n, c.frames_after);
            EXPECT_TRUE(player.waiting());
            EXPECT_EQ(player.error(), "");
        }
    }
}

TEST(LiveScriptPlayer, AHeldRunGrowsWhilePlayedAndWaitsForAWholeLine) {
    gfx::ScriptPlayer player(kHeader + "\n1 2 0\n", gfx::ScriptPlayer::Text::growing);
    gfx::Input in;
    ASSERT_TRUE(player.next_frame(in));
    EXPECT_FALSE(player.next_frame(in));
    EXPECT_TRUE(player.waiting());
    // What is no run of frames is refused, and changes nothing.
    for (const char* bad : {": 27", "5 5 0 : 27", "seed 4", "", "# t=5\n", "5 5 0\n6 6 0"}) {
        EXPECT_NE(player.hold(bad), "") << bad;
    }
    EXPECT_FALSE(player.next_frame(in));
    ASSERT_EQ(player.hold("# t=100\n5 5 0 x2\n"), "");
    ASSERT_TRUE(player.next_frame(in));
    EXPECT_EQ(player.current()->time_ms, 100);
    EXPECT_TRUE(player.line_began());
    ASSERT_EQ(player.hold("5 5 0 x4"), "");  // the same run, grown
    int n = 1;
    while (player.next_frame(in)) ++n;
    EXPECT_EQ(n, 4);
    EXPECT_EQ(in.mouse_x.load(), 5);
    // A part of a line ends the text: the held run comes after that line, not before it.
    player.append("5 5 0 x6\n7 7");
    ASSERT_TRUE(player.next_frame(in));
    ASSERT_TRUE(player.next_frame(in));
    EXPECT_FALSE(player.line_began());
    EXPECT_FALSE(player.next_frame(in));
    ASSERT_EQ(player.hold("8 8 0 x9"), "");
    EXPECT_FALSE(player.next_frame(in));
    EXPECT_TRUE(player.waiting());
    player.append(" 0\n");
    ASSERT_TRUE(player.next_frame(in));
    EXPECT_EQ(in.mouse_x.load(), 7);
    // A whole text has no held line.
    gfx::ScriptPlayer whole("1 2 0\n");
    EXPECT_NE(whole.hold("1 2 0 x3"), "");
}

// A growing text waits where a whole one ends; once whole, it ends as a whole text does.
TEST(LiveScriptPlayer, WaitsAtTheEndUntilTheTextIsWhole) {
    gfx::ScriptPlayer player({}, gfx::ScriptPlayer::Text::growing);
    gfx::Input in;
    std::uint32_t seed = 0;
    gfx::ConsoleLine line;
    auto nothing_yet = [&] {
        EXPECT_FALSE(player.next_frame(in));
        EXPECT_TRUE(player.waiting());
        EXPECT_FALSE(player.next_seed(seed));
        EXPECT_TRUE(player.waiting());
        EXPECT_FALSE(player.next_console(line));
        EXPECT_TRUE(player.waiting());
    };
    nothing_yet();
    player.append(kHeader.substr(0, 10));
    nothing_yet();
    player.append(kHeader.substr(10) + "\nseed 7\n1 2 3 : 27\nconsole \"5\"\n9 9 9");
    ASSERT_TRUE(player.next_seed(seed));
    EXPECT_EQ(seed, 7u);
    ASSERT_TRUE(player.next_frame(in));
    EXPECT_EQ(in.keys.pop(), gfx::Key{27});
    ASSERT_TRUE(player.next_console(line));
    EXPECT_EQ(line.text, "5");
    nothing_yet();
    // A recording's last line without its line break was cut there: no input.
    player.end_live();
    EXPECT_FALSE(player.next_frame(in));
    EXPECT_FALSE(player.waiting());
    EXPECT_FALSE(player.next_seed(seed));
    EXPECT_FALSE(player.next_console(line));
    EXPECT_FALSE(player.waiting());
    EXPECT_EQ(player.error(), "");
}

TEST(LiveScriptPlayer, AGrowingTextThatIsNoScriptStopsItSayingWhy) {
    {
        gfx::ScriptPlayer player({}, gfx::ScriptPlayer::Text::growing);
        player.append(std::string("#\0 \0\n\0", 6));
        gfx::Input in;
        EXPECT_FALSE(player.next_frame(in));
        EXPECT_EQ(player.error(), gfx::kUtf16Text);
        EXPECT_FALSE(player.waiting());
    }
    gfx::ScriptPlayer player(kHeader + "\n1 2 3\n", gfx::ScriptPlayer::Text::growing);
    player.append("4 5\n6 6 6\n");
    gfx::Input in;
    EXPECT_TRUE(player.next_frame(in));
    EXPECT_FALSE(player.next_frame(in));
    EXPECT_FALSE(player.waiting());
    EXPECT_EQ(player.error(),
              "line 3: expected mouse x, y and button mask (whole numbers -32768 ... 65535)");
}

}  // namespace
