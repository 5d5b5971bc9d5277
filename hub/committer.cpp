#include "committer.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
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

// Appends the batches in one transaction; an empty string when it committed, else the refusal.
std::string try_append(Store& store, const std::vector<Batch*>& batches) {
    if (batches.size() == 1) {
        try {
            store.append(batches.front()->lines, batches.front()->updates);
            return {};
        } catch (const std::exception& e) {
            return refusal_line(e.what());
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
        return refusal_line(e.what());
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

void Committer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !pending_.empty() || !jobs_.empty(); });
        if (pending_.empty() && jobs_.empty()) return;  // stopping, nothing left
        // Others arriving within the gather time share the transaction; a stop cuts it short.
        if (!stopping_ && !pending_.empty()) {
            gathering_ = true;
            wake_.wait_for(lock, options_.gather, [&] { return stopping_; });
            gathering_ = false;
        }
        std::vector<Batch> batches = std::exchange(pending_, {});
        std::deque<std::function<void(Store&)>> jobs = std::exchange(jobs_, {});
        lock.unlock();

        std::vector<CommitResult> results = commit(batches);
        std::size_t done = 0;
        for (const auto& b : batches) done += cost(b);
        // The room is given back before the acks go out, so that a connection that stopped
        // reading and waits for its ack finds room when it adds again.
        lock.lock();
        pending_lines_ -= done;
        lock.unlock();
        for (std::size_t i = 0; i < batches.size(); ++i) complete(batches[i], results[i]);
        batches.clear();
        for (auto& job : jobs) {
            try {
                job(*store_);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "hub: maintenance failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "hub: maintenance failed\n");
            }
        }
        lock.lock();
    }
}

std::vector<CommitResult> Committer::commit(std::vector<Batch>& batches) {
    std::vector<CommitResult> results;
    if (batches.empty()) return results;
    std::vector<Batch*> all;
    for (auto& b : batches) all.push_back(&b);
    std::string refusal = try_append(*store_, all);
    if (refusal.empty() || batches.size() == 1) {
        for (auto& b : batches)
            results.push_back(refusal.empty() ? stored(b) : CommitResult{.stored = false, .acked_seq = 0, .refusal = refusal});
        return results;
    }
    // One connection's bad batch (a line stored already, after a reconnect raced its old
    // connection) must not refuse every other connection that shared its transaction: each is
    // tried alone. When the disk is at fault they all fail again and all are refused.
    for (auto& b : batches) {
        std::string alone = try_append(*store_, {&b});
        results.push_back(alone.empty() ? stored(b) : CommitResult{.stored = false, .acked_seq = 0, .refusal = alone});
    }
    return results;
}

}  // namespace hub
