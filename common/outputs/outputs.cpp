#include "outputs/outputs.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "run/report.hpp"

namespace gfx {
namespace {

// The open outputs. Made once and never destroyed: a window thread or the signal thread may
// flush while static destructors run, after main returned.
struct Registry {
    std::mutex mutex;
    std::vector<OutputFile*> open;
    bool signals_started = false;
};

Registry& registry() {
    static Registry* const r = new Registry;
    return *r;
}

std::atomic<bool> g_exiting{false};

std::string cause_of(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

void report(std::string_view what, std::string_view path, std::string_view cause) {
    report_line("gfx: cannot write the " + std::string(what) + " " + std::string(path) + ": " +
                std::string(cause));
}

#if !defined(_WIN32)
// The signals that end a program from outside. Only those left at their default action and not
// blocked are taken over: an ignored SIGHUP (nohup) or a blocked one stays as the parent set it.
void start_signal_thread_locked(Registry& r) {
    if (r.signals_started) return;
    r.signals_started = true;
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigset_t set;
    sigemptyset(&set);
    bool any = false;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (sigaction(sig, nullptr, &action) != 0) continue;
        if ((action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_DFL) continue;
        if (sigismember(&blocked, sig) == 1) continue;
        sigaddset(&set, sig);
        any = true;
    }
    if (!any) return;
    // Blocked here, before the layer starts any thread, so every later thread inherits the mask
    // and the signals reach only the thread below, where flushing is not limited to
    // async-signal-safe calls.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
        std::thread([set] {
            int sig = 0;
            while (sigwait(&set, &sig) != 0) {
            }
            flush_outputs();
            // End as the signal would have: its default action, from this thread.
            signal(sig, SIG_DFL);
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, sig);
            pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
            raise(sig);
            std::_Exit(kSignalBase + sig);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the signals keep their default action, as without outputs.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}
#else
// Windows has no such signals: Ctrl+C and the closing of a console reach a console program as
// console events, taken from the start (outputs/console_events_windows.cpp).
void start_signal_thread_locked(Registry& r) {
    r.signals_started = true;
}
#endif

}  // namespace

void flush_outputs() {
    struct Failure {
        std::string what, path, cause;
    };
    std::vector<Failure> failures;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (OutputFile* o : r.open) {
            if (o->frozen_) continue;
            const bool was_failed = o->failed_;
            if (o->put_locked(o->held_)) o->flush_locked();
            o->held_.clear();
            o->frozen_ = true;
            if (o->failed_ && !was_failed) {
                failures.push_back({o->what_, o->path_, cause_of(o->error_)});
            }
        }
    }
    for (const Failure& f : failures) report(f.what, f.path, f.cause);
}

void end_run(int code) {
    if (g_exiting.exchange(true)) {
        // Already on the way out (a destructor at exit): std::exit may not run twice.
        flush_outputs();
        std::fflush(stdout);
        std::_Exit(code);
    }
    std::exit(code);
}

void outputs_exiting() {
    g_exiting.store(true);
}

void output_failed(std::string_view what, std::string_view path, std::string_view cause) {
    report(what, path, cause);
    // The other outputs are flushed and closed by the layer's state on the way out.
    end_run(kOutputFailed);
}

std::unique_ptr<OutputFile> OutputFile::open(std::string what, std::string path,
                                             std::string_view setting, bool flush_each_write) {
    // Binary: the same bytes on every system (Windows' text mode would write "\r\n").
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        const std::string cause = cause_of(errno) + "; check " + std::string(setting);
        output_failed(what, path, cause);
    }
    std::unique_ptr<OutputFile> out(
        new OutputFile(std::move(what), std::move(path), f, flush_each_write));
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.open.push_back(out.get());
    start_signal_thread_locked(r);
    return out;
}

OutputFile::OutputFile(std::string what, std::string path, std::FILE* file, bool flush_each_write)
    : what_(std::move(what)),
      path_(std::move(path)),
      flush_each_write_(flush_each_write),
      file_(file) {}

OutputFile::~OutputFile() {
    close();
}

bool OutputFile::put_locked(std::string_view text) {
    if (failed_ || file_ == nullptr) return false;
    if (text.empty()) return true;
    errno = 0;
    const std::size_t n = std::fwrite(text.data(), 1, text.size(), file_);
    if (n == text.size() && std::ferror(file_) == 0) return true;
    failed_ = true;
    error_ = errno;
    return false;
}

bool OutputFile::flush_locked() {
    if (failed_ || file_ == nullptr) return false;
    errno = 0;
    if (std::fflush(file_) == 0) return true;
    failed_ = true;
    error_ = errno;
    return false;
}

void OutputFile::after_failure(bool newly_failed) {
    if (newly_failed) output_failed(what_, path_, cause_of(error_));
}

void OutputFile::write(std::string_view text) {
    bool newly_failed = false;
    {
        std::lock_guard lock(registry().mutex);
        if (file_ == nullptr || frozen_ || failed_) return;
        const bool ok =
            put_locked(held_) && put_locked(text) && (!flush_each_write_ || flush_locked());
        held_.clear();
        newly_failed = !ok;
    }
    after_failure(newly_failed);
}

void OutputFile::hold(std::string text) {
    std::lock_guard lock(registry().mutex);
    if (file_ == nullptr || frozen_ || failed_) return;
    held_ = std::move(text);
}

void OutputFile::flush() {
    bool newly_failed = false;
    {
        std::lock_guard lock(registry().mutex);
        if (file_ == nullptr || frozen_ || failed_) return;
        newly_failed = !(put_locked(held_) && flush_locked());
        held_.clear();
    }
    after_failure(newly_failed);
}

void OutputFile::close() {
    bool newly_failed = false;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (file_ == nullptr) return;
        const bool was_failed = failed_;
        if (!frozen_ && !failed_ && put_locked(held_)) flush_locked();
        held_.clear();
        errno = 0;
        // A failed stream may still hold what it could not write: that is reported already.
        if (std::fclose(file_) != 0 && !failed_) {
            failed_ = true;
            error_ = errno;
        }
        file_ = nullptr;
        r.open.erase(std::remove(r.open.begin(), r.open.end(), this), r.open.end());
        newly_failed = failed_ && !was_failed;
    }
    after_failure(newly_failed);
}

}  // namespace gfx
