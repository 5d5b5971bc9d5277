// Files the user asked for (the trace, a recording): never lost silently. Every write, flush
// and close is checked; the first failure of a file is reported in one line naming the file and
// the cause, and the run ends with kOutputFailed. While one is open, SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE sent to the process first put every complete line on disk, then end it as
// the signal would have; a write to a pipe whose reader has gone fails like any other write.
// A file written through (the values, a recording) also survives a process killed outright
// (SIGKILL, Windows' "End process"): each line reaches the system as it is made.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "run/exit_codes.hpp"

namespace gfx {

// Writes what every open output holds (a recording's counted run too) and flushes it, so that
// every complete line and frame is on disk. For a process about to end (a signal, a lost
// display): the outputs take no more writes afterwards, so nothing written later can reach the
// file and leave a line cut when the process ends. Safe from any thread, also while the program
// thread is writing (a line is never cut), and after main returned. A failure is reported, but
// the caller decides how the process ends.
//
// It never waits long: an output whose write is stuck (a pipe nobody reads) is left as it is
// after kEndingWait, and what the others hold is written only as far as it goes without
// waiting, so a signal or a lost display ends the process promptly whatever an output does.
void flush_outputs();
constexpr auto kEndingWait = std::chrono::milliseconds(300);

// One line on stderr for a process about to end: written only if it can be without waiting
// long (standard error may be a pipe nobody reads).
void report_when_ending(std::string_view line);

// Ends the run with `code` through std::exit, so that the layer's state closes the window and
// the outputs in order; an output that fails on the way out turns the code into kOutputFailed.
[[noreturn]] void end_run(int code);

// Called by the layer when the process is ending (its state's destructor runs at exit): from
// now on a failed output ends the process with std::_Exit(kOutputFailed), as exit is under way.
void outputs_exiting();

// One line on stderr, "gfx: cannot write the WHAT PATH: CAUSE", then the run ends with
// kOutputFailed (the other outputs are flushed and closed on the way out). Also for an output
// that is not an OutputFile (a PNG).
[[noreturn]] void output_failed(std::string_view what, std::string_view path,
                                std::string_view cause);

// One output file, written from the program thread; flush_outputs may reach it from any thread.
// All its state is guarded by a lock of its own, held while writing: a write that blocks holds
// up nothing but its own file.
class OutputFile {
  public:
    // Opens PATH for writing; when it cannot (or the system keeps its name for a device),
    // reports it ("...; check SETTING") and ends the run with kOutputFailed at once.
    // `write_through` hands every write to the system at once, and the held text too where the
    // file can be written over (a file, not a pipe): a killed process loses nothing that was
    // written or held. `exclusive`: the file is held (an advisory lock, or Windows' sharing mode)
    // while it is open, and one another running program holds is refused before it is emptied,
    // so two programs never write one file.
    static std::unique_ptr<OutputFile> open(std::string what, std::string path,
                                            std::string_view setting, bool write_through,
                                            bool exclusive = false);
    ~OutputFile();  // closes it (see close)
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes the held text (below), then `text`: whole lines.
    void write(std::string_view text = {});
    // The text written first by the next write, flush or close: a line still being counted
    // (the recorder's run of equal frames). Replaces what was held; written through, it is
    // written over the text held before, in place.
    void hold(std::string text);
    // Writes the held text and flushes the file.
    void flush();
    // Writes the held text, flushes and closes the file. Later calls, and writes, do nothing.
    void close();

    const std::string& path() const { return path_; }

  private:
    OutputFile(std::string what, std::string path, std::FILE* file, bool write_through);

    // With the lock held; false once the file has failed (the cause is kept).
    bool put_locked(std::string_view text);
    bool flush_locked();
    // With the lock held: the held text after the last write, unless it is in the file already.
    bool put_held_locked();
    // With the lock held, written through: the held text over the one of `before` bytes in the
    // file, or after the last write; then flushed.
    bool put_held_in_place_locked(std::size_t before);
    // With the lock held, for a process about to end: what it holds, written without waiting.
    void flush_for_ending_locked();
    // With the lock released: reports a failure seen under the lock and ends the run.
    void after_failure(bool newly_failed);
    friend void flush_outputs();

    const std::string what_;
    const std::string path_;
    const bool write_through_;
    const bool seekable_;  // a file on disk, not a pipe: a held text can be written over
    // Set by flush_outputs before it waits for this output's lock: later writes do not take
    // the lock again (they would be dropped after the flush anyway), so a thread writing in a
    // loop cannot keep the ending flush from ever getting it.
    std::atomic<bool> ending_{false};
    std::mutex mutex_;  // guards the rest
    std::FILE* file_ = nullptr;
    std::string held_;
    // Written through, where the file can be written over: the held text is in the file as it
    // stands (held_in_file_), from held_at_ to the end.
    bool held_in_file_ = false;
    std::fpos_t held_at_{};
    bool failed_ = false;  // reported; nothing more is written
    bool frozen_ = false;  // flush_outputs ran: the process is ending
    int error_ = 0;        // errno of the failure
};

}  // namespace gfx
