// Output files in process: the held line reaches the file however the file ends, a flush
// from another thread while the program thread writes never leaves a line cut, and one that
// ends the process never waits for a write that is stuck.
#include "outputs/outputs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

// Writes one line to an output again and again, on a thread of its own, until stopped.
class LoopingWriter {
  public:
    LoopingWriter(gfx::OutputFile& f, std::string line)
        : thread_([this, &f, line = std::move(line)] {
              while (!stop_.load()) {
                  f.write(line);
                  written_.fetch_add(1);
              }
          }) {}
    ~LoopingWriter() { stop(); }
    void wait_for(int writes) const {
        while (written_.load() < writes) std::this_thread::yield();
    }
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::atomic<int> written_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: it starts once the counters exist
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

// Written through, every line and the run being counted are with the system while the file is
// open, so a process killed outright (SIGKILL, Windows' "End process") leaves them in the file.
// The run is written over itself as it grows; a shorter one leaves nothing of the longer behind.
TEST_F(OutputFileTest, WrittenThroughTheFileHasEveryLineAndTheHeldRunWhileOpen) {
    auto f = gfx::OutputFile::open("recording", path_, "TEST", true);
    const struct {
        const char* step;
        void (*act)(gfx::OutputFile&);
        const char* file;
    } steps[] = {
        {"a line", [](gfx::OutputFile& o) { o.write("a\n"); }, "a\n"},
        {"a run", [](gfx::OutputFile& o) { o.hold("run x2\n"); }, "a\nrun x2\n"},
        {"the run grows", [](gfx::OutputFile& o) { o.hold("run x10\n"); }, "a\nrun x10\n"},
        {"a shorter one", [](gfx::OutputFile& o) { o.hold("r\n"); }, "a\nr\n"},
        {"the next line", [](gfx::OutputFile& o) { o.write("b\n"); }, "a\nr\nb\n"},
        {"a new run", [](gfx::OutputFile& o) { o.hold("run x2\n"); }, "a\nr\nb\nrun x2\n"},
        {"a flush", [](gfx::OutputFile& o) { o.flush(); }, "a\nr\nb\nrun x2\n"},
        {"a run after it", [](gfx::OutputFile& o) { o.hold("s\n"); }, "a\nr\nb\nrun x2\ns\n"},
        {"the close", [](gfx::OutputFile& o) { o.close(); }, "a\nr\nb\nrun x2\ns\n"},
    };
    for (const auto& s : steps) {
        s.act(*f);
        EXPECT_EQ(read_file(path_), s.file) << "after " << s.step;
    }
}

TEST_F(OutputFileTest, AFlushFromAnotherThreadNeverCutsALine) {
    auto f = gfx::OutputFile::open("trace", path_, "TEST", false);
    // Lines longer than the stream's buffer: an unguarded flush would land inside one.
    const std::string line = std::string(5000, 'x') + '\n';
    LoopingWriter writer(*f, line);
    writer.wait_for(50);
    gfx::flush_outputs();
    const std::string flushed = read_file(path_);
    writer.wait_for(100);  // writes go on after the flush
    writer.stop();

    ASSERT_FALSE(flushed.empty());
    EXPECT_EQ(flushed.size() % line.size(), 0u) << "a line is cut";
    EXPECT_EQ(flushed.find_first_not_of(line), std::string::npos);
    EXPECT_EQ(read_file(path_), flushed) << "nothing may follow the final flush";
    f->close();
}

// A thread that writes long lines back to back holds the output's lock nearly all the time; the
// ending flush, which only tries the lock now and then, must still get it and end the writing.
TEST_F(OutputFileTest, AWriterInALoopCannotKeepTheEndingFlushOut) {
    auto f = gfx::OutputFile::open("trace", path_, "TEST", false);
    const std::string line = std::string(1 << 20, 'x') + '\n';
    LoopingWriter writer(*f, line);
    writer.wait_for(3);
    gfx::flush_outputs();
    struct stat after_flush {};
    ASSERT_EQ(stat(path_.c_str(), &after_flush), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    struct stat later {};
    ASSERT_EQ(stat(path_.c_str(), &later), 0);
    writer.stop();
    EXPECT_GT(after_flush.st_size, 0);
    EXPECT_EQ(after_flush.st_size % static_cast<off_t>(line.size()), 0) << "a line is cut";
    EXPECT_EQ(later.st_size, after_flush.st_size) << "the writer went on after the ending flush";
    f->close();
}

TEST_F(OutputFileTest, AWriteStuckOnAFullPipeHoldsUpNeitherTheEndingFlushNorTheOthers) {
    const std::string fifo = path_ + ".pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // reads only when told
    ASSERT_NE(reader, -1);
    auto stuck = gfx::OutputFile::open("trace", fifo, "TEST", false);
    auto recording = gfx::OutputFile::open("recording", path_, "TEST", true);
    recording->write("a\n");
    recording->hold("run x2\n");

    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const std::string line = std::string(1000, 'x') + '\n';
        while (!stop.load()) stuck->write(line);
        stuck->close();
        done.store(true);
    });
    // Full: the writer waits in its write, holding its file.
    for (int queued = 0; queued < 65536;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(ioctl(reader, FIONREAD, &queued), 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::atomic<bool> flushed{false};
    std::thread ending([&] {
        gfx::flush_outputs();
        flushed.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flushed.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(flushed.load()) << "the ending flush waits for the stuck write";
    EXPECT_EQ(read_file(path_), "a\nrun x2\n") << "the other output is not written out";

    // The reader reads at last: every thread can finish.
    stop.store(true);
    char sink[65536];
    while (!done.load() || !flushed.load()) {
        if (read(reader, sink, sizeof sink) <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    writer.join();
    ending.join();
    recording->close();
    close(reader);
    unlink(fifo.c_str());
}

}  // namespace
