// Load on a running demos-hub: classes of simulated students, each dragging at 60 frames a
// second as the page records it (a `# t=` line and a frame line a frame) and sends it while a
// teacher watches (what was written and the held frame line, every 25 ms at most), and one
// teacher connection a class watching every student from line 1.
// For each line: the delay from the student's send to its arrival at the teacher's connection,
// and that it arrives once, in order, unchanged. Prints one line of `key=value` fields.
//
// Usage: hub_load --port P [--teacher-port P] [--students N] [--class-size C] [--warmup S]
//                 [--measure S] [--threads T] [--hub-pid PID]... [--engine NAME=PID]...
// Students connect to --port, teachers to --teacher-port (default the same): with several nodes,
// teachers straight to one node and students through the balancer, so that lines cross the bus.
// With --hub-pid (once per node), the hub's RSS (VmRSS) is read in the middle of the measured
// time and its CPU time over it, and the time its threads waited for a core (as the client's
// own), summed over the nodes and also given per node. With --engine, the CPU time of the
// process and all its descendants (PostgreSQL's backends, nginx's workers; those that ended are
// counted in their parent's) and their proportional memory (Pss) are printed as NAME_cpu and
// NAME_pss_kb. The client's own CPU use and how late its sends left their schedule are printed
// so that a run where the client, not the hub, fell behind can be told.
#include <sys/resource.h>

#include <utility>  // before Asio: its awaitable.hpp uses std::exchange without it

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <boost/asio/post.hpp>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using net::awaitable;
using net::use_awaitable;
using Clock = std::chrono::steady_clock;
using Ws = websocket::stream<beast::tcp_stream>;

constexpr auto kFrame = std::chrono::microseconds(16667);  // 60 frames a second
// A watched page sends at most this often (web/hub.js: WATCHED_MS).
constexpr auto kWatchedSend = std::chrono::milliseconds(25);
constexpr std::string_view kProgram = "cubic_bezier";
// The first line of a real recording of this program (web/recordings/cubic_bezier_wave.rec).
constexpr std::string_view kHeader =
    "# recorded session of cubic_bezier (\"CURBELE BEZIER CUBICE\"); replay with "
    "GFX_BACKEND=headless GFX_SCRIPT=<this file>";

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Line `seq` of every student's session: the header, then per frame k a `# t=` line (even seq)
// and the frame of a drag with the left button held (odd seq), the mouse moving every frame.
std::string line_of(std::int64_t seq) {
    if (seq == 1) return std::string(kHeader);
    const std::int64_t k = (seq - 2) / 2;
    if (seq % 2 == 0) return "# t=" + std::to_string(4217 + k * 1000 / 60);
    return std::to_string(100 + k % 600) + ' ' + std::to_string(100 + (k / 600) % 400) + " 1";
}

struct Engine {
    std::string name;
    long pid = 0;
};

struct Options {
    unsigned short port = 0;
    unsigned short teacher_port = 0;  // 0: --port
    int students = 100;
    int class_size = 30;
    double warmup = 3, measure = 10;
    int threads = 2;
    std::vector<long> hub_pids;
    std::vector<Engine> engines;
};

struct StudentSlot {
    int cls = 0;
    std::atomic<std::int64_t> sid{0};
    std::atomic<bool> watched{false};
    std::atomic<std::int64_t> acked{0};
    std::int64_t last_seq = 0;                          // the session's last line
    std::unique_ptr<std::atomic<std::int64_t>[]> sent;  // send time of each seq (ns), 0: not yet
    // The teacher's side, touched by its connection's thread only until the run ends.
    std::int64_t next_seq = 1;
};

struct Counters {
    std::atomic<std::int64_t> arrived{0}, twice{0}, gaps{0}, changed{0}, lagging{0}, refused{0},
        errors{0}, delayed{0};
};

struct Run {
    Options o;
    int frames = 0;
    std::vector<std::unique_ptr<StudentSlot>> students;
    std::vector<std::string> codes;  // per class, once created
    std::atomic<int> created{0}, joined{0}, watching{0}, finished{0};
    std::atomic<std::int64_t> start_ns{0};     // when the first frame goes; 0: not yet
    std::atomic<bool> stop{false};
    // The measured sends; set before start_ns, read by every connection's thread.
    std::atomic<std::int64_t> window_from{0}, window_to{0};
    Counters c;
    std::mutex mutex;  // the samples below, merged as each connection ends
    std::vector<std::int32_t> delay_us, ack_us, late_us;
    std::string first_error;

    void error(const std::string& what) {
        c.errors++;
        std::lock_guard lock(mutex);
        if (first_error.empty()) first_error = what;
    }
    bool measured(std::int64_t sent_ns) const {
        return sent_ns >= window_from.load(std::memory_order_relaxed) &&
               sent_ns < window_to.load(std::memory_order_relaxed);
    }
};

std::string_view verb_of(std::string_view m) {
    return m.substr(0, std::min(m.find_first_of(" \n"), m.size()));
}

awaitable<void> open(Ws& ws, unsigned short port) {
    co_await beast::get_lowest_layer(ws).async_connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), port), use_awaitable);
    beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
    ws.text(true);
    co_await ws.async_handshake("127.0.0.1", "/hub", use_awaitable);
}

awaitable<std::string> read_text(Ws& ws, beast::flat_buffer& buffer) {
    buffer.clear();
    co_await ws.async_read(buffer, use_awaitable);
    co_return beast::buffers_to_string(buffer.data());
}

awaitable<void> pause_for(std::chrono::milliseconds ms) {
    net::steady_timer t(co_await net::this_coro::executor, ms);
    co_await t.async_wait(use_awaitable);
}

struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};

// Waits until `done`, a step of 10 ms at a time; the run's end stops the wait.
template <class Done>
awaitable<void> until(const Run& run, Done done) {
    while (!done()) {
        if (run.stop) throw Stopped();
        co_await pause_for(std::chrono::milliseconds(10));
    }
}

// Each thread's connections, owned here so that the run's end can close them from their thread
// and every coroutine ends on its own.
struct Connections {
    net::io_context context{1};
    std::vector<std::shared_ptr<Ws>> open;
    std::shared_ptr<Ws> make() {
        open.push_back(std::make_shared<Ws>(context));
        return open.back();
    }
    void close_all() {
        net::post(context, [this] {
            for (auto& ws : open) {
                beast::error_code ignored;
                beast::get_lowest_layer(*ws).socket().close(ignored);
            }
        });
    }
};

// Reads a student's acks until the run stops; an ack's delay is from the send of the line it
// acknowledges last.
awaitable<void> student_reader(Run& run, StudentSlot& s, Ws& ws) {
    beast::flat_buffer buffer;
    std::vector<std::int32_t> acks;
    try {
        while (!run.stop) {
            const std::string m = co_await read_text(ws, buffer);
            const auto verb = verb_of(m);
            if (verb == "ack") {
                std::int64_t seq = 0;
                std::from_chars(m.data() + 4, m.data() + m.size(), seq);
                const auto t = now_ns();
                if (seq >= 1 && seq <= s.last_seq) {
                    const auto sent = s.sent[seq].load(std::memory_order_relaxed);
                    if (sent && run.measured(sent)) acks.push_back(static_cast<std::int32_t>((t - sent) / 1000));
                }
                s.acked = std::max(s.acked.load(), seq);
            } else if (verb == "watched") {
                s.watched = m == "watched 1";
            } else if (verb == "refused") {
                run.c.refused++;
                run.error("student: " + m);
                break;
            }
        }
    } catch (const std::exception& e) {
        if (!run.stop) run.error(std::string("student read: ") + e.what());
    }
    std::lock_guard lock(run.mutex);
    run.ack_us.insert(run.ack_us.end(), acks.begin(), acks.end());
}

awaitable<void> student(Run& run, int index, std::shared_ptr<Ws> owned) {
    StudentSlot& s = *run.students[index];
    auto ex = co_await net::this_coro::executor;
    Ws& ws = *owned;
    std::vector<std::int32_t> late;
    try {
        co_await open(ws, run.o.port);
        co_await until(run, [&] { return run.created.load() == static_cast<int>(run.codes.size()); });
        beast::flat_buffer buffer;
        co_await ws.async_write(net::buffer("join " + run.codes[s.cls] + " " + std::string(kProgram) +
                                            " \"Student " + std::to_string(index + 1) + "\""),
                                use_awaitable);
        const std::string welcome = co_await read_text(ws, buffer);
        if (verb_of(welcome) != "welcome") throw std::runtime_error("join answered " + welcome);
        std::int64_t sid = 0;
        std::from_chars(welcome.data() + 8, welcome.data() + welcome.size(), sid);
        s.sid = sid;
        run.joined++;
        net::co_spawn(ex, student_reader(run, s, ws), net::detached);
        co_await until(run, [&] { return run.start_ns.load() != 0; });
        // Students spread over one frame, as pages opened at different times are.
        const auto first = Clock::time_point(std::chrono::nanoseconds(run.start_ns.load())) +
                           kFrame * index / std::max(1, run.o.students);
        net::steady_timer timer(ex);
        std::string message;
        // As web/hub.js sends while a teacher watches. At frame k the recording writer writes the
        // run before it (frame k-1's `# t=` and frame lines: lines up to 1 + 2k) and holds frame
        // k's; the page sends what was written, then the held line if it changed, at once but at
        // most every kWatchedSend: a message or two every second frame or so.
        std::int64_t written = 1, sent_to = 0, held = 0, held_sent = 0;
        std::optional<Clock::time_point> flush_at;
        auto last_flush = Clock::time_point::min();
        const auto flush = [&](Clock::time_point due) -> awaitable<void> {
            const auto t = now_ns();
            if (run.measured(t)) late.push_back(static_cast<std::int32_t>(
                (t - std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count()) / 1000));
            last_flush = Clock::now();
            if (sent_to < written) {
                message = "lines " + std::to_string(sent_to + 1) + "\n";
                for (auto seq = sent_to + 1; seq <= written; ++seq) message += line_of(seq) + "\n";
                for (auto seq = sent_to + 1; seq <= written; ++seq) s.sent[seq].store(t, std::memory_order_relaxed);
                sent_to = written;
                co_await ws.async_write(net::buffer(message), use_awaitable);
            }
            if (held != held_sent && held > written) {
                held_sent = held;
                co_await ws.async_write(net::buffer("hold " + line_of(held)), use_awaitable);
            }
        };
        for (int k = 0; k < run.frames && !run.stop; ++k) {
            const auto due = first + kFrame * k;
            // The page's timer, when it fires before this frame.
            if (flush_at && *flush_at <= due) {
                timer.expires_at(*flush_at);
                co_await timer.async_wait(use_awaitable);
                co_await flush(*std::exchange(flush_at, std::nullopt));
            }
            timer.expires_at(due);
            co_await timer.async_wait(use_awaitable);
            written = 1 + 2 * static_cast<std::int64_t>(k);
            held = 3 + 2 * static_cast<std::int64_t>(k);
            if (!flush_at) flush_at = std::max(due, last_flush + kWatchedSend);
        }
        // The end of the drag (a key, or the program's end) writes the last run.
        if (!run.stop) {
            if (flush_at) {
                timer.expires_at(*flush_at);
                co_await timer.async_wait(use_awaitable);
            }
            written = s.last_seq;
            co_await flush(flush_at.value_or(Clock::now()));
        }
        run.finished++;
        // Open until the run ends: the last acks come after the last frame.
        co_await until(run, [&] { return false; });
    } catch (const std::exception& e) {
        if (!run.stop) {
            run.error(std::string("student: ") + e.what());
            run.finished++;
        }
    }
    std::lock_guard lock(run.mutex);
    run.late_us.insert(run.late_us.end(), late.begin(), late.end());
}

// Checks a `student-lines SID FIRST_SEQ` message against what the student sent.
void take_lines(Run& run, const std::vector<StudentSlot*>& mine, std::string_view m,
                std::vector<std::int32_t>& delays) {
    const auto t = now_ns();
    const auto head_end = m.find('\n');
    if (head_end == std::string_view::npos) return run.error("student-lines without lines");
    std::int64_t sid = 0, first = 0;
    const char* p = m.data() + std::string_view("student-lines ").size();
    auto r = std::from_chars(p, m.data() + head_end, sid);
    std::from_chars(r.ptr + 1, m.data() + head_end, first);
    StudentSlot* s = nullptr;
    for (auto* x : mine)
        if (x->sid == sid) s = x;
    if (!s) return run.error("lines of a student not in the class: " + std::to_string(sid));
    auto seq = first;
    std::size_t at = head_end + 1;
    while (at < m.size()) {
        const auto end = m.find('\n', at);
        if (end == std::string_view::npos) return run.error("a line without its line break");
        const auto line = m.substr(at, end - at);
        at = end + 1;
        if (seq < s->next_seq) {
            run.c.twice++;
        } else {
            if (seq > s->next_seq) run.c.gaps += seq - s->next_seq;
            s->next_seq = seq + 1;
            if (seq > s->last_seq || line != line_of(seq)) {
                run.c.changed++;
            } else {
                run.c.arrived++;
                const auto sent = s->sent[seq].load(std::memory_order_relaxed);
                if (sent && run.measured(sent)) delays.push_back(static_cast<std::int32_t>((t - sent) / 1000));
            }
        }
        ++seq;
    }
}

awaitable<void> teacher(Run& run, int cls, std::shared_ptr<Ws> owned) {
    Ws& ws = *owned;
    std::vector<std::int32_t> delays;
    try {
        co_await open(ws, run.o.teacher_port ? run.o.teacher_port : run.o.port);
        beast::flat_buffer buffer;
        co_await ws.async_write(net::buffer(std::string("create")), use_awaitable);
        std::string m;
        do m = co_await read_text(ws, buffer);
        while (verb_of(m) == "student");
        if (verb_of(m) != "class") throw std::runtime_error("create answered " + m);
        {
            const auto a = m.find(' ') + 1;
            std::lock_guard lock(run.mutex);
            run.codes[cls] = m.substr(a, m.find(' ', a) - a);
        }
        run.created++;
        std::vector<StudentSlot*> mine;
        for (auto& s : run.students)
            if (s->cls == cls) mine.push_back(s.get());
        // A teacher watches the students its roster shows, as the page does: with several nodes a
        // student who joined at another node is known here only once the bus has said so. The
        // roster's lines wait in the socket until every student has its id.
        co_await until(run, [&] { return run.joined.load() == run.o.students; });
        std::vector<std::int64_t> shown;
        const auto all_shown = [&] {
            for (auto* s : mine)
                if (std::find(shown.begin(), shown.end(), s->sid.load()) == shown.end()) return false;
            return true;
        };
        while (!all_shown()) {
            m = co_await read_text(ws, buffer);
            if (verb_of(m) == "student") {
                std::int64_t sid = 0;
                std::from_chars(m.data() + 8, m.data() + m.size(), sid);
                shown.push_back(sid);
            }
        }
        for (auto* s : mine)
            co_await ws.async_write(net::buffer("watch " + std::to_string(s->sid.load()) + " 1"), use_awaitable);
        run.watching++;
        while (!run.stop) {
            m = co_await read_text(ws, buffer);
            const auto verb = verb_of(m);
            if (verb == "student-lines") {
                take_lines(run, mine, m, delays);
            } else if (m == "delayed 1") {
                run.c.delayed++;  // the teacher's node lost the bus for a while
            } else if (verb == "lagging") {
                run.c.lagging++;
            } else if (verb == "refused") {
                run.c.refused++;
                run.error("teacher: " + m);
                break;
            }
        }
    } catch (const std::exception& e) {
        if (!run.stop) run.error(std::string("teacher: ") + e.what());
    }
    std::lock_guard lock(run.mutex);
    run.delay_us.insert(run.delay_us.end(), delays.begin(), delays.end());
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/PID/status in kB (VmRSS), -1 when the process is gone.
long status_kb(long pid, std::string_view key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.starts_with(key)) return std::atol(line.c_str() + key.size());
    return -1;
}

// The fields of /proc/PID/stat after the name (state is [0], the parent [1], utime [11], stime
// [12], the reaped children's cutime [13] and cstime [14]); empty when the process is gone.
std::vector<std::string> stat_fields(long pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::size_t at = close + 2;
    while (at < all.size() && fields.size() < 15) {
        const auto sp = all.find(' ', at);
        fields.push_back(all.substr(at, sp - at));
        if (sp == std::string::npos) break;
        at = sp + 1;
    }
    if (fields.size() < 15) fields.clear();
    return fields;
}

double ticks(const std::string& field) { return std::atof(field.c_str()) / static_cast<double>(sysconf(_SC_CLK_TCK)); }

double hub_cpu_seconds(long pid) {
    const auto f = stat_fields(pid);
    return f.empty() ? -1 : ticks(f[11]) + ticks(f[12]);
}

// The process and every descendant of it, from the parents in /proc.
std::vector<long> process_tree(long root) {
    std::vector<std::pair<long, long>> parent_of;  // (pid, ppid)
    if (DIR* d = opendir("/proc")) {
        while (const dirent* e = readdir(d)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            if (pid <= 0 || *end != '\0') continue;
            const auto f = stat_fields(pid);
            if (!f.empty()) parent_of.emplace_back(pid, std::atol(f[1].c_str()));
        }
        closedir(d);
    }
    std::vector<long> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, ppid] : parent_of)
            if (ppid == tree[i]) tree.push_back(pid);
    return tree;
}

// CPU seconds of a process tree: each process's own and those of its children that ended and
// were reaped, so a backend that ends within the measured time is still counted (in its parent).
double tree_cpu_seconds(long root) {
    double s = 0;
    for (long pid : process_tree(root)) {
        const auto f = stat_fields(pid);
        if (!f.empty()) s += ticks(f[11]) + ticks(f[12]) + ticks(f[13]) + ticks(f[14]);
    }
    return s;
}

// Proportional memory of a process tree (shared memory split between the processes that map
// it, so PostgreSQL's shared buffers count once), kB.
long tree_pss_kb(long root) {
    long kb = 0;
    for (long pid : process_tree(root)) {
        std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(f, line))
            if (line.starts_with("Pss:")) kb += std::atol(line.c_str() + 4);
    }
    return kb;
}

// Seconds the process's threads waited for a core, runnable but not running (schedstat's second
// field, summed over its threads): on a shared machine, what other work took from it.
double runqueue_wait_seconds(const std::string& pid) {
    double ns = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", ec)) {
        std::ifstream f(task.path() / "schedstat");
        double on_cpu = 0, waiting = 0;
        if (f >> on_cpu >> waiting) ns += waiting;
    }
    return ns / 1e9;
}

double percentile_ms(std::vector<std::int32_t>& v, double p) {
    if (v.empty()) return -1;
    const auto i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + i, v.end());
    return v[i] / 1000.0;
}

// The sum over the nodes, -1 when none was measured.
template <class T>
double sum_or_unknown(const std::vector<T>& v) {
    if (v.empty() || std::any_of(v.begin(), v.end(), [](T x) { return x < 0; })) return -1;
    double s = 0;
    for (T x : v) s += static_cast<double>(x);
    return s;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "hub_load: %s\nusage: hub_load --port P [--teacher-port P] [--students N] [--class-size C] "
                 "[--warmup S] [--measure S] [--threads T] [--hub-pid PID]... [--engine NAME=PID]...\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (i + 1 >= argc) return usage("every option takes a value");
        const char* v = argv[++i];
        if (a == "--port") o.port = static_cast<unsigned short>(std::atoi(v));
        else if (a == "--students") o.students = std::atoi(v);
        else if (a == "--class-size") o.class_size = std::atoi(v);
        else if (a == "--warmup") o.warmup = std::atof(v);
        else if (a == "--measure") o.measure = std::atof(v);
        else if (a == "--threads") o.threads = std::atoi(v);
        else if (a == "--teacher-port") o.teacher_port = static_cast<unsigned short>(std::atoi(v));
        else if (a == "--hub-pid") o.hub_pids.push_back(std::atol(v));
        else if (a == "--engine") {
            const std::string_view e = v;
            const auto eq = e.find('=');
            const long pid = eq == std::string_view::npos ? 0 : std::atol(v + eq + 1);
            if (eq == 0 || pid <= 0) return usage("--engine takes NAME=PID");
            o.engines.push_back({std::string(e.substr(0, eq)), pid});
        }
        else return usage("unknown option");
    }
    if (o.port == 0 || o.students < 1 || o.class_size < 1 || o.threads < 1 || o.warmup < 0 || o.measure <= 0)
        return usage("a port, and positive counts and times");

    Run run;
    run.o = o;
    run.frames = static_cast<int>((o.warmup + o.measure + 1) * 60);
    const int classes = (o.students + o.class_size - 1) / o.class_size;
    run.codes.resize(classes);
    for (int i = 0; i < o.students; ++i) {
        auto s = std::make_unique<StudentSlot>();
        s->cls = i % classes;
        s->last_seq = 1 + 2 * static_cast<std::int64_t>(run.frames);
        s->sent = std::make_unique<std::atomic<std::int64_t>[]>(s->last_seq + 1);
        for (std::int64_t q = 0; q <= s->last_seq; ++q) s->sent[q].store(0, std::memory_order_relaxed);
        run.students.push_back(std::move(s));
    }

    // One io_context a thread, each connection on one of them: no strands, no shared sockets.
    std::vector<std::unique_ptr<Connections>> contexts;
    for (int t = 0; t < o.threads; ++t) contexts.push_back(std::make_unique<Connections>());
    for (int c = 0; c < classes; ++c) {
        auto& ctx = *contexts[c % o.threads];
        net::co_spawn(ctx.context, teacher(run, c, ctx.make()), net::detached);
    }
    for (int i = 0; i < o.students; ++i) {
        auto& ctx = *contexts[(classes + i) % o.threads];
        net::co_spawn(ctx.context, student(run, i, ctx.make()), net::detached);
    }
    std::vector<std::thread> pool;
    for (auto& ctx : contexts) pool.emplace_back([&ctx] { ctx->context.run(); });

    auto wait_for = [&](auto done, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && run.c.errors == 0 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    const auto setup_from = Clock::now();
    const bool ready = wait_for([&] { return run.watching.load() == classes; }, 120);
    const double setup_s = std::chrono::duration<double>(Clock::now() - setup_from).count();
    // Per node (--hub-pid), then per engine (--engine).
    const std::size_t nodes = o.hub_pids.size();
    std::vector<double> node_cpu(nodes, -1), node_wait(nodes, -1), engine_cpu(o.engines.size(), -1);
    std::vector<long> node_rss(nodes, -1), engine_pss(o.engines.size(), -1);
    double client_cpu = -1, client_wait = -1, streamed_s = 0;
    if (ready) {
        const auto start = now_ns() + 100'000'000;
        const auto window_from = start + static_cast<std::int64_t>(o.warmup * 1e9);
        const auto window_to = window_from + static_cast<std::int64_t>(o.measure * 1e9);
        run.window_from = window_from;
        run.window_to = window_to;
        run.start_ns = start;
        std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(window_from)));
        const double cpu0 = cpu_seconds(), client_wait0 = runqueue_wait_seconds("self");
        std::vector<double> node0(nodes), node_wait0(nodes), engine0(o.engines.size());
        for (std::size_t i = 0; i < nodes; ++i) {
            node0[i] = hub_cpu_seconds(o.hub_pids[i]);
            node_wait0[i] = runqueue_wait_seconds(std::to_string(o.hub_pids[i]));
        }
        for (std::size_t i = 0; i < o.engines.size(); ++i) engine0[i] = tree_cpu_seconds(o.engines[i].pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(o.measure / 2));
        for (std::size_t i = 0; i < nodes; ++i) node_rss[i] = status_kb(o.hub_pids[i], "VmRSS:");
        for (std::size_t i = 0; i < o.engines.size(); ++i) engine_pss[i] = tree_pss_kb(o.engines[i].pid);
        std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(window_to)));
        client_cpu = (cpu_seconds() - cpu0) / o.measure;
        client_wait = (runqueue_wait_seconds("self") - client_wait0) / o.measure;
        for (std::size_t i = 0; i < nodes; ++i) {
            node_cpu[i] = (hub_cpu_seconds(o.hub_pids[i]) - node0[i]) / o.measure;
            node_wait[i] = (runqueue_wait_seconds(std::to_string(o.hub_pids[i])) - node_wait0[i]) / o.measure;
        }
        for (std::size_t i = 0; i < o.engines.size(); ++i)
            engine_cpu[i] = (tree_cpu_seconds(o.engines[i].pid) - engine0[i]) / o.measure;
        // The last frames, then every line acknowledged and at its teacher, or 10 s.
        wait_for([&] { return run.finished.load() == o.students; }, o.measure + o.warmup + 30);
        streamed_s = static_cast<double>(now_ns() - start) / 1e9;
        wait_for(
            [&] {
                for (auto& s : run.students)
                    if (s->acked < s->last_seq ||
                        s->sent[s->last_seq].load(std::memory_order_relaxed) == 0)
                        return false;
                return run.c.arrived.load() + run.c.changed.load() >=
                       static_cast<std::int64_t>(o.students) * run.students[0]->last_seq;
            },
            10);
    }
    run.stop = true;
    for (auto& ctx : contexts) ctx->close_all();
    for (auto& t : pool) t.join();

    std::int64_t sent = 0, unacked = 0;
    for (auto& s : run.students) {
        for (std::int64_t q = 1; q <= s->last_seq; ++q) sent += s->sent[q].load(std::memory_order_relaxed) != 0;
        unacked += std::max<std::int64_t>(0, s->last_seq - s->acked);
    }
    const std::int64_t lost = sent - run.c.arrived - run.c.changed;
    std::printf(
        "students=%d classes=%d ready=%d setup_s=%.1f streamed_s=%.1f lines_sent=%lld arrived=%lld lost=%lld "
        "twice=%lld gaps=%lld changed=%lld unacked=%lld lagging=%lld delayed=%lld refused=%lld errors=%lld "
        "p50_ms=%.1f p90_ms=%.1f p99_ms=%.1f max_ms=%.1f ack_p50_ms=%.1f ack_p99_ms=%.1f "
        "late_p99_ms=%.1f late_max_ms=%.1f client_cpu=%.2f hub_cpu=%.2f client_wait=%.2f hub_wait=%.2f "
        "hub_rss_kb=%ld samples=%zu",
        o.students, classes, ready ? 1 : 0, setup_s, streamed_s, static_cast<long long>(sent),
        static_cast<long long>(run.c.arrived.load()), static_cast<long long>(lost),
        static_cast<long long>(run.c.twice.load()), static_cast<long long>(run.c.gaps.load()),
        static_cast<long long>(run.c.changed.load()), static_cast<long long>(unacked),
        static_cast<long long>(run.c.lagging.load()), static_cast<long long>(run.c.delayed.load()),
        static_cast<long long>(run.c.refused.load()),
        static_cast<long long>(run.c.errors.load()), percentile_ms(run.delay_us, 0.5),
        percentile_ms(run.delay_us, 0.9), percentile_ms(run.delay_us, 0.99), percentile_ms(run.delay_us, 1.0),
        percentile_ms(run.ack_us, 0.5), percentile_ms(run.ack_us, 0.99), percentile_ms(run.late_us, 0.99),
        percentile_ms(run.late_us, 1.0), client_cpu, sum_or_unknown(node_cpu), client_wait, sum_or_unknown(node_wait),
        static_cast<long>(sum_or_unknown(node_rss)), run.delay_us.size());
    if (nodes > 1) {
        std::printf(" node_cpu=");
        for (std::size_t i = 0; i < nodes; ++i) std::printf("%s%.2f", i ? "," : "", node_cpu[i]);
        std::printf(" node_rss_kb=");
        for (std::size_t i = 0; i < nodes; ++i) std::printf("%s%ld", i ? "," : "", node_rss[i]);
    }
    for (std::size_t i = 0; i < o.engines.size(); ++i)
        std::printf(" %s_cpu=%.3f %s_pss_kb=%ld", o.engines[i].name.c_str(), engine_cpu[i], o.engines[i].name.c_str(),
                    engine_pss[i]);
    std::printf("\n");
    if (!run.first_error.empty()) std::fprintf(stderr, "hub_load: first error: %s\n", run.first_error.c_str());
    const bool clean = ready && lost == 0 && run.c.twice == 0 && run.c.gaps == 0 && run.c.changed == 0 &&
                       unacked == 0 && run.c.errors == 0;
    return clean ? 0 : 1;
}
