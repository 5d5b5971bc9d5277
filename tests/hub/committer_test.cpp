// The store's writer: batches from many threads stored exactly once and acknowledged only after
// their commit, grouped into one transaction, refused together when the store fails, kept and
// tried again while it is unavailable, bounded, and all completed when it stops. A fake store that can hold or fail its appends makes the grouping
// and the failures deterministic; the real SQLite store shows durability.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "temp_folder.hpp"
#include "committer.hpp"
#include "sqlite_store.hpp"

namespace fs = std::filesystem;
using hub::Batch;
using hub::Committer;
using hub::CommitResult;
using hub::SessionUpdate;
using hub::Store;
using hub::StoredLine;
using hub::StoreError;
using hub::StoreUnavailable;

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

// A fresh folder per test, removed after it (the tests' shared one), named as a path.
struct TempDir {
    headless::TempFolder folder{"committer_test"};
    const fs::path path{folder.path()};
};

// What the fake store saw, shared with the test (the fake itself belongs to the committer).
struct FakeState {
    std::mutex m;
    std::condition_variable cv;
    bool hold_first = false;  // the first append waits in the store until released
    bool first_entered = false, released = false;
    bool fail = false;  // every append throws while set
    bool unavailable = false;  // every append throws StoreUnavailable while set
    // The next append stores its lines, then throws StoreUnavailable: a commit whose answer a
    // lost connection took.
    bool lose_next_answer = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> order;  // lines as first stored
    std::vector<std::size_t> append_sizes;  // lines per append call, failed ones included
    std::set<std::pair<std::int64_t, std::int64_t>> stored;
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> texts;  // what was stored

    void release() {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
    void wait_first_entered() {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, kDeadline, [&] { return first_entered; }));
    }
};

// Stores lines in a set, takes a line stored already with the same text and refuses one with
// other text, as the real stores do; the rest of the interface is not the writer's.
class FakeStore : public Store {
  public:
    explicit FakeStore(std::shared_ptr<FakeState> s) : s_(std::move(s)) {}
    void append(std::span<const StoredLine> lines, std::span<const SessionUpdate>) override {
        std::unique_lock lock(s_->m);
        s_->append_sizes.push_back(lines.size());
        if (s_->hold_first && s_->append_sizes.size() == 1) {
            s_->first_entered = true;
            s_->cv.notify_all();
            s_->cv.wait(lock, [&] { return s_->released; });
        }
        if (s_->fail) throw StoreError("disk full\nsecond line");
        if (s_->unavailable) throw StoreUnavailable("the server is not running");
        for (const auto& l : lines)
            if (auto it = s_->texts.find({l.session, l.seq}); it != s_->texts.end() && it->second != l.text)
                throw StoreError("a line is stored already with other text");
        for (const auto& l : lines) {
            if (!s_->stored.insert({l.session, l.seq}).second) continue;
            s_->order.emplace_back(l.session, l.seq);
            s_->texts[{l.session, l.seq}] = l.text;
        }
        if (std::exchange(s_->lose_next_answer, false)) throw StoreUnavailable("the connection was lost");
    }
    hub::ClassRecord create_class(std::string_view, std::string_view, std::int64_t) override { no(); }
    std::optional<hub::ClassRecord> find_class(std::string_view) override { no(); }
    std::optional<hub::ClassRecord> find_class_by_id(std::int64_t) override { no(); }
    std::vector<hub::ClassRecord> open_classes() override { no(); }
    void end_class(std::int64_t, std::int64_t) override { no(); }
    hub::SessionRecord create_session(std::int64_t, std::string_view, std::string_view,
                                      std::string_view) override { no(); }
    std::vector<hub::SessionRecord> sessions(std::int64_t) override { no(); }
    std::string read_lines(std::int64_t, std::int64_t, std::size_t) override { no(); }
    bool put_link(std::string_view, std::string_view, std::string_view, std::int64_t) override { no(); }
    std::optional<std::pair<std::string, std::string>> link(std::string_view) override { no(); }
    std::size_t delete_before(std::int64_t) override { no(); }

  private:
    [[noreturn]] static void no() { throw StoreError("not in the fake"); }
    std::shared_ptr<FakeState> s_;
};

// Every completion by batch number; a second call of one is recorded as a fault.
struct Outcomes {
    std::mutex m;
    std::condition_variable cv;
    std::map<int, CommitResult> by_batch;
    int called_twice = 0;

    std::function<void(const CommitResult&)> for_batch(int id) {
        return [this, id](const CommitResult& r) {
            std::lock_guard lock(m);
            if (!by_batch.emplace(id, r).second) ++called_twice;
            cv.notify_all();
        };
    }
    bool wait_for_count(std::size_t n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, kDeadline, [&] { return by_batch.size() >= n; });
    }
    CommitResult get(int id) {
        std::lock_guard lock(m);
        return by_batch.at(id);
    }
};

std::vector<StoredLine> lines_of(std::int64_t session, std::int64_t first, std::int64_t count) {
    std::vector<StoredLine> out;
    for (std::int64_t s = first; s < first + count; ++s)
        out.push_back({session, s, "line " + std::to_string(s) + " of " + std::to_string(session)});
    return out;
}

struct FakeCommitter {
    std::shared_ptr<FakeState> state = std::make_shared<FakeState>();
    Outcomes outcomes;
    std::unique_ptr<Committer> committer;
    explicit FakeCommitter(bool hold_first, hub::CommitterOptions options = {}) {
        state->hold_first = hold_first;
        committer = std::make_unique<Committer>(std::make_unique<FakeStore>(state), options);
    }
    ~FakeCommitter() {
        state->release();  // a test that failed early must not leave the writer held
        committer.reset();
    }
    bool add(int id, std::vector<StoredLine> lines, std::vector<SessionUpdate> updates = {}) {
        return committer->add(Batch{std::move(lines), std::move(updates), outcomes.for_batch(id)});
    }
};

TEST(Committer, ManyThreadsStoreEveryLineOnceAndAckOnlyDurableLines) {
    constexpr int kThreads = 6, kBatches = 30, kLinesPerBatch = 5;
    TempDir dir;
    std::vector<std::int64_t> sessions;
    {
        auto setup = hub::open_sqlite_store(dir.path);
        auto cls = setup->create_class("K7Q2MD", "hash", 1);
        for (int t = 0; t < kThreads; ++t)
            sessions.push_back(setup->create_session(cls.id, "s" + std::to_string(t), "bspline", "r").id);
    }
    // Read by the completions, which all run on the writer's thread: what they find is committed.
    auto reader = hub::open_sqlite_store(dir.path);
    std::mutex m;
    std::map<std::pair<std::int64_t, std::int64_t>, int> calls;  // (session, first seq) -> calls
    std::vector<std::string> faults;
    {
        Committer committer(hub::open_sqlite_store(dir.path));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const std::int64_t session = sessions[t];
                for (int b = 0; b < kBatches; ++b) {
                    const std::int64_t first = 1 + std::int64_t{b} * kLinesPerBatch;
                    auto lines = lines_of(session, first, kLinesPerBatch);
                    std::string expected;
                    for (const auto& l : lines) expected += l.text + "\n";
                    Batch batch{lines, {{.session = session, .last_input_ms = first}},
                                [&, session, first, expected](const CommitResult& r) {
                                    std::string seen = reader->read_lines(session, first, 1 << 20);
                                    std::lock_guard lock(m);
                                    ++calls[{session, first}];
                                    if (!r.stored || r.acked_seq != first + kLinesPerBatch - 1)
                                        faults.push_back("not acked: " + r.refusal);
                                    if (seen.compare(0, expected.size(), expected) != 0)
                                        faults.push_back("acked before its lines were stored");
                                }};
                    ASSERT_TRUE(committer.add(std::move(batch)));
                }
            });
        }
        for (auto& th : threads) th.join();
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    ASSERT_EQ(calls.size(), std::size_t{kThreads * kBatches});
    for (const auto& [key, n] : calls) EXPECT_EQ(n, 1) << "session " << key.first << " seq " << key.second;

    reader.reset();
    auto reopened = hub::open_sqlite_store(dir.path);
    for (auto session : sessions) {
        std::string expected;
        for (const auto& l : lines_of(session, 1, kBatches * kLinesPerBatch)) expected += l.text + "\n";
        EXPECT_EQ(reopened->read_lines(session, 1, 1 << 20), expected);
    }
}

TEST(Committer, BatchesAddedDuringACommitShareTheNextTransaction) {
    FakeCommitter f(true);
    ASSERT_TRUE(f.add(0, lines_of(1, 1, 2)));
    f.state->wait_first_entered();
    ASSERT_TRUE(f.add(1, lines_of(2, 1, 3)));
    ASSERT_TRUE(f.add(2, lines_of(3, 1, 4)));
    ASSERT_TRUE(f.add(3, lines_of(4, 1, 5)));
    f.state->release();
    ASSERT_TRUE(f.outcomes.wait_for_count(4));
    for (int id = 0; id < 4; ++id) EXPECT_TRUE(f.outcomes.get(id).stored) << id;
    EXPECT_EQ(f.outcomes.get(3).acked_seq, 5);
    std::lock_guard lock(f.state->m);
    EXPECT_EQ(f.state->append_sizes, (std::vector<std::size_t>{2, 3 + 4 + 5}));
}

TEST(Committer, AFailedCommitAcksNothingRefusesEveryBatchAndTheWriterGoesOn) {
    FakeCommitter f(true);
    ASSERT_TRUE(f.add(0, lines_of(1, 1, 2)));
    f.state->wait_first_entered();
    {
        std::lock_guard lock(f.state->m);
        f.state->fail = true;  // the held append and the group behind it fail
    }
    ASSERT_TRUE(f.add(1, lines_of(2, 1, 3)));
    ASSERT_TRUE(f.add(2, lines_of(3, 1, 4)));
    f.state->release();
    ASSERT_TRUE(f.outcomes.wait_for_count(3));
    for (int id = 0; id < 3; ++id) {
        CommitResult r = f.outcomes.get(id);
        EXPECT_FALSE(r.stored) << id;
        EXPECT_EQ(r.acked_seq, 0) << id;
        EXPECT_EQ(r.refusal, "the hub cannot store lines: disk full second line") << id;
    }
    {
        std::lock_guard lock(f.state->m);
        EXPECT_TRUE(f.state->stored.empty());
        f.state->fail = false;
    }
    ASSERT_TRUE(f.add(3, lines_of(2, 1, 3)));  // the refused lines, sent again
    ASSERT_TRUE(f.outcomes.wait_for_count(4));
    EXPECT_TRUE(f.outcomes.get(3).stored);
    EXPECT_EQ(f.outcomes.get(3).acked_seq, 3);
    EXPECT_EQ(f.outcomes.called_twice, 0);
}

// A batch the store refuses on its own (a line stored already with other text) is refused alone: the others
// that shared its transaction are stored.
TEST(Committer, OneBadBatchIsRefusedWithoutTheOthersOfItsTransaction) {
    FakeCommitter f(true);
    ASSERT_TRUE(f.add(0, lines_of(1, 1, 2)));
    f.state->wait_first_entered();
    ASSERT_TRUE(f.add(1, lines_of(2, 1, 3)));
    auto clash = lines_of(1, 2, 2);
    clash[0].text = "other text";  // line 2 of session 1 is the held batch's, with its own text
    ASSERT_TRUE(f.add(2, clash));
    ASSERT_TRUE(f.add(3, lines_of(3, 1, 1)));
    f.state->release();
    ASSERT_TRUE(f.outcomes.wait_for_count(4));
    EXPECT_TRUE(f.outcomes.get(0).stored);
    EXPECT_TRUE(f.outcomes.get(1).stored);
    EXPECT_EQ(f.outcomes.get(2).refusal, "the hub cannot store lines: a line is stored already with other text");
    EXPECT_TRUE(f.outcomes.get(3).stored);
    std::lock_guard lock(f.state->m);
    EXPECT_EQ(f.state->stored.count({1, 3}), 0u);
    EXPECT_EQ(f.state->stored.size(), 2u + 3u + 1u);
    // The group failed before its batches were tried alone: they are stored with their text.
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> expected;
    for (const auto& l : lines_of(1, 1, 2)) expected[{l.session, l.seq}] = l.text;
    for (const auto& l : lines_of(2, 1, 3)) expected[{l.session, l.seq}] = l.text;
    for (const auto& l : lines_of(3, 1, 1)) expected[{l.session, l.seq}] = l.text;
    EXPECT_EQ(f.state->texts, expected);
}

TEST(Committer, PastThePendingLimitAddRefusesAtOnceAndTakesAgainAfterTheAcks) {
    FakeCommitter f(true);
    ASSERT_FALSE(f.add(9, lines_of(9, 1, hub::kMaxPendingLines + 1)));  // never fits
    ASSERT_TRUE(f.add(0, lines_of(1, 1, hub::kMaxPendingLines - 1)));
    f.state->wait_first_entered();
    // The store is held: an add that waited for room would never return.
    EXPECT_FALSE(f.add(1, lines_of(2, 1, 2)));
    EXPECT_FALSE(f.add(2, {}, {{.session = 2, .last_input_ms = 5}, {.session = 3, .last_input_ms = 5}}));
    // A batch not taken is left whole: the connection offers the same one again later.
    Batch kept{lines_of(2, 2, 2), {{.session = 2, .last_input_ms = 6}}, f.outcomes.for_batch(4)};
    EXPECT_FALSE(f.committer->add(std::move(kept)));
    EXPECT_TRUE(f.add(3, lines_of(2, 1, 1)));  // exactly up to the limit
    f.state->release();
    ASSERT_TRUE(f.outcomes.wait_for_count(2));
    ASSERT_EQ(kept.lines.size(), 2u);
    ASSERT_EQ(kept.updates.size(), 1u);
    ASSERT_TRUE(kept.done);
    EXPECT_TRUE(f.committer->add(std::move(kept)));  // room again once acked
    ASSERT_TRUE(f.outcomes.wait_for_count(3));
    EXPECT_EQ(f.outcomes.get(4).acked_seq, 3);
    {
        std::lock_guard lock(f.state->m);
        EXPECT_EQ(f.state->texts.at({2, 3}), "line 3 of 2");
    }
    std::lock_guard lock(f.outcomes.m);
    EXPECT_EQ(f.outcomes.by_batch.count(1) + f.outcomes.by_batch.count(2) + f.outcomes.by_batch.count(9), 0u)
        << "a batch that was not taken is never completed";
}

// A stop within the gather time (an hour here) commits at once and completes everything taken;
// a failing store at the stop refuses them instead, and so does one unavailable (the stop does
// not wait for it: the pages keep the lines). Nothing is taken after it.
TEST(Committer, StopCompletesEveryPendingBatch) {
    enum class Mode { works, fails, unavailable };
    for (Mode mode : {Mode::works, Mode::fails, Mode::unavailable}) {
        SCOPED_TRACE(mode == Mode::works ? "the store works" : mode == Mode::fails ? "the store fails" : "unavailable");
        FakeCommitter f(false, {.gather = std::chrono::hours(1), .first_retry = std::chrono::hours(1)});
        // Before any add: the writer has not touched the state yet.
        f.state->fail = mode == Mode::fails;
        f.state->unavailable = mode == Mode::unavailable;
        for (int id = 0; id < 5; ++id) ASSERT_TRUE(f.add(id, lines_of(id + 1, 1, 3)));
        f.committer->stop();
        {
            std::lock_guard lock(f.outcomes.m);
            ASSERT_EQ(f.outcomes.by_batch.size(), 5u);
            for (const auto& [id, r] : f.outcomes.by_batch) {
                EXPECT_EQ(r.stored, mode == Mode::works) << id;
                EXPECT_EQ(r.acked_seq, mode == Mode::works ? 3 : 0) << id;
                EXPECT_EQ(r.unavailable, mode == Mode::unavailable) << id;
            }
        }
        EXPECT_FALSE(f.add(7, lines_of(7, 1, 1)));
        EXPECT_FALSE(f.committer->run_maintenance([](Store&) {}));
        f.committer.reset();
        EXPECT_EQ(f.outcomes.by_batch.count(7), 0u);
        EXPECT_EQ(f.outcomes.called_twice, 0);
    }
}

bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// While the store is unavailable nothing is acknowledged; the batches are kept and tried again by
// themselves, new ones join them up to the limit of pending lines, and when the store is back
// they are all stored, each session's lines in order, each batch acknowledged once.
TEST(Committer, AnUnavailableStoreKeepsTheBatchesWithinTheLimitAndStoresThemWhenBack) {
    FakeCommitter f(true, {.max_pending_lines = 12,
                           .first_retry = std::chrono::milliseconds(1),
                           .longest_retry = std::chrono::milliseconds(4)});
    ASSERT_TRUE(f.add(0, lines_of(1, 1, 3)));
    f.state->wait_first_entered();
    {
        std::lock_guard lock(f.state->m);
        f.state->unavailable = true;
    }
    EXPECT_FALSE(f.committer->store_down());
    f.state->release();
    ASSERT_TRUE(eventually([&] { return f.committer->store_down(); }));
    EXPECT_NE(f.committer->down_reason().find("the server is not running"), std::string::npos)
        << f.committer->down_reason();
    ASSERT_TRUE(f.add(1, lines_of(1, 4, 2), {{.session = 1, .last_input_ms = 9}}));
    ASSERT_TRUE(f.add(2, lines_of(2, 1, 4)));
    ASSERT_TRUE(f.add(3, lines_of(1, 6, 1)));
    // 3 + 3 + 4 + 1 = 11 taken: one more fits, two do not.
    Batch over{lines_of(3, 1, 2), {}, f.outcomes.for_batch(5)};
    EXPECT_FALSE(f.committer->add(std::move(over)));
    ASSERT_EQ(over.lines.size(), 2u) << "a batch not taken is left whole";
    // Tried again and again, nothing completed meanwhile.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(f.state->m);
        return f.state->append_sizes.size() >= 6;
    }));
    {
        std::lock_guard lock(f.outcomes.m);
        EXPECT_TRUE(f.outcomes.by_batch.empty());
    }
    EXPECT_TRUE(f.committer->store_down());
    ASSERT_TRUE(f.add(4, lines_of(3, 1, 1)));
    {
        std::lock_guard lock(f.state->m);
        EXPECT_TRUE(f.state->stored.empty());
        f.state->unavailable = false;
    }
    ASSERT_TRUE(f.outcomes.wait_for_count(5));
    EXPECT_FALSE(f.committer->store_down());
    const std::map<int, std::int64_t> acked = {{0, 3}, {1, 5}, {2, 4}, {3, 6}, {4, 1}};
    for (const auto& [id, seq] : acked) {
        EXPECT_TRUE(f.outcomes.get(id).stored) << id;
        EXPECT_EQ(f.outcomes.get(id).acked_seq, seq) << id;
    }
    // Room again once they are acknowledged: the batch refused for room is taken.
    EXPECT_TRUE(f.committer->add(std::move(over)));
    ASSERT_TRUE(f.outcomes.wait_for_count(6));
    f.committer->stop();
    EXPECT_EQ(f.outcomes.called_twice, 0);
    std::lock_guard lock(f.state->m);
    std::map<std::int64_t, std::vector<std::int64_t>> seqs;
    for (const auto& [session, seq] : f.state->order) seqs[session].push_back(seq);
    EXPECT_EQ(seqs[1], (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(seqs[2], (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(seqs[3], (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(f.state->texts.at({3, 2}), "line 2 of 3");
}

// A commit whose answer was lost (the store kept the lines, the connection went): written again,
// the same lines are taken as stored, and the batch is acknowledged once.
TEST(Committer, ACommitWhoseAnswerWasLostIsWrittenAgainAndAckedOnce) {
    FakeCommitter f(false, {.first_retry = std::chrono::milliseconds(1)});
    f.state->lose_next_answer = true;  // before any add: the writer has not touched the state yet
    ASSERT_TRUE(f.add(0, lines_of(1, 1, 3)));
    ASSERT_TRUE(f.outcomes.wait_for_count(1));
    EXPECT_TRUE(f.outcomes.get(0).stored);
    EXPECT_EQ(f.outcomes.get(0).acked_seq, 3);
    ASSERT_TRUE(f.add(1, lines_of(1, 4, 1)));
    ASSERT_TRUE(f.outcomes.wait_for_count(2));
    f.committer->stop();
    EXPECT_EQ(f.outcomes.called_twice, 0);
    std::lock_guard lock(f.state->m);
    EXPECT_GE(f.state->append_sizes.size(), 3u);  // the lost one, its retry, the next
    EXPECT_EQ(f.state->order, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {1, 2}, {1, 3}, {1, 4}}));
}

TEST(Committer, MaintenanceRunsOnTheWriterAndAFailingJobDoesNotStopIt) {
    TempDir dir;
    std::int64_t class_id = 0;
    {
        auto setup = hub::open_sqlite_store(dir.path);
        auto cls = setup->create_class("K7Q2MD", "hash", 1);
        setup->end_class(cls.id, 10);
        class_id = cls.id;
    }
    Committer committer(hub::open_sqlite_store(dir.path));
    std::promise<std::size_t> deleted;
    ASSERT_TRUE(committer.run_maintenance([](Store&) { throw StoreError("database is locked"); }));
    ASSERT_TRUE(committer.run_maintenance([&](Store& s) { deleted.set_value(s.delete_before(20)); }));
    auto result = deleted.get_future();
    ASSERT_EQ(result.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(result.get(), 1u);
    committer.stop();
    EXPECT_EQ(hub::open_sqlite_store(dir.path)->sessions(class_id).size(), 0u);
    EXPECT_FALSE(hub::open_sqlite_store(dir.path)->find_class("K7Q2MD"));
}

// A job the store was unavailable for (a class ended, the retention's deletion) is not lost: it
// runs again until the store takes it; one that fails otherwise is not repeated;
// at a stop the store is asked once more, and the stop does not wait for it.
TEST(Committer, AJobTheStoreWasUnavailableForRunsAgainWhenItIsBack) {
    hub::CommitterOptions options;
    options.first_retry = std::chrono::milliseconds(5);
    options.longest_retry = std::chrono::milliseconds(20);
    FakeCommitter f(false, options);
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> done;
    int down_for = 3, refused = 0;
    auto job = [&](std::string name, bool needs_store) {
        return [&, name, needs_store](Store&) {
            std::lock_guard lock(m);
            if (needs_store && down_for > 0) {
                --down_for;
                throw StoreUnavailable("the server is not running");
            }
            if (!needs_store) {
                ++refused;
                throw StoreError("no such table");
            }
            done.push_back(name);
            cv.notify_all();
        };
    };
    ASSERT_TRUE(f.committer->run_maintenance(job("end class 1", true)));
    ASSERT_TRUE(f.committer->run_maintenance(job("broken", false)));
    ASSERT_TRUE(f.committer->run_maintenance(job("retention", true)));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, kDeadline, [&] { return done.size() == 2; }));
        std::sort(done.begin(), done.end());  // each once; their order is not kept across retries
        EXPECT_EQ(done, (std::vector<std::string>{"end class 1", "retention"}));
        EXPECT_EQ(refused, 1);
        down_for = 1000000;
    }
    ASSERT_TRUE(f.committer->run_maintenance(job("end class 2", true)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f.committer->stop();  // tries it once more and reports it: the stop ends
    std::lock_guard lock(m);
    EXPECT_EQ(done.size(), 2u);
    EXPECT_EQ(refused, 1);
}

}  // namespace
