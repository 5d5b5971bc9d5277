// A class without network or disk: connections are recording peers, the store's reader is a
// queue of jobs run when the test says, so that a commit can land in the middle of a teacher's
// catch-up exactly where it hurts. And what each address may do (HubState).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bus.hpp"
#include "classroom.hpp"
#include "hub_state.hpp"
#include "limits.hpp"
#include "protocol.hpp"

namespace {

using hub::Classroom;
using hub::SessionRecord;

class RecordingPeer : public hub::Peer {
  public:
    explicit RecordingPeer(std::size_t capacity = SIZE_MAX) : capacity_(capacity) {}
    bool send(std::string text) override {
        if (text.size() > capacity_) return false;
        capacity_ -= text.size();
        messages.push_back(std::move(text));
        return true;
    }
    bool send_binary(std::string bytes) override {
        binary.push_back(std::move(bytes));
        return true;
    }
    void send_urgent(std::string text) override { messages.push_back(std::move(text)); }
    void refuse(std::string reason) override { refusals.push_back(std::move(reason)); }

    std::vector<std::string> messages, binary, refusals;

    // The student's lines this peer got in student-lines messages, in the order they came.
    std::vector<std::string> lines_of(std::int64_t sid, std::int64_t* first = nullptr) const {
        std::vector<std::string> out;
        std::int64_t next = 0;
        for (const auto& m : messages) {
            auto parsed = hub::parse(m);
            auto* msg = std::get_if<hub::Message>(&parsed);
            if (!msg) continue;
            auto* sl = std::get_if<hub::StudentLines>(msg);
            if (!sl || sl->sid != sid) continue;
            if (out.empty() && first) *first = sl->first_seq;
            EXPECT_TRUE(out.empty() || sl->first_seq == next) << "a gap or a duplicate at " << sl->first_seq;
            out.insert(out.end(), sl->lines.begin(), sl->lines.end());
            next = sl->first_seq + static_cast<std::int64_t>(sl->lines.size());
        }
        return out;
    }
    bool got(const std::string& text) const {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

  private:
    std::size_t capacity_;
};

// The store as the reader sees it: lines by session. `after_read` runs once a read has its
// answer and before the class gets it, as a commit on the writer's thread would.
class LinesStore : public hub::Store {
  public:
    std::map<std::int64_t, std::vector<std::string>> lines;
    std::function<void()> after_read;
    bool away = false;  // every read throws StoreUnavailable while set

    std::string read_lines(std::int64_t session, std::int64_t from_seq, std::size_t max_bytes) override {
        if (away) throw hub::StoreUnavailable("the server is not running");
        std::string out;
        const auto& l = lines[session];
        for (auto s = from_seq; s >= 1 && s <= static_cast<std::int64_t>(l.size()); ++s) {
            const auto& line = l[static_cast<std::size_t>(s - 1)];
            if (out.size() + line.size() + 1 > max_bytes) break;
            out += line + "\n";
        }
        if (after_read) std::exchange(after_read, nullptr)();
        return out;
    }
    hub::ClassRecord create_class(std::string_view, std::string_view, std::int64_t) override { no(); }
    std::optional<hub::ClassRecord> find_class(std::string_view) override { no(); }
    std::optional<hub::ClassRecord> find_class_by_id(std::int64_t) override { no(); }
    std::vector<hub::ClassRecord> open_classes() override { no(); }
    void end_class(std::int64_t, std::int64_t) override { no(); }
    SessionRecord create_session(std::int64_t, std::string_view, std::string_view, std::string_view) override { no(); }
    std::vector<SessionRecord> sessions(std::int64_t) override { no(); }
    void append(std::span<const hub::StoredLine>, std::span<const hub::SessionUpdate>) override { no(); }
    bool put_link(std::string_view, std::string_view, std::string_view, std::int64_t) override { no(); }
    std::optional<std::pair<std::string, std::string>> link(std::string_view) override { no(); }
    std::size_t delete_before(std::int64_t) override { no(); }

  private:
    [[noreturn]] static void no() { throw hub::StoreError("not in the fake"); }
};

struct ClassFixture : ::testing::Test {
    LinesStore store;
    std::deque<std::function<void(hub::Store&)>> reads;
    std::shared_ptr<Classroom> room = std::make_shared<Classroom>(
        hub::ClassRecord{.id = 7, .code = "K7Q2MD", .key_hash = "h", .created_ms = 0, .ended_ms = {}},
        std::vector<SessionRecord>{},
        [this](std::function<void(hub::Store&)> job) {
            reads.push_back(std::move(job));
            return true;
        });

    void run_reads() {
        while (!reads.empty()) {
            auto job = std::move(reads.front());
            reads.pop_front();
            job(store);
        }
    }
    SessionRecord session(std::int64_t sid, std::string name = "Ana") {
        SessionRecord s;
        s.id = sid;
        s.class_id = 7;
        s.name = std::move(name);
        s.program = "cubic_bezier";
        return s;
    }
    // Lines first..last stored and reported durable, as the writer does after a commit.
    void commit(std::int64_t sid, std::int64_t first, std::int64_t last) {
        std::vector<std::string> batch;
        for (auto s = first; s <= last; ++s) batch.push_back("line " + std::to_string(s));
        auto& l = store.lines[sid];
        l.insert(l.end(), batch.begin(), batch.end());
        room->lines_durable(sid, first, batch, 1000);
    }
    static std::vector<std::string> expected(std::int64_t first, std::int64_t last) {
        std::vector<std::string> out;
        for (auto s = first; s <= last; ++s) out.push_back("line " + std::to_string(s));
        return out;
    }
};

TEST_F(ClassFixture, AWatchGetsTheStoredLinesThenLiveOnesEachOnce) {
    auto ana = std::make_shared<RecordingPeer>();
    auto teacher = std::make_shared<RecordingPeer>();
    ASSERT_EQ(room->attach_student(session(1), ana), "");
    room->attach_teacher(teacher, std::nullopt);
    commit(1, 1, 10);
    ASSERT_EQ(room->watch(teacher.get(), 1, 1), "");
    EXPECT_TRUE(ana->got("watched 1"));
    commit(1, 11, 12);  // while the catch-up has not read yet: the store has them
    run_reads();
    commit(1, 13, 15);  // live
    EXPECT_EQ(teacher->lines_of(1), expected(1, 15));
}

TEST_F(ClassFixture, ACommitLandingWhileTheCatchUpReadsTheEndIsNotLost) {
    auto teacher = std::make_shared<RecordingPeer>();
    room->attach_student(session(1), std::make_shared<RecordingPeer>());
    room->attach_teacher(teacher, std::nullopt);
    commit(1, 1, 10);
    room->watch(teacher.get(), 1, 1);
    // The first read gives 1..10; the second finds the end, and just then 11..12 commit: their
    // fan-out arrives while the watch is still catching up.
    int reads_seen = 0;
    store.after_read = [&] {
        ++reads_seen;
        store.after_read = [&] {
            ++reads_seen;
            commit(1, 11, 12);
        };
    };
    run_reads();
    EXPECT_GE(reads_seen, 2);
    commit(1, 13, 13);
    EXPECT_EQ(teacher->lines_of(1), expected(1, 13));
}

// A read of a watch that fails (the store away) is tried again at the class's next tick, not at
// once: at once, the reader thread would spin and write a line a try for as long as it is away.
TEST_F(ClassFixture, AFailedCatchUpReadWaitsForTheNextTick) {
    auto teacher = std::make_shared<RecordingPeer>();
    room->attach_student(session(1), std::make_shared<RecordingPeer>());
    room->attach_teacher(teacher, std::nullopt);
    commit(1, 1, 10);
    store.away = true;
    room->watch(teacher.get(), 1, 1);
    ASSERT_EQ(reads.size(), 1u);
    auto job = std::move(reads.front());
    reads.pop_front();
    job(store);
    EXPECT_TRUE(reads.empty()) << "read again at once";
    room->tick();  // still away: one more try a tick
    ASSERT_EQ(reads.size(), 1u);
    job = std::move(reads.front());
    reads.pop_front();
    job(store);
    EXPECT_TRUE(reads.empty());
    store.away = false;
    commit(1, 11, 12);
    room->tick();
    run_reads();
    commit(1, 13, 14);
    EXPECT_EQ(teacher->lines_of(1), expected(1, 14));
}

TEST_F(ClassFixture, WatchingFromALaterLineGivesTheRestOnly) {
    auto teacher = std::make_shared<RecordingPeer>();
    room->attach_student(session(1), std::make_shared<RecordingPeer>());
    room->attach_teacher(teacher, std::nullopt);
    commit(1, 1, 20);
    room->watch(teacher.get(), 1, 15);
    run_reads();
    std::int64_t first = 0;
    EXPECT_EQ(teacher->lines_of(1, &first), expected(15, 20));
    EXPECT_EQ(first, 15);
}

TEST_F(ClassFixture, ALongSessionComesInMessagesWithinTheLimits) {
    auto teacher = std::make_shared<RecordingPeer>();
    room->attach_student(session(1), std::make_shared<RecordingPeer>());
    room->attach_teacher(teacher, std::nullopt);
    commit(1, 1, 10000);  // short lines: more than a message's line count
    room->watch(teacher.get(), 1, 1);
    run_reads();
    EXPECT_EQ(teacher->lines_of(1), expected(1, 10000));
    for (const auto& m : teacher->messages) {
        EXPECT_LE(m.size(), hub::kMaxMessageBytes);
        EXPECT_LE(static_cast<std::size_t>(std::count(m.begin(), m.end(), '\n')), hub::kMaxMessageLines + 1);
    }
}

TEST_F(ClassFixture, ATeacherTooSlowForLiveLinesIsToldAndDropped) {
    auto ana = std::make_shared<RecordingPeer>();
    auto slow = std::make_shared<RecordingPeer>(2000);  // a queue that fills
    room->attach_student(session(1), ana);
    room->attach_teacher(slow, std::nullopt);
    room->watch(slow.get(), 1, 1);
    run_reads();  // live at once: nothing stored
    for (int i = 0; i < 100; ++i) commit(1, i * 10 + 1, i * 10 + 10);
    EXPECT_EQ(std::count(slow->messages.begin(), slow->messages.end(), "lagging"), 1);
    EXPECT_EQ(ana->messages.back(), "watched 0");  // nobody watches now: the page may batch again
    // Watching again catches up from the store.
    auto fast = std::make_shared<RecordingPeer>();
    room->attach_teacher(fast, std::nullopt);
    room->watch(fast.get(), 1, 1);
    run_reads();
    EXPECT_EQ(fast->lines_of(1), expected(1, 1000));
}

TEST_F(ClassFixture, ASessionOpenedAgainLeavesItsOldConnection) {
    auto old_peer = std::make_shared<RecordingPeer>();
    auto new_peer = std::make_shared<RecordingPeer>();
    auto teacher = std::make_shared<RecordingPeer>();
    room->attach_teacher(teacher, std::nullopt);
    room->pause("Look at the board");
    room->attach_student(session(1), old_peer);
    EXPECT_TRUE(old_peer->got("pause \"Look at the board\""));  // a student joining a paused class
    room->attach_student(session(1), new_peer);
    ASSERT_EQ(old_peer->refusals.size(), 1u);
    EXPECT_NE(old_peer->refusals[0].find("another connection"), std::string::npos);
    room->detach_student(1, old_peer.get());  // the old one closing changes nothing
    room->tick();
    EXPECT_NE(teacher->messages.back().find(" connected "), std::string::npos) << teacher->messages.back();
    room->detach_student(1, new_peer.get());
    EXPECT_NE(teacher->messages.back().find(" offline "), std::string::npos);
}

TEST_F(ClassFixture, AFullOrEndedClassTakesNoStudent) {
    std::vector<std::shared_ptr<RecordingPeer>> peers;
    for (std::size_t i = 1; i <= hub::kMaxStudentsPerClass; ++i) {
        peers.push_back(std::make_shared<RecordingPeer>());
        ASSERT_EQ(room->attach_student(session(static_cast<std::int64_t>(i)), peers.back()), "");
    }
    EXPECT_NE(room->can_join(), "");
    auto late = std::make_shared<RecordingPeer>();
    EXPECT_NE(room->attach_student(session(1000), late), "");
    EXPECT_EQ(room->attach_student(session(3), late), "");  // a rejoin keeps its place
    room->end("the teacher ended the class");
    EXPECT_EQ(peers[0]->refusals, std::vector<std::string>{"the teacher ended the class"});
    EXPECT_EQ(room->can_join(), "the class has ended");
    EXPECT_NE(room->attach_student(session(3), std::make_shared<RecordingPeer>()), "");
}

TEST_F(ClassFixture, PicturesGoToTeachersAndOnlyConnectedStudentsKeepOne) {
    auto ana = std::make_shared<RecordingPeer>();
    auto t1 = std::make_shared<RecordingPeer>();
    room->attach_teacher(t1, std::nullopt);
    room->attach_student(session(258), ana);
    room->picture(258, "PNG-1");
    const std::string tagged = std::string("\x02\x01\0\0\0\0\0\0", 8) + "PNG-1";  // 258, little-endian
    EXPECT_EQ(t1->binary, std::vector<std::string>{tagged});
    auto t2 = std::make_shared<RecordingPeer>();
    room->attach_teacher(t2, std::nullopt);
    EXPECT_EQ(t2->binary, std::vector<std::string>{tagged});  // the latest, for a teacher arriving
    room->detach_student(258, ana.get());
    auto t3 = std::make_shared<RecordingPeer>();
    room->attach_teacher(t3, std::nullopt);
    EXPECT_TRUE(t3->binary.empty());
}

TEST_F(ClassFixture, ClassCommandsReachConnectedStudentsOnly) {
    auto ana = std::make_shared<RecordingPeer>();
    auto bo = std::make_shared<RecordingPeer>();
    room->attach_student(session(1), ana);
    room->attach_student(session(2, "Bo"), bo);
    room->detach_student(2, bo.get());
    room->send_to_class(hub::Start{"bspline", hub::FromSeed{42}});
    room->resume();
    EXPECT_TRUE(ana->got("start bspline seed 42"));
    EXPECT_TRUE(ana->got("resume"));
    EXPECT_FALSE(bo->got("start bspline seed 42"));
}

// --- Two nodes holding the same class on one store, their bus a queue the test delivers or
// loses (core NATS may lose news; the store has the lines).

class QueueBus : public hub::Bus {
  public:
    explicit QueueBus(std::string node) : node_(std::move(node)) {}
    const std::string& node() const override { return node_; }
    void publish(std::int64_t class_id, const hub::BusMessage& m) override {
        EXPECT_EQ(class_id, 7);
        sent.push_back(hub::encode_bus(m));  // as it goes on the wire
    }
    void subscribe(std::int64_t) override {}
    void unsubscribe(std::int64_t) override {}
    std::deque<std::string> sent;

  private:
    std::string node_;
};

class SharedStore : public LinesStore {
  public:
    std::vector<SessionRecord> all;
    std::vector<SessionRecord> sessions(std::int64_t) override {
        if (away) throw hub::StoreUnavailable("the server is not running");
        auto out = all;
        for (auto& s : out) s.last_seq = static_cast<std::int64_t>(lines[s.id].size());
        return out;
    }
};

struct TwoNodes : ::testing::Test {
    struct Node {
        explicit Node(const std::string& name) : bus(name) {}
        QueueBus bus;
        std::deque<std::function<void(hub::Store&)>> reads;
        std::shared_ptr<Classroom> room;
    };
    SharedStore store;
    Node a{"nodea"}, b{"nodeb"};

    TwoNodes() {
        for (Node* n : {&a, &b})
            n->room = std::make_shared<Classroom>(
                hub::ClassRecord{.id = 7, .code = "K7Q2MD", .key_hash = "h", .created_ms = 0, .ended_ms = {}},
                std::vector<SessionRecord>{},
                [n](std::function<void(hub::Store&)> job) {
                    n->reads.push_back(std::move(job));
                    return true;
                },
                &n->bus);
    }
    // What each node published reaches the other; `lose` drops the news of these kinds.
    void deliver(const std::vector<std::string>& lose = {}) {
        for (int round = 0; round < 4; ++round)
            for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}})
                while (!from->bus.sent.empty()) {
                    auto m = hub::decode_bus(from->bus.sent.front());
                    from->bus.sent.pop_front();
                    ASSERT_TRUE(m);
                    if (std::find(lose.begin(), lose.end(), m->kind) == lose.end()) to->room->bus_message(*m);
                }
    }
    void run_reads() {
        for (int round = 0; round < 50; ++round)
            for (Node* n : {&a, &b})
                while (!n->reads.empty()) {
                    auto job = std::move(n->reads.front());
                    n->reads.pop_front();
                    job(store);
                }
    }
    SessionRecord join(Node& n, std::int64_t sid, const std::shared_ptr<RecordingPeer>& peer) {
        SessionRecord s{.id = sid, .class_id = 7, .name = "Ana", .program = "cubic_bezier", .resume_hash = "r",
                        .last_seq = 0, .last_input_ms = 0, .hold = {}, .values = {}};
        store.all.push_back(s);
        EXPECT_EQ(n.room->attach_student(s, peer), "");
        return s;
    }
    // A teacher on node A watching a student of node B, lines 1..5 seen; then the bus goes away
    // (the teacher is told) and lines 6..9 are stored and acknowledged while their news is lost.
    std::shared_ptr<RecordingPeer> watching_while_the_bus_loses_lines() {
        auto teacher = std::make_shared<RecordingPeer>();
        a.room->attach_teacher(teacher, std::nullopt);
        join(b, 1, std::make_shared<RecordingPeer>());
        deliver();
        commit(b, 1, 1, 5);
        a.room->watch(teacher.get(), 1, 1);
        deliver();
        run_reads();
        a.room->bus_status(false);
        EXPECT_EQ(teacher->messages.back(), "delayed 1");
        commit(b, 1, 6, 9);
        deliver({"lines"});
        return teacher;
    }
    // Lines stored by node n's writer and reported durable there.
    void commit(Node& n, std::int64_t sid, std::int64_t first, std::int64_t last) {
        std::vector<std::string> batch;
        for (auto s = first; s <= last; ++s) batch.push_back("line " + std::to_string(s));
        auto& l = store.lines[sid];
        l.insert(l.end(), batch.begin(), batch.end());
        n.room->lines_durable(sid, first, batch, 1000);
    }
};

TEST_F(TwoNodes, ATeacherWatchesAStudentOfTheOtherNodeEveryLineOnceInOrder) {
    auto ana = std::make_shared<RecordingPeer>();
    auto teacher = std::make_shared<RecordingPeer>();
    a.room->attach_teacher(teacher, std::nullopt);
    join(b, 1, ana);
    deliver();
    ASSERT_TRUE(teacher->got("student 1 \"Ana\" cubic_bezier connected 0 0"));
    commit(b, 1, 1, 10);
    deliver();
    ASSERT_EQ(a.room->watch(teacher.get(), 1, 1), "");
    deliver();
    EXPECT_TRUE(ana->got("watched 1"));  // the student's node is told: its page sends at once
    commit(b, 1, 11, 12);  // while the catch-up has not read yet
    deliver();
    run_reads();
    commit(b, 1, 13, 15);
    deliver();
    commit(b, 1, 16, 20);
    deliver({"lines"});  // lost on the bus: the next news shows the gap, read from the store
    commit(b, 1, 21, 22);
    deliver();
    run_reads();
    EXPECT_EQ(teacher->lines_of(1), ClassFixture::expected(1, 22));
    a.room->unwatch(teacher.get(), 1);
    deliver();
    EXPECT_EQ(ana->messages.back(), "watched 0");
}

TEST_F(TwoNodes, TheBusBackFillsWhatItLostAndTellsTheTeacher) {
    auto teacher = watching_while_the_bus_loses_lines();
    a.room->bus_status(true);
    run_reads();
    EXPECT_EQ(teacher->lines_of(1), ClassFixture::expected(1, 9));
    EXPECT_TRUE(teacher->got("delayed 0"));
    commit(b, 1, 10, 10);  // live again
    deliver();
    EXPECT_EQ(teacher->lines_of(1), ClassFixture::expected(1, 10));
}

// The bus back while the store is away: the teacher stays told of the delay until a later tick
// reads what the bus lost.
TEST_F(TwoNodes, TheBusBackWhileTheStoreIsAwayFillsAtALaterTick) {
    auto teacher = watching_while_the_bus_loses_lines();
    store.away = true;
    a.room->bus_status(true);
    run_reads();
    a.room->tick();
    run_reads();
    EXPECT_FALSE(teacher->got("delayed 0"));
    store.away = false;
    a.room->tick();
    run_reads();
    EXPECT_TRUE(teacher->got("delayed 0"));
    EXPECT_EQ(teacher->lines_of(1), ClassFixture::expected(1, 9));
}

TEST_F(TwoNodes, ASessionGoesOnAtOneNodeAtATime) {
    auto first = std::make_shared<RecordingPeer>(), again = std::make_shared<RecordingPeer>();
    auto s = join(b, 1, first);
    deliver();
    // The page's network went away at B and it came back at A; B's news of its leaving comes
    // after A's of its coming, and leaves the new connection alone.
    ASSERT_EQ(a.room->attach_student(s, again), "");
    b.room->detach_student(1, first.get());
    deliver();
    EXPECT_TRUE(again->refusals.empty());
    EXPECT_TRUE(first->refusals.empty());
    // A node still holding a connection of the session drops it when the session goes on elsewhere.
    auto third = std::make_shared<RecordingPeer>();
    ASSERT_EQ(b.room->attach_student(s, third), "");
    deliver();
    EXPECT_EQ(again->refusals, std::vector<std::string>{"this session goes on in another connection"});
    EXPECT_TRUE(third->refusals.empty());
}

TEST_F(TwoNodes, TheTeachersCommandsReachStudentsOnEveryNode) {
    auto ana = std::make_shared<RecordingPeer>(), bo = std::make_shared<RecordingPeer>();
    join(a, 1, ana);
    join(b, 2, bo);
    deliver();
    a.room->pause("Eyes up");
    deliver();
    EXPECT_TRUE(bo->got("pause \"Eyes up\""));
    a.room->resume();
    a.room->send_to_class(hub::Start{"bspline", hub::FromSeed{42}});
    deliver();
    EXPECT_TRUE(bo->got("resume"));
    EXPECT_TRUE(bo->got("start bspline seed 42"));
    a.room->end("the teacher ended the class");
    deliver();
    EXPECT_TRUE(b.room->ended());
    EXPECT_EQ(bo->refusals, std::vector<std::string>{"the teacher ended the class"});
}

TEST_F(TwoNodes, AStudentOfANodeGoneQuietShowsOffline) {
    auto teacher = std::make_shared<RecordingPeer>();
    a.room->attach_teacher(teacher, std::nullopt);
    join(b, 1, std::make_shared<RecordingPeer>());
    deliver();
    const std::string connected = "student 1 \"Ana\" cubic_bezier connected 0 0";
    const std::string offline = "student 1 \"Ana\" cubic_bezier offline 0 0";
    ASSERT_EQ(teacher->messages.back(), connected);
    // Node B says every few seconds that it holds the student: it stays connected.
    for (int i = 0; i < 3 * Classroom::kSilentTicks; ++i) {
        a.room->tick();
        b.room->tick();
        deliver();
    }
    EXPECT_FALSE(teacher->got(offline));
    // B is killed: nothing more comes from it.
    for (int i = 0; i < Classroom::kSilentTicks; ++i) a.room->tick();
    EXPECT_FALSE(teacher->got(offline));
    a.room->tick();
    EXPECT_EQ(teacher->messages.back(), offline);
}

TEST(BusMessages, EncodedAndReadBack) {
    const hub::BusMessage m{.node = "ab12", .kind = "lines", .sid = 9, .a = 40, .b = 1765670400000,
                            .body = "1 2 0\n3 4 1\n"};
    EXPECT_EQ(hub::decode_bus(hub::encode_bus(m)), m);
    EXPECT_EQ(hub::bus_subject_class(hub::bus_subject(31)), 31);
    for (const char* bad : {"", "ab12 lines 9 40 1", "ab12 lines 9 40\n", "ab12 lines x 40 1\n",
                            "AB lines 9 40 1\n", "ab12 lines 9 40 1 2\n", "ab12  lines 9 40 1\n"})
        EXPECT_FALSE(hub::decode_bus(bad)) << bad;
    for (const char* bad : {"demos.class.", "demos.class.x", "demos.class.0", "other.7", "demos.class.7.1"})
        EXPECT_FALSE(hub::bus_subject_class(bad)) << bad;
}

TEST(HubState, WrongAttemptsHoldAnAddressForAMinute) {
    hub::HubState state(std::nullopt);
    const auto t0 = hub::HubState::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < hub::kJoinAttemptsPerMinute - 1; ++i) state.failed_attempt("10.0.0.1", t0);
    EXPECT_FALSE(state.attempts_blocked("10.0.0.1", t0));
    // Failures older than a minute are forgotten.
    state.failed_attempt("10.0.0.1", t0 + std::chrono::seconds(61));
    EXPECT_FALSE(state.attempts_blocked("10.0.0.1", t0 + std::chrono::seconds(61)));
    for (int i = 0; i < hub::kJoinAttemptsPerMinute - 1; ++i)
        state.failed_attempt("10.0.0.1", t0 + std::chrono::seconds(62));
    EXPECT_TRUE(state.attempts_blocked("10.0.0.1", t0 + std::chrono::seconds(62)));
    EXPECT_FALSE(state.attempts_blocked("10.0.0.2", t0 + std::chrono::seconds(62)));  // by address
    EXPECT_TRUE(state.attempts_blocked("10.0.0.1", t0 + std::chrono::seconds(62 + hub::kJoinBlockSeconds - 1)));
    EXPECT_FALSE(state.attempts_blocked("10.0.0.1", t0 + std::chrono::seconds(62 + hub::kJoinBlockSeconds)));
}

TEST(HubState, LinkPostsAreLimitedPerAddressWithinAMinute) {
    hub::HubState state(std::nullopt);
    const auto t0 = hub::HubState::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < hub::kLinkPostsPerMinute; ++i)
        EXPECT_TRUE(state.take_link_post("10.0.0.1", t0 + std::chrono::seconds(i))) << i;
    EXPECT_FALSE(state.take_link_post("10.0.0.1", t0 + std::chrono::seconds(30)));
    EXPECT_TRUE(state.take_link_post("10.0.0.2", t0 + std::chrono::seconds(30)));  // by address
    // The first post is a minute old: one more may come, not two.
    EXPECT_TRUE(state.take_link_post("10.0.0.1", t0 + std::chrono::seconds(60)));
    EXPECT_FALSE(state.take_link_post("10.0.0.1", t0 + std::chrono::seconds(60)));
    // Past a thousand addresses the old ones are forgotten: not those still within their minute.
    for (int i = 0; i < 2000; ++i)
        state.take_link_post("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250), t0 + std::chrono::seconds(i % 2 * 59));
    EXPECT_FALSE(state.take_link_post("10.0.0.1", t0 + std::chrono::seconds(60)));
    EXPECT_TRUE(state.take_link_post("10.1.0.0", t0 + std::chrono::seconds(61)));
}

TEST(HubState, ConnectionsPerAddressByItsKindOrAsGiven) {
    struct Case {
        std::optional<std::uint32_t> given;
        const char* address;
        std::uint32_t limit;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, "192.168.1.20", hub::kPerAddressPrivate},
                                           {std::nullopt, "203.0.113.5", hub::kPerAddressPublic},
                                           {std::nullopt, "::ffff:10.1.2.3", hub::kPerAddressPrivate},
                                           {5, "192.168.1.20", 5},
                                           {5, "203.0.113.5", 5}}) {
        hub::HubState state(c.given);
        for (std::uint32_t i = 0; i < c.limit; ++i) ASSERT_TRUE(state.open_connection(c.address)) << c.address;
        EXPECT_FALSE(state.open_connection(c.address)) << c.address;
        EXPECT_TRUE(state.open_connection("198.51.100.1")) << "another address is counted apart";
        state.close_connection(c.address);
        EXPECT_TRUE(state.open_connection(c.address)) << "a closed connection gives its place back";
    }
}

// A trusted proxy carries a whole school: its own connections are not limited (each is counted
// against the client it names), and nobody else is trusted.
TEST(HubState, TrustedProxiesAreNotLimited) {
    hub::HubState state(2);
    state.set_trusted_proxies({"10.0.0.9"});
    for (const char* proxy : {"10.0.0.9", "::ffff:10.0.0.9"}) {
        EXPECT_TRUE(state.trusted_proxy(proxy)) << proxy;
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(state.open_connection(proxy)) << proxy;
        for (int i = 0; i < 50; ++i) state.close_connection(proxy);
    }
    for (const char* other : {"10.0.0.8", "10.0.0.90", "", "proxy"}) EXPECT_FALSE(state.trusted_proxy(other)) << other;
    EXPECT_TRUE(state.open_connection("10.0.0.8"));
    EXPECT_TRUE(state.open_connection("10.0.0.8"));
    EXPECT_FALSE(state.open_connection("10.0.0.8"));
}

TEST(HubState, PrivateAddresses) {
    for (const char* a : {"10.0.0.1", "172.16.0.1", "172.31.255.255", "192.168.0.1", "127.0.0.1", "169.254.1.1",
                          "100.64.0.1", "::1", "fd00::1", "fe80::1", "::ffff:192.168.1.1"})
        EXPECT_TRUE(hub::HubState::private_address(a)) << a;
    for (const char* a : {"8.8.8.8", "172.32.0.1", "172.15.255.255", "192.169.0.1", "100.128.0.1", "2001:db8::1",
                          "::ffff:8.8.8.8", "not an address", ""})
        EXPECT_FALSE(hub::HubState::private_address(a)) << a;
}

}  // namespace
