#include "headless_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace headless {

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

namespace {

void write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    f.close();
    if (!f) throw std::runtime_error("cannot write " + path);
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// This process's environment without its GFX_ settings, then the run's own: a setting left in
// the shell that started the tests or the benchmarks must not change what a program does.
std::vector<std::string> environment(const std::vector<std::pair<std::string, std::string>>& set) {
    std::map<std::string, std::string> own;  // a later entry wins; "" unsets
    for (const auto& [name, value] : set) own[name] = value;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string name(entry.substr(0, entry.find('=')));
        if (name.rfind("GFX_", 0) == 0 || own.count(name) != 0) continue;
        env.emplace_back(entry);
    }
    for (const auto& [name, value] : own) {
        if (!value.empty()) env.push_back(name + "=" + value);
    }
    return env;
}

// posix_spawn's attributes and file actions, released however the start goes.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Waits for the program; the exit code (128 + signal) and the time it used.
int wait_for(pid_t pid, int options, rusage& usage, bool& ended) {
    int status = 0;
    pid_t got = 0;
    while ((got = wait4(pid, &status, options, &usage)) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    ended = got == pid;
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until the trace holds `bytes` bytes, then sends the signal.
void interrupt_when_traced(pid_t pid, const std::string& trace, const Interrupt& interrupt) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        struct stat st {};
        if (stat(trace.c_str(), &st) == 0 &&
            static_cast<std::size_t>(st.st_size) >= interrupt.trace_bytes) {
            kill(pid, interrupt.signal);
            return;
        }
        rusage usage{};
        bool ended = false;
        wait_for(pid, WNOHANG, usage, ended);
        if (ended) {
            throw std::runtime_error("the program ended before its trace held enough to interrupt");
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait_for(pid, 0, usage, ended);
            throw std::runtime_error("the trace did not grow; the program was killed");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

Run run(const Request& request) {
    Run run;
    run.folder = std::make_shared<const TempFolder>("demo_run");
    const std::string& dir = run.folder->path();
    const std::string script = dir + "/script.txt";
    const std::string trace = dir + "/trace.txt";
    const std::string values = dir + "/values.txt";
    const std::string in = dir + "/stdin.txt";
    const std::string out = dir + "/stdout.txt";
    const std::string err = dir + "/stderr.txt";
    write_file(script, request.script);
    write_file(in, request.stdin_text);

    std::vector<std::pair<std::string, std::string>> settings = {{"GFX_BACKEND", "headless"},
                                                                 {"GFX_SCRIPT", script}};
    if (request.trace) settings.emplace_back("GFX_TRACE", trace);
    if (request.values) settings.emplace_back("GFX_VALUES", values);
    if (request.seed) settings.emplace_back("GFX_SEED", std::to_string(*request.seed));
    if (!request.png_frames.empty()) {
        settings.emplace_back("GFX_PNG_DIR", dir);
        settings.emplace_back("GFX_PNG_FRAMES", request.png_frames);
    }
    settings.insert(settings.end(), request.env.begin(), request.env.end());
    std::vector<std::string> env = environment(settings);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The program starts as from a shell: its output in files, no signal blocked, and the
    // signals it handles at their default action (this process may have changed them).
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&setup.actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    sigset_t handled;
    sigemptyset(&handled);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&handled, sig);
    posix_spawnattr_setsigdefault(&setup.attributes, &handled);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string arg0 = request.program;
    char* argv[] = {arg0.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, request.program.c_str(), &setup.actions, &setup.attributes,
                                   argv, envp.data());
    if (failed != 0) {
        throw std::runtime_error("cannot start " + request.program + ": " + std::strerror(failed));
    }
    if (request.interrupt) interrupt_when_traced(pid, trace, *request.interrupt);
    rusage usage{};
    bool ended = false;
    run.exit_code = wait_for(pid, 0, usage, ended);
    run.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.stdout_text = read_file(out);
    run.stderr_text = read_file(err);
    run.trace_text = read_file(trace);
    run.values_text = read_file(values);
    return run;
}

std::vector<std::vector<std::string>> trace_frames(const std::string& trace_text) {
    std::vector<std::vector<std::string>> frames(1);
    std::istringstream lines(trace_text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("frame ", 0) == 0) frames.emplace_back();
        frames.back().push_back(line);
    }
    return frames;
}

}  // namespace headless
