#include "committer.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <utility>

namespace hub {
namespace {

std::size_t cost(const Batch& b) { return b.lines.size() + b.updates.size(); }

// One line a page can show: line breaks become spaces, cut to the reason's limit on a
// character boundary.
std::string refusal_line(const char* cause) {
    std::string line = "the hub cannot store lines: ";
    line += cause;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::size_t chars = 0, cut = 0;
    for (; cut < line.size(); ++cut) {
        if ((static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) continue;  // continuation byte
        if (chars == kMaxReasonChars) break;
        ++chars;
    }
    line.resize(cut);
    return line;
}

void complete(Batch& b, const CommitResult& result) {
    if (!b.done) return;
    // A completion that throws must not stop the writer for every other connection.
    try {
        b.done(result);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hub: a batch's completion threw: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "hub: a batch's completion threw\n");
    }
}

CommitResult stored(const Batch& b) {
    CommitResult r{.stored = true, .acked_seq = 0, .refusal = {}};
    for (const auto& line : b.lines) r.acked_seq = std::max(r.acked_seq, line.seq);
    return r;
}

// What an append came to: committed (no refusal), or refused with the line that says why, and
// whether the store was unavailable (then the same append may succeed later).
struct Attempt {
    std::string refusal;
    bool unavailable = false;
};

Attempt failed(const std::exception& e) {
    return {refusal_line(e.what()), dynamic_cast<const StoreUnavailable*>(&e) != nullptr};
}

// Appends the batches in one transaction.
Attempt try_append(Store& store, const std::vector<Batch*>& batches) {
    if (batches.size() == 1) {
        try {
            store.append(batches.front()->lines, batches.front()->updates);
            return {};
        } catch (const std::exception& e) {
            return failed(e);
        }
    }
    std::size_t n = 0;
    for (Batch* b : batches) n += b->lines.size();
    std::vector<StoredLine> lines;
    std::vector<SessionUpdate> updates;
    lines.reserve(n);
    // Moved, not copied; moved back when the group fails, to be tried again batch by batch.
    // A batch keeps its lines' seqs meanwhile: its result is made from them.
    for (Batch* b : batches) {
        for (auto& line : b->lines) lines.push_back({line.session, line.seq, std::move(line.text)});
        updates.insert(updates.end(), b->updates.begin(), b->updates.end());
    }
    try {
        store.append(lines, updates);
        return {};
    } catch (const std::exception& e) {
        std::size_t i = 0;
        for (Batch* b : batches)
            for (auto& line : b->lines) line.text = std::move(lines[i++].text);
        return failed(e);
    }
}

}  // namespace

Committer::Committer(std::unique_ptr<Store> store, CommitterOptions options)
    : store_(std::move(store)), options_(options), thread_([this] { run(); }) {}

Committer::~Committer() { stop(); }

bool Committer::add(Batch&& batch) {
    const std::size_t n = cost(batch);
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || n > options_.max_pending_lines ||
            pending_lines_ > options_.max_pending_lines - n)
            return false;
        pending_lines_ += n;
        wake = pending_.empty() && !gathering_;
        pending_.push_back(std::move(batch));
    }
    if (wake) wake_.notify_one();
    return true;
}

bool Committer::run_maintenance(std::function<void(Store&)> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void Committer::stop() {
    std::lock_guard stop_lock(stop_mutex_);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

std::string Committer::down_reason() const {
    std::lock_guard lock(mutex_);
    return down_reason_;
}

void Committer::run() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    // Batches kept while the store is unavailable wait for their retry time (new ones join them
    // meanwhile); a stop and the jobs do not wait.
    auto due = [&] { return !pending_.empty() && (!store_down_.load() || Clock::now() >= retry_at_); };
    auto jobs_due = [&] { return !kept_jobs_.empty() && (stopping_ || Clock::now() >= jobs_retry_at_); };
    auto ready = [&] { return stopping_ || !jobs_.empty() || due() || jobs_due(); };
    for (;;) {
        const bool batches_wait = store_down_.load() && !pending_.empty();
        if (batches_wait || !kept_jobs_.empty()) {
            auto until = kept_jobs_.empty() ? retry_at_ : jobs_retry_at_;
            if (batches_wait) until = std::min(until, retry_at_);
            wake_.wait_until(lock, until, ready);
        } else {
            wake_.wait(lock, ready);
        }
        if (!ready()) continue;
        if (pending_.empty() && jobs_.empty() && kept_jobs_.empty()) return;  // stopping, nothing left
        const bool commit_now = stopping_ ? !pending_.empty() : due();
        // Others arriving within the gather time share the transaction; a stop cuts it short.
        if (commit_now && !stopping_ && !store_down_.load()) {
            gathering_ = true;
            wake_.wait_for(lock, options_.gather, [&] { return stopping_; });
            gathering_ = false;
        }
        std::vector<Batch> batches = commit_now ? std::exchange(pending_, {}) : std::vector<Batch>{};
        std::deque<std::function<void(Store&)>> jobs = std::exchange(jobs_, {});
        const bool retrying_jobs = jobs_due();
        if (retrying_jobs) {
            // Those kept go first, in their order.
            std::move(jobs.begin(), jobs.end(), std::back_inserter(kept_jobs_));
            jobs = std::exchange(kept_jobs_, {});
        }
        lock.unlock();

        std::vector<Outcome> outcomes = commit(batches);
        lock.lock();
        // Batches the store could not take are kept, ahead of those added meanwhile, in their
        // order; at a stop they are refused instead (their pages keep the lines).
        std::vector<Batch> kept;
        std::vector<std::pair<Batch, CommitResult>> finished;
        std::size_t done = 0;
        for (std::size_t i = 0; i < batches.size(); ++i) {
            if (outcomes[i].retry && !stopping_) {
                down_reason_ = outcomes[i].result.refusal;
                kept.push_back(std::move(batches[i]));
                continue;
            }
            done += cost(batches[i]);
            outcomes[i].result.unavailable = outcomes[i].retry;
            finished.emplace_back(std::move(batches[i]), std::move(outcomes[i].result));
        }
        if (!kept.empty()) {
            retry_wait_ = retry_wait_.count() == 0 ? options_.first_retry
                                                   : std::min(retry_wait_ * 2, options_.longest_retry);
            retry_at_ = Clock::now() + retry_wait_;
            if (!store_down_.exchange(true))
                std::fprintf(stderr, "hub: lines are kept and tried again: %s\n", down_reason_.c_str());
            std::move(pending_.begin(), pending_.end(), std::back_inserter(kept));
            pending_ = std::move(kept);
        } else if (!batches.empty()) {
            // The store answered every batch (stored or refused on its own account): it is back.
            retry_wait_ = std::chrono::milliseconds(0);
            if (store_down_.exchange(false)) std::fprintf(stderr, "hub: the store takes lines again\n");
        }
        // The room is given back before the acks go out, so that a connection that stopped
        // reading and waits for its ack finds room when it adds again.
        pending_lines_ -= done;
        lock.unlock();
        for (auto& [batch, result] : finished) complete(batch, result);
        finished.clear();
        batches.clear();
        std::deque<std::function<void(Store&)>> unavailable;
        std::string why;
        for (auto& job : jobs) {
            try {
                job(*store_);
            } catch (const StoreUnavailable& e) {
                // An ended class or the retention's deletion must still happen: kept for later.
                why = e.what();
                unavailable.push_back(std::move(job));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "hub: maintenance failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "hub: maintenance failed\n");
            }
        }
        jobs.clear();
        lock.lock();
        if (!unavailable.empty()) {
            if (stopping_) {
                std::fprintf(stderr, "hub: %zu maintenance jobs not done at the stop: %s\n", unavailable.size(),
                             why.c_str());
            } else {
                jobs_retry_wait_ = jobs_retry_wait_.count() == 0 ? options_.first_retry
                                                                 : std::min(jobs_retry_wait_ * 2, options_.longest_retry);
                jobs_retry_at_ = Clock::now() + jobs_retry_wait_;
                std::move(unavailable.begin(), unavailable.end(), std::back_inserter(kept_jobs_));
            }
        } else if (retrying_jobs) {
            jobs_retry_wait_ = std::chrono::milliseconds(0);
        }
    }
}

std::vector<Committer::Outcome> Committer::commit(std::vector<Batch>& batches) {
    std::vector<Outcome> out;
    if (batches.empty()) return out;
    auto outcome = [](const Batch& b, const Attempt& a) {
        if (a.refusal.empty()) return Outcome{stored(b), false};
        return Outcome{CommitResult{.stored = false, .acked_seq = 0, .refusal = a.refusal}, a.unavailable};
    };
    std::vector<Batch*> all;
    for (auto& b : batches) all.push_back(&b);
    const Attempt group = try_append(*store_, all);
    // An unavailable store would fail each batch alone as well: they are all kept.
    if (group.refusal.empty() || group.unavailable || batches.size() == 1) {
        for (auto& b : batches) out.push_back(outcome(b, group));
        return out;
    }
    // One connection's bad batch (a line stored already with other text) must not refuse every
    // other connection that shared its transaction: each is tried alone.
    for (auto& b : batches) out.push_back(outcome(b, try_append(*store_, {&b})));
    return out;
}

}  // namespace hub
