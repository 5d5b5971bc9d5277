#include "input/recording_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "input/recording.hpp"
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

}  // namespace
