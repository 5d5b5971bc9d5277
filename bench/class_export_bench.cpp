// What the class's download costs the hub: a class's zip written from a SQLite store on /tmp, as
// the hub's reader thread writes it. Two classes: 200 students with 256 KiB sessions (a lesson's
// worth of dragging each) and one student with a 64 MiB session (the most a session may hold),
// each the same few recording lines over and over with moving numbers. Real time (the store's
// reads and the file's writes are part of it) and the peak resident memory the process has
// reached over what it held before the first export: the export reads the store a chunk at a
// time, so it should stay near a few MiB whatever the class.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_report.hpp"
#include "class_export.hpp"
#include "sqlite_store.hpp"

namespace fs = std::filesystem;

namespace {

long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Class {
    std::int64_t id = 0;
    std::uint64_t bytes = 0;  // of the sessions' lines
};

// `students` sessions of about `session_bytes` each, stored a batch at a time.
Class make_class(hub::Store& store, const std::string& code, int students, std::size_t session_bytes) {
    Class c;
    c.id = store.create_class(code, "hash", 1'700'000'000'000).id;
    for (int s = 0; s < students; ++s) {
        const auto session = store.create_session(c.id, "Student " + std::to_string(s), "cubic_bezier", "r");
        std::vector<hub::StoredLine> batch;
        std::size_t bytes = 0;
        std::int64_t seq = 0;
        batch.push_back({session.id, ++seq, "# recorded session of cubic_bezier (\"C\"); replay"});
        for (long t = 0; bytes < session_bytes; t += 17) {
            std::string line = (t % 3 == 0) ? "# t=" + std::to_string(t)
                                            : std::to_string(100 + t % 600) + " " + std::to_string(100 + t % 400) +
                                                  " " + std::to_string(t % 2) + " x" + std::to_string(2 + t % 30);
            bytes += line.size() + 1;
            batch.push_back({session.id, ++seq, std::move(line)});
            if (batch.size() == 50'000) {
                store.append(batch, {});
                batch.clear();
            }
        }
        std::vector<hub::SessionUpdate> values{{session.id, {}, std::string("points\t7\nP3\t412\t230\n"), {}}};
        store.append(batch, values);
        c.bytes += bytes;
    }
    return c;
}

fs::path g_dir;
hub::Store* g_store = nullptr;
long g_rss_before = 0;

void class_zip(benchmark::State& st, const Class* c) {
    const fs::path zip = g_dir / "class.zip";
    for (auto _ : st) hub::write_class_zip(*g_store, c->id, zip);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * c->bytes));
    st.counters["zip_MiB"] = static_cast<double>(fs::file_size(zip)) / (1 << 20);
    st.counters["rss_over_start_MiB"] = static_cast<double>(peak_rss_kb() - g_rss_before) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    char dir[] = "/tmp/class_export_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    g_dir = dir;
    int status = 0;
    {
        auto store = hub::open_sqlite_store(g_dir / "data");
        g_store = store.get();
        const Class lesson = make_class(*store, "AAAAAA", 200, 256 << 10);
        const Class longest = make_class(*store, "BBBBBB", 1, std::size_t{64} << 20);
        g_rss_before = peak_rss_kb();
        benchmark::RegisterBenchmark("class_zip/200x256KiB", class_zip, &lesson)->UseRealTime()->Iterations(1);
        benchmark::RegisterBenchmark("class_zip/1x64MiB", class_zip, &longest)->UseRealTime()->Iterations(1);
        std::string table_file;
        const auto results = bench::run_benchmarks(argc, argv, table_file);
        std::string table = "| class | lines | ms | MB/s |\n|---|--:|--:|--:|\n";
        const struct {
            const char* name;
            const Class* c;
        } rows[] = {{"class_zip/200x256KiB", &lesson}, {"class_zip/1x64MiB", &longest}};
        for (const auto& r : rows) {
            const double s = bench::seconds_of(results, r.name);
            if (s < 0) continue;
            char line[160];
            std::snprintf(line, sizeof line, "| %s | %.1f MiB | %.0f | %.0f |\n", r.name,
                          static_cast<double>(r.c->bytes) / (1 << 20), s * 1e3, static_cast<double>(r.c->bytes) / s / 1e6);
            table += line;
        }
        char line[120];
        std::snprintf(line, sizeof line, "\nPeak memory over the start, all exports: %.1f MiB\n",
                      static_cast<double>(peak_rss_kb() - g_rss_before) / 1024);
        table += line;
        bench::emit_table(table, table_file);
    }
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return status;
}
