// The store's one writer: batches from every connection, gathered for a moment and written in one
// transaction, so that a thousand students do not each wait for a disk flush of their own. A
// batch is acknowledged only after the transaction that holds it has committed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "limits.hpp"
#include "store.hpp"

namespace hub {

// How a batch ended: stored (its lines are durable up to acked_seq) or refused, nothing of it
// acknowledged, with one line that says why. A batch the store cannot take for now (it is
// unavailable) is not ended: it is kept and tried again until it is stored or refused.
struct CommitResult {
    bool stored = false;
    std::int64_t acked_seq = 0;  // the highest seq of the batch's lines; 0 when it had none
    std::string refusal;         // empty when stored
    // Refused because the store could not take it (at a stop): not the batch's fault, its page
    // keeps the lines for later.
    bool unavailable = false;
};

// One connection's lines and session updates. `done` is called exactly once, on the writer's
// thread, outside its lock: it must be quick (post to the connection's strand) and must not
// destroy the Committer.
struct Batch {
    std::vector<StoredLine> lines;
    std::vector<SessionUpdate> updates;
    std::function<void(const CommitResult&)> done;
};

struct CommitterOptions {
    // After the first batch arrives, how long to wait for others to share its transaction.
    std::chrono::microseconds gather{2000};
    // Lines plus updates taken and not yet completed; add refuses beyond it.
    std::size_t max_pending_lines = kMaxPendingLines;
    // While the store is unavailable, the batches kept are tried again after the first wait,
    // doubled after each failure up to the longest.
    std::chrono::milliseconds first_retry{100};
    std::chrono::milliseconds longest_retry{2000};
};

class Committer {
  public:
    explicit Committer(std::unique_ptr<Store> store, CommitterOptions options = {});
    ~Committer();  // stop()
    Committer(const Committer&) = delete;
    Committer& operator=(const Committer&) = delete;

    // From any thread, never blocks on the disk. False when the batch would pass the limit of
    // pending lines or the committer has stopped: the batch is not taken (its `done` will not be
    // called) and the connection should stop reading until its acks come back, then add again.
    // A batch larger than the limit alone is never taken: callers split by message. The batch
    // is moved from only when taken: a refused one is left whole to be offered again.
    [[nodiscard]] bool add(Batch&& batch);

    // Whether the store was unavailable at the last commit and has not committed since, and
    // what it said. From any thread. While it is, the batches taken are kept (within the limit
    // of pending lines) and tried again by themselves; callers should take no new lines.
    bool store_down() const { return store_down_.load(); }
    std::string down_reason() const;

    // Runs `job` on the writer's thread, after the batches taken before it have been tried:
    // while the store is unavailable the job does not wait for those kept, and sees the store
    // without them (a rejoin then learns an earlier last line, and its page's resend of the rest
    // is taken as stored when they go in). A job that throws StoreUnavailable is kept and run
    // again after the retry waits (at a stop, once more, then reported); one that throws
    // anything else is reported on stderr and the writer goes on. Jobs must therefore do no
    // harm when run twice. False once stopped (the job is not run).
    bool run_maintenance(std::function<void(Store&)> job);

    // Commits what is pending, completes every batch taken, runs the jobs queued, joins the
    // thread. Later adds are refused. A store unavailable then is tried once more: what it
    // still cannot take is refused (the pages keep those lines). Idempotent; not from a
    // completion or a job.
    void stop();

  private:
    // A batch's outcome: stored, refused, or kept to be tried again (the store is unavailable).
    struct Outcome {
        CommitResult result;
        bool retry = false;
    };
    void run();
    std::vector<Outcome> commit(std::vector<Batch>& batches);  // one per batch

    std::unique_ptr<Store> store_;
    CommitterOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Batch> pending_;
    std::deque<std::function<void(Store&)>> jobs_;
    std::size_t pending_lines_ = 0;  // taken and not completed, in flight included
    bool stopping_ = false;
    // The writer sleeps until a first batch arrives (then a batch wakes it) or while it gathers
    // (then nothing does: a wake a batch would only put it back to sleep, thousands a second).
    bool gathering_ = false;
    // While the store is unavailable: when the kept batches are tried again, and the next wait.
    std::atomic<bool> store_down_{false};
    std::string down_reason_;  // under mutex_
    std::chrono::steady_clock::time_point retry_at_{};
    std::chrono::milliseconds retry_wait_{0};
    // Jobs the store was unavailable for, and when they are tried again.
    std::deque<std::function<void(Store&)>> kept_jobs_;
    std::chrono::steady_clock::time_point jobs_retry_at_{};
    std::chrono::milliseconds jobs_retry_wait_{0};
    std::mutex stop_mutex_;  // one stop() joins, the others wait for it
    std::thread thread_;     // last: started after everything it uses
};

}  // namespace hub
