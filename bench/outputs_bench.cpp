// What the outputs the user asked for cost a frame, through the layer's own output file on a
// file in /tmp: a values line (a program publishes one or two a frame while a point is dragged),
// buffered by the C library or handed to the system as it is made; a frame of a recorded session
// with the pointer at rest (the run of equal frames grows by one) and with the pointer moving (the
// run before is written, a new one begins). CPU time of the thread, the system's share included.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_report.hpp"
#include "input/recording.hpp"
#include "outputs/outputs.hpp"

namespace {

// A file of its own for each benchmark, removed at its end.
class TempFile {
  public:
    TempFile() {
        char name[] = "/tmp/outputs_bench_XXXXXX";
        const int fd = mkstemp(name);
        if (fd != -1) close(fd);
        path_ = name;
    }
    ~TempFile() { unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The recording's text into an output file, as the window's recorder hands it over.
struct FileOut final : gfx::RecordingOut {
    explicit FileOut(gfx::OutputFile& f) : file(f) {}
    void write(std::string_view text) override { file.write(text); }
    void hold(std::string line) override { file.hold(std::move(line)); }
    gfx::OutputFile& file;
};

void values_line(benchmark::State& st, bool written_through) {
    const TempFile tmp;
    const auto f = gfx::OutputFile::open("values", tmp.path(), "BENCH", written_through);
    for (auto _ : st) f->write("value \"P3\" 412 230 \"dragged\"\n");
    f->close();
}

void recorded_frame(benchmark::State& st, bool moving) {
    const TempFile tmp;
    const auto f = gfx::OutputFile::open("recording", tmp.path(), "BENCH", true, true);
    FileOut out(*f);
    gfx::RecordingWriter writer(out);
    writer.header("bench", "BENCH");
    const std::vector<gfx::Key> no_keys;
    gfx::MouseState m{400, 300, 0};
    long long ms = 0;
    for (auto _ : st) {
        if (moving) m.x = static_cast<std::uint16_t>(m.x == 400 ? 401 : 400);
        writer.frame(m, no_keys, ms);
        ms += 16;
    }
    f->close();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("values_line/buffered", values_line, false);
    benchmark::RegisterBenchmark("values_line/written_through", values_line, true);
    benchmark::RegisterBenchmark("recorded_frame/resting", recorded_frame, false);
    benchmark::RegisterBenchmark("recorded_frame/moving", recorded_frame, true);
    std::string table_file;
    const auto results = bench::run_benchmarks(argc, argv, table_file);
    std::string table = "| output | what a frame does | ns |\n|---|---|--:|\n";
    const struct {
        const char* name;
        const char* output;
        const char* what;
    } rows[] = {
        {"values_line/buffered", "values", "one line, left in the C library's buffer"},
        {"values_line/written_through", "values", "one line, handed to the system"},
        {"recorded_frame/resting", "recording", "a frame, the pointer at rest"},
        {"recorded_frame/moving", "recording", "a frame, the pointer moving"},
    };
    for (const auto& r : rows) {
        const double s = bench::seconds_of(results, r.name);
        if (s < 0) continue;
        table += std::string("| ") + r.output + " | " + r.what + " | " +
                 std::to_string(static_cast<long long>(s * 1e9 + 0.5)) + " |\n";
    }
    bench::emit_table(table, table_file);
    return 0;
}
