#include "outputs/outputs.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <share.h>
#include <winerror.h>
#else
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>
#endif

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

#include "outputs/folder.hpp"
#include "run/open_file.hpp"
#include "run/report.hpp"
#if defined(_WIN32)
#include "run/windows_text.hpp"
#endif

namespace gfx {
namespace {

// The open outputs. Made once and never destroyed: a window thread or the signal thread may
// flush while static destructors run, after main returned. Its lock is never held during a
// write, only while the list is read or changed; an output closes (and goes) only after it has
// left the list, so the list never names a file that is gone.
struct Registry {
    std::mutex mutex;
    std::vector<OutputFile*> open;
    bool signals_started = false;
};

// How long report_when_ending waits for standard error to take a line.
constexpr int kReportWaitMs = 100;

// Takes `m` unless it stays busy until `deadline`. Tried again and again rather than waited
// for with a clock: only a process about to end waits here, and only this long.
bool lock_by(std::mutex& m, std::chrono::steady_clock::time_point deadline) {
    while (!m.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Registry& registry() {
    static Registry* const r = new Registry;
    return *r;
}

std::atomic<bool> g_exiting{false};

std::string cause_of(int error) {
    // Only a write that must not wait sees this: the one that puts out what a process about to
    // end holds.
    if (error == EAGAIN) return "nothing reads it (the pipe is full)";
    return std::strerror(error != 0 ? error : EIO);
}

std::string failure_line(std::string_view what, std::string_view path, std::string_view cause) {
    return "gfx: cannot write the " + std::string(what) + " " + std::string(path) + ": " +
           std::string(cause) + "\n";
}

void report(std::string_view what, std::string_view path, std::string_view cause) {
    std::string line = failure_line(what, path, cause);
    line.pop_back();
    report_line(line);
}

#if !defined(_WIN32)
// The signals that end a program from outside. Only those left at their default action and not
// blocked are taken over: an ignored SIGHUP (nohup) or a blocked one stays as the parent set it.
// SIGPIPE blocked in every thread also means that a write to a pipe whose reader has gone
// fails with EPIPE, reported in one line like any failed output (a program whose trace goes to
// `| head` is not ended silently); only a SIGPIPE sent to the process reaches the thread below.
void start_signal_thread_locked(Registry& r) {
    if (r.signals_started) return;
    r.signals_started = true;
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigset_t set;
    sigemptyset(&set);
    bool any = false;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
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

void report_when_ending(std::string_view line) {
#if defined(_WIN32)
    // A console's standard error does not fill up as a pipe nobody reads does; without one the
    // line goes to a message box.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    report_line(line);
#else
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    if (poll(&p, 1, kReportWaitMs) != 1 || (p.revents & POLLOUT) == 0) return;
    // A line is far shorter than a pipe's buffer: once there is room, the write does not wait.
    while (!line.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        if (n <= 0) return;
        line.remove_prefix(static_cast<std::size_t>(n));
    }
#endif
}

void flush_outputs() {
    std::vector<std::string> failures;
    {
        Registry& r = registry();
        const auto deadline = std::chrono::steady_clock::now() + kEndingWait;
        if (!lock_by(r.mutex, deadline)) return;  // another thread is ending the process already
        std::lock_guard list(r.mutex, std::adopt_lock);
        // With the output's lock taken.
        const auto flush_one = [&failures](OutputFile* o) {
            std::lock_guard lock(o->mutex_, std::adopt_lock);
            const bool was_failed = o->failed_;
            o->flush_for_ending_locked();
            if (o->failed_ && !was_failed) {
                failures.push_back(failure_line(o->what_, o->path_, cause_of(o->error_)));
            }
        };
        // No write begins any more; one under way finishes and lets go of its output.
        for (OutputFile* o : r.open) o->ending_.store(true);
        // The outputs that are free first, so that one stuck in a write costs the others
        // nothing; then, until the deadline, those that were busy. One still busy then is stuck
        // in its write, and what it holds cannot be written without waiting for it.
        std::vector<OutputFile*> busy;
        for (OutputFile* o : r.open) {
            if (o->mutex_.try_lock()) {
                flush_one(o);
            } else {
                busy.push_back(o);
            }
        }
        for (OutputFile* o : busy) {
            if (lock_by(o->mutex_, deadline)) flush_one(o);
        }
    }
    for (const std::string& line : failures) report_when_ending(line);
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

namespace {

// As fopen(path, "w"), holding the file: it is emptied only once the lock is taken. nullptr
// with errno set when it cannot be opened; `busy` when another program holds it.
std::FILE* open_held(const std::string& path, bool& busy) {
    busy = false;
#if defined(_WIN32)
    // Windows holds a file by its sharing mode: no other program may open it for writing. The C
    // library gives EACCES both for that and for a folder the user may not write in (Program
    // Files); the system's own code tells them apart.
    std::FILE* f = _wfsopen(wide_text(path).c_str(), L"wb", _SH_DENYWR);
    busy = f == nullptr && _doserrno == ERROR_SHARING_VIOLATION;
    return f;
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd == -1) return nullptr;
    // A file system without locks leaves the file unheld, as fopen would.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        busy = true;
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return f;
#endif
}

// Cuts the file off where its stream stands: a held text written over a longer one.
bool end_file_here(std::FILE* f) {
#if defined(_WIN32)
    const __int64 at = _ftelli64(f);
    return at >= 0 && _chsize_s(_fileno(f), at) == 0;
#else
    const off_t at = ftello(f);
    return at >= 0 && ftruncate(fileno(f), at) == 0;
#endif
}

// Whether the file can be written over in place (a file on disk, not a pipe or a terminal).
bool seekable(std::FILE* f) {
    struct stat st {};
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(std::string what, std::string path,
                                             std::string_view setting, bool write_through,
                                             bool exclusive) {
    if (const std::string problem = file_name_problem(path); !problem.empty()) {
        output_failed(what, path, problem + "; check " + std::string(setting));
    }
    bool busy = false;
    // Binary: the same bytes on every system (Windows' text mode would write "\r\n").
    std::FILE* f = exclusive ? open_held(path, busy) : open_file(path, "wb");
    if (f == nullptr) {
        const std::string cause =
            (busy ? std::string("another running program is writing it") : cause_of(errno)) +
            "; check " + std::string(setting);
        output_failed(what, path, cause);
    }
    std::unique_ptr<OutputFile> out(
        new OutputFile(std::move(what), std::move(path), f, write_through));
    Registry& r = registry();
    std::lock_guard list(r.mutex);
    r.open.push_back(out.get());
    start_signal_thread_locked(r);
    return out;
}

OutputFile::OutputFile(std::string what, std::string path, std::FILE* file, bool write_through)
    : what_(std::move(what)),
      path_(std::move(path)),
      write_through_(write_through),
      seekable_(write_through && seekable(file)),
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

bool OutputFile::put_held_locked() {
    if (held_in_file_) {
        held_in_file_ = false;  // there already: what follows goes after it
        return !failed_;
    }
    return put_locked(held_);
}

bool OutputFile::put_held_in_place_locked(std::size_t before) {
    if (failed_ || file_ == nullptr) return false;
    errno = 0;
    const bool placed =
        held_in_file_ ? std::fsetpos(file_, &held_at_) == 0 : std::fgetpos(file_, &held_at_) == 0;
    if (!placed) {
        failed_ = true;
        error_ = errno;
        return false;
    }
    if (!put_locked(held_) || !flush_locked()) return false;
    // The run's count only grows, so this is rare: the longer text's end must not stay behind.
    if (held_.size() < before && !end_file_here(file_)) {
        failed_ = true;
        error_ = errno;
        return false;
    }
    held_in_file_ = true;
    return true;
}

void OutputFile::flush_for_ending_locked() {
    if (frozen_) return;
    frozen_ = true;
    if (file_ == nullptr || failed_) return;
    // A pipe nobody reads takes what fits and no more: the process ends all the same.
#if !defined(_WIN32)
    const int fd = fileno(file_);
    if (const int flags = fcntl(fd, F_GETFL); flags != -1) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
#endif
    if (put_held_locked()) flush_locked();
    held_.clear();
}

void OutputFile::after_failure(bool newly_failed) {
    if (newly_failed) output_failed(what_, path_, cause_of(error_));
}

void OutputFile::write(std::string_view text) {
    if (ending_.load()) return;
    bool newly_failed = false;
    {
        std::lock_guard lock(mutex_);
        if (file_ == nullptr || frozen_ || failed_) return;
        const bool ok =
            put_held_locked() && put_locked(text) && (!write_through_ || flush_locked());
        held_.clear();
        newly_failed = !ok;
    }
    after_failure(newly_failed);
}

void OutputFile::hold(std::string text) {
    if (ending_.load()) return;
    bool newly_failed = false;
    {
        std::lock_guard lock(mutex_);
        if (file_ == nullptr || frozen_ || failed_) return;
        const std::size_t before = held_in_file_ ? held_.size() : 0;
        held_ = std::move(text);
        // A pipe keeps it here until the next write: it cannot be written over.
        if (seekable_) newly_failed = !put_held_in_place_locked(before);
    }
    after_failure(newly_failed);
}

void OutputFile::flush() {
    if (ending_.load()) return;
    bool newly_failed = false;
    {
        std::lock_guard lock(mutex_);
        if (file_ == nullptr || frozen_ || failed_) return;
        newly_failed = !(put_held_locked() && flush_locked());
        held_.clear();
    }
    after_failure(newly_failed);
}

void OutputFile::close() {
    bool newly_failed = false;
    {
        std::lock_guard lock(mutex_);
        if (file_ == nullptr) return;
        const bool was_failed = failed_;
        if (!frozen_ && !failed_ && put_held_locked()) flush_locked();
        held_.clear();
        errno = 0;
        // A failed stream may still hold what it could not write: that is reported already.
        if (std::fclose(file_) != 0 && !failed_) {
            failed_ = true;
            error_ = errno;
        }
        file_ = nullptr;
        newly_failed = failed_ && !was_failed;
    }
    {
        // Not while holding its own lock: flush_outputs takes the list's lock first.
        Registry& r = registry();
        std::lock_guard list(r.mutex);
        r.open.erase(std::remove(r.open.begin(), r.open.end(), this), r.open.end());
    }
    after_failure(newly_failed);
}

}  // namespace gfx
