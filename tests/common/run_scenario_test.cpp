// Real programs run headless with outputs that cannot be written, inputs that are refused, and
// signals: the exit code, the one line on stderr, and what reached the files.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statfs.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "input/script.hpp"
#include "run_headless.hpp"

namespace {

using demo_test::HeadlessOptions;
using demo_test::HeadlessRun;
using demo_test::run_headless;

constexpr int kBadSettings = 2;
constexpr int kOutputFailed = 4;

// The layer's lines on stderr (a sanitizer build adds its own summary).
std::string gfx_lines(const std::string& err) {
    std::string out;
    std::size_t at = 0;
    while (at < err.size()) {
        const std::size_t nl = err.find('\n', at);
        const std::size_t end = nl == std::string::npos ? err.size() : nl + 1;
        if (err.compare(at, 4, "gfx:") == 0) out += err.substr(at, end - at);
        at = end;
    }
    return out;
}

// A folder of its own for each test, removed with everything the runs left in it.
class ProgramRun : public ::testing::Test {
  protected:
    demo_test::TempFolder folder_{"program_run"};
    const std::string dir_ = folder_.path();
};

TEST_F(ProgramRun, AnOutputThatCannotBeWrittenEndsTheRunWithCodeFourAndOneLine) {
    const std::string missing = dir_ + "/missing";
    const std::string pictures = dir_ + "/pictures";
    // Root writes into any folder whose mode forbids it; sysfs refuses everyone, and where it is
    // not mounted (a bare chroot), a path through a device is no folder at all.
    struct statfs sys {};
    const bool have_sysfs = statfs("/sys", &sys) == 0 && sys.f_type == 0x62656572;  // SYSFS_MAGIC
    const std::string refusing = have_sysfs ? "/sys" : "/dev/null";
    const std::string refusing_cause = std::strerror(have_sysfs ? EACCES : ENOTDIR);
    std::filesystem::create_directory(pictures);
    std::filesystem::create_symlink("/dev/full", pictures + "/frame_00002.png");
    // The window backend without a display: a recording is opened (and its first line written)
    // before the window, so it fails first; otherwise the run would end with 1, no window.
    const std::vector<std::pair<std::string, std::string>> no_window = {
        {"GFX_BACKEND", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    auto with = [](std::vector<std::pair<std::string, std::string>> env, std::string name,
                   std::string value) {
        env.emplace_back(std::move(name), std::move(value));
        return env;
    };
    const struct {
        const char* what;
        HeadlessOptions options;
        std::string line;
    } cases[] = {
        {"the trace on a full disk",
         {.env = {{"GFX_TRACE", "/dev/full"}}},
         "gfx: cannot write the trace /dev/full: No space left on device\n"},
        {"the trace in a missing folder",
         {.env = {{"GFX_TRACE", missing + "/trace.txt"}}},
         "gfx: cannot write the trace " + missing +
             "/trace.txt: No such file or directory; check GFX_TRACE\n"},
        {"the values on a full disk",
         {.env = {{"GFX_VALUES", "/dev/full"}}},
         "gfx: cannot write the values /dev/full: No space left on device\n"},
        {"the values in a missing folder",
         {.env = {{"GFX_VALUES", missing + "/values.txt"}}},
         "gfx: cannot write the values " + missing +
             "/values.txt: No such file or directory; check GFX_VALUES\n"},
        {"a picture on a full disk",
         {.png_frames = "2", .env = {{"GFX_PNG_DIR", pictures}}},
         "gfx: cannot write the picture " + pictures +
             "/frame_00002.png: No space left on device\n"},
        {"pictures in a missing folder",
         {.png_frames = "end", .env = {{"GFX_PNG_DIR", missing}}},
         "gfx: cannot write the pictures in " + missing +
             ": No such file or directory; check GFX_PNG_DIR\n"},
        {"the recording on a full disk",
         {.trace = false, .env = with(no_window, "GFX_RECORD", "/dev/full")},
         "gfx: cannot write the recording /dev/full: No space left on device\n"},
        {"the recording in a missing folder",
         {.trace = false, .env = with(no_window, "GFX_RECORD", missing + "/session.txt")},
         "gfx: cannot write the recording " + missing +
             "/session.txt: No such file or directory; check GFX_RECORD\n"},
        // A folder that takes no files, even from root: named by its cause, not as busy.
        {"the recording in a folder that takes no files",
         {.trace = false, .env = with(no_window, "GFX_RECORD", refusing + "/session.txt")},
         "gfx: cannot write the recording " + refusing + "/session.txt: " + refusing_cause +
             "; check GFX_RECORD\n"},
    };
    for (const auto& c : cases) {
        HeadlessOptions o = c.options;
        o.script = "100 100 0 x3\n";
        o.seed = 1;
        const HeadlessRun r = run_headless("bezier_curve", o);
        EXPECT_EQ(r.exit_code, kOutputFailed) << c.what;
        EXPECT_EQ(gfx_lines(r.stderr_text), c.line) << c.what;
    }
}

// A recording another running program writes (it holds the file) is refused before it is
// emptied: exit code 4 and one line, the other program's lines left as they are. (Without a
// display: the recording is opened before the window, so an unheld one gives 1, no window.)
TEST_F(ProgramRun, ARecordingAnotherProgramHoldsIsRefusedAndLeftAsItIs) {
    const std::string path = dir_ + "/session.rec";
    const std::string theirs = "# recorded session of bspline (\"B-SPLINE\")\n1 2 0\n";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(theirs.c_str(), f);
    std::fflush(f);
    const std::vector<std::pair<std::string, std::string>> env = {
        {"GFX_BACKEND", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"GFX_RECORD", path}};
    ASSERT_EQ(flock(fileno(f), LOCK_EX), 0);  // as the recording program holds it
    const HeadlessRun held = run_headless("bezier_curve", {.trace = false, .env = env});
    EXPECT_EQ(held.exit_code, kOutputFailed);
    EXPECT_EQ(gfx_lines(held.stderr_text),
              "gfx: cannot write the recording " + path +
                  ": another running program is writing it; check GFX_RECORD\n");
    EXPECT_EQ(demo_test::read_file(path), theirs);
    std::fclose(f);  // the other program ends
    const HeadlessRun free = run_headless("bezier_curve", {.trace = false, .env = env});
    EXPECT_EQ(free.exit_code, 1) << "no display";
    EXPECT_EQ(demo_test::read_file(path).rfind("# recorded session of bezier_curve", 0), 0u);
}

TEST_F(ProgramRun, ThePicturesFailingLeaveTheTraceWholeUpToThatFrame) {
    const std::string pictures = dir_ + "/pictures";
    std::filesystem::create_directory(pictures);
    std::filesystem::create_symlink("/dev/full", pictures + "/frame_00002.png");
    const HeadlessRun r = run_headless("bezier_curve", {.script = "100 100 0 x3\n",
                                                        .seed = 1,
                                                        .png_frames = "2",
                                                        .env = {{"GFX_PNG_DIR", pictures}}});
    EXPECT_EQ(r.exit_code, kOutputFailed);
    ASSERT_EQ(r.frames.size(), 3u);  // before frame 1, frames 1 and 2; frame 3 never began
    EXPECT_EQ(r.trace_text.back(), '\n');
}

TEST_F(ProgramRun, HeadlessInputsThatAreRefusedWithExitCodeTwo) {
    const std::string seed_line =
        "gfx: GFX_SEED wants a whole number 0 ... 4294967295, in digits only\n";
    const struct {
        const char* name;
        const char* value;
        std::string line;
    } cases[] = {
        {"GFX_SCRIPT", "/dev/zero",
         "gfx: the script /dev/zero is larger than 64 MiB; check GFX_SCRIPT\n"},
        {"GFX_SCRIPT", "/tmp",
         "gfx: cannot read the script /tmp: Is a directory; check GFX_SCRIPT\n"},
        {"GFX_SEED", "-18446744073709551615", seed_line},  // once taken as 1
        {"GFX_SEED", "-1", seed_line},
        {"GFX_SEED", "+7", seed_line},
        {"GFX_SEED", " 7", seed_line},
        {"GFX_SEED", "4294967296", seed_line},
        {"GFX_PNG_FRAMES", "-1",
         "gfx: GFX_PNG_FRAMES wants frame numbers from 1 and 'end', separated by commas\n"},
    };
    for (const auto& c : cases) {
        const HeadlessRun r =
            run_headless("bezier_curve", {.script = "100 100 0\n", .env = {{c.name, c.value}}});
        EXPECT_EQ(r.exit_code, kBadSettings) << c.name << '=' << c.value;
        EXPECT_EQ(gfx_lines(r.stderr_text), c.line) << c.name << '=' << c.value;
        EXPECT_EQ(r.frames.size(), 1u) << "no frame begins";
    }
}

// A GFX_BACKEND the layer does not know is refused before any window opens: a batch run whose
// variable is misspelled, or ends in the blank cmd's `set GFX_BACKEND=headless & ...` leaves, must
// not wait in a window for a person (without a display it ended with 1, no window).
TEST_F(ProgramRun, AnUnknownBackendIsRefusedWithExitCodeTwo) {
    const struct {
        const char* value;
        const char* shown;  // as the line quotes it
    } cases[] = {
        {"headles", "\"headles\""},           // a letter short
        {"headless ", "\"headless \""},       // cmd's `set GFX_BACKEND=headless & ...`
        {"Headless", "\"Headless\""},         // the name is written in small letters
        {"window", "\"window\""},             // the window is the variable unset or empty
        {"headless\n", "\"headless\\x0a\""},  // still one line
    };
    for (const auto& c : cases) {
        const HeadlessRun r = run_headless(
            "bezier_curve",
            {.script = "100 100 0\n",
             .env = {{"GFX_BACKEND", c.value}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}});
        EXPECT_EQ(r.exit_code, kBadSettings) << c.shown;
        EXPECT_EQ(gfx_lines(r.stderr_text),
                  std::string("gfx: GFX_BACKEND wants \"headless\", or nothing for the window; "
                              "it is ") +
                      c.shown + "\n");
    }
}

// Another program's recording is refused as the browser's page refuses it, in the same words;
// the program's own, and a script written by hand, play.
TEST_F(ProgramRun, AnotherProgramsRecordingIsRefusedInTheBrowsersWords) {
    const struct {
        const char* header;
        int exit_code;
        const char* problem;
    } cases[] = {
        {"# recorded session of bspline (\"B-SPLINE\")\n", kBadSettings,
         "it is a recording of bspline, not of bezier_curve"},
        {"# recorded session of bezier_curve (\"CURBA BEZIER\")\n", demo_test::kScriptExhausted,
         nullptr},
        {"# written by hand\n", demo_test::kScriptExhausted, nullptr},
    };
    for (const auto& c : cases) {
        const HeadlessRun r =
            run_headless("bezier_curve", {.script = std::string(c.header) + "100 100 0 x2\n"});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.header;
        if (c.problem != nullptr) {
            EXPECT_EQ(gfx_lines(r.stderr_text),
                      "gfx: script " + r.dir + "/script.txt, " + c.problem + "\n");
            EXPECT_EQ(r.frames.size(), 1u) << "no frame begins";
        } else {
            EXPECT_EQ(gfx_lines(r.stderr_text), "") << c.header;
        }
    }
}

// A recording saved as UTF-16 is refused in the line the browser's page gives, before any frame.
TEST_F(ProgramRun, AUtf16RecordingIsRefusedInTheBrowsersWords) {
    std::string text = "\xFF\xFE";
    for (const char c : std::string("# recorded session of bezier_curve (\"X\")\n100 100 0 x2\n")) {
        text += {c, '\0'};
    }
    const HeadlessRun r = run_headless("bezier_curve", {.script = text});
    EXPECT_EQ(r.exit_code, kBadSettings);
    EXPECT_EQ(gfx_lines(r.stderr_text), "gfx: script " + r.dir + "/script.txt, " +
                                             std::string(gfx::kUtf16Text) + "\n");
    EXPECT_EQ(r.frames.size(), 1u) << "no frame begins";
}

TEST_F(ProgramRun, AScriptWithAByteOrderMarkRunsAsWithout) {
    const HeadlessRun r = run_headless("bezier_curve", {.script = "\xEF\xBB\xBF"
                                                                  "100 100 0 x3\n",
                                                        .seed = 1});
    EXPECT_EQ(r.exit_code, demo_test::kScriptExhausted);
    EXPECT_EQ(gfx_lines(r.stderr_text), "");
    EXPECT_EQ(r.frames.size(), 4u);  // before frame 1, then three frames
}

// A recording cut by a full disk ends mid-line: the replay plays it up to its last whole line
// and runs out there (3), as an interrupted session's does, instead of refusing it (2).
TEST_F(ProgramRun, ARecordingCutMidLineReplaysUpToTheCut) {
    const std::string recording =
        "# recorded session of bezier_curve (\"CURBA BEZIER\"); replay with ...\n"
        "seed 1\n"
        "# t=0\n100 100 0 x3\n"
        "# t=50\n200 200 1\n"
        "# t=66\n2";
    const HeadlessRun r = run_headless("bezier_curve", {.script = recording});
    EXPECT_EQ(r.exit_code, demo_test::kScriptExhausted);
    EXPECT_EQ(gfx_lines(r.stderr_text), "");
    EXPECT_EQ(r.frames.size(), 5u);  // before frame 1, then the four whole frames
}

TEST_F(ProgramRun, ASignalLeavesTheTraceEndingWithAWholeLine) {
    // SIGQUIT's default action leaves a core file: none is wanted from a test.
    const rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
        // bspline animates, so every frame draws; the signal comes once 1 MiB is traced, far
        // from the end of the script (a run the signal did not end would exit with 3).
        const HeadlessRun r =
            run_headless("bspline", {.script = "100 100 0 x20000\n",
                                     .seed = 1,
                                     .interrupt = demo_test::Interrupt{sig, 1 << 20}});
        EXPECT_EQ(r.exit_code, 128 + sig) << "ends as the signal would have: " << sig;
        ASSERT_GE(r.trace_text.size(), std::size_t{1} << 20) << sig;
        // No line holds a newline of its own, so this is a whole line.
        EXPECT_EQ(r.trace_text.back(), '\n') << "the last line is cut: " << sig;
    }
}

}  // namespace
