// Output files in process: the held line reaches the file however the file ends, and a flush
// from another thread while the program thread writes never leaves a line cut.
#include "outputs/outputs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "run_headless.hpp"

namespace {

using demo_test::read_file;

class OutputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/outputs_XXXXXX";
        ASSERT_NE(mkstemp(tmpl), -1);
        path_ = tmpl;
    }
    void TearDown() override { unlink(path_.c_str()); }
    std::string path_;
};

TEST_F(OutputFileTest, TheHeldLineIsWrittenByEveryWayTheFileEnds) {
    using End = void (*)(gfx::OutputFile&);
    const struct {
        const char* name;
        End end;
        const char* expected;
    } cases[] = {
        {"next write", [](gfx::OutputFile& f) { f.write("c\n"); }, "a\nrun x3\nc\n"},
        {"flush", [](gfx::OutputFile& f) { f.flush(); }, "a\nrun x3\n"},
        {"close", [](gfx::OutputFile& f) { f.close(); }, "a\nrun x3\n"},
        {"flush_outputs", [](gfx::OutputFile&) { gfx::flush_outputs(); }, "a\nrun x3\n"},
    };
    for (const auto& c : cases) {
        auto f = gfx::OutputFile::open("recording", path_, "TEST", true);
        f->write("a\n");
        f->hold("run x2\n");
        f->hold("run x3\n");  // replaces the held line
        c.end(*f);
        EXPECT_EQ(read_file(path_), c.expected) << c.name;
        f->write("late\n");  // after flush_outputs: dropped, the process is ending
        f->close();
        if (std::string_view(c.name) == "flush_outputs") {
            EXPECT_EQ(read_file(path_), c.expected);
        }
    }
}

TEST_F(OutputFileTest, AFlushFromAnotherThreadNeverCutsALine) {
    auto f = gfx::OutputFile::open("trace", path_, "TEST", false);
    // Lines longer than the stream's buffer: an unguarded flush would land inside one.
    const std::string line = std::string(5000, 'x') + '\n';
    std::atomic<int> written{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) {
            f->write(line);
            written.fetch_add(1);
        }
    });
    while (written.load() < 50) std::this_thread::yield();
    gfx::flush_outputs();
    const std::string flushed = read_file(path_);
    while (written.load() < 100) std::this_thread::yield();  // writes go on after the flush
    stop.store(true);
    writer.join();

    ASSERT_FALSE(flushed.empty());
    EXPECT_EQ(flushed.size() % line.size(), 0u) << "a line is cut";
    EXPECT_EQ(flushed.find_first_not_of(line), std::string::npos);
    EXPECT_EQ(read_file(path_), flushed) << "nothing may follow the final flush";
    f->close();
}

}  // namespace
