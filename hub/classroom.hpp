// One class while the hub runs: its roster, its teachers and what each watches, pause and
// send-to-class, and the fan-out of durable lines to the teachers watching. No network and no
// disk here: connections are Peers, and the store is reached through jobs run on the store's
// reader thread, so that the class can be driven by a test without either.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bus.hpp"
#include "protocol.hpp"
#include "store.hpp"

namespace hub {

// A connection as the class sees it. Called from any thread, with the class's lock held: an
// implementation queues and returns (a WebSocket session posts onto its own strand).
class Peer {
  public:
    virtual ~Peer() = default;
    // Queues one text message; false, and nothing queued, when the connection's outgoing queue
    // is over its bound (the peer reads too slowly).
    virtual bool send(std::string text) = 0;
    virtual bool send_binary(std::string bytes) = 0;
    // Queued past the bound: one short line that must arrive (`lagging`).
    virtual void send_urgent(std::string text) = 0;
    // One `refused "REASON"` line, whatever the queue holds, then the connection closes.
    virtual void refuse(std::string reason) = 0;
};

// Runs a job on the store's reader thread; false when it has stopped (the job is dropped).
using ReadJobs = std::function<bool(std::function<void(Store&)>)>;

class Classroom : public std::enable_shared_from_this<Classroom> {
  public:
    // bus: the other nodes of the hub, or none on one machine (then nothing is published).
    Classroom(ClassRecord record, const std::vector<SessionRecord>& sessions, ReadJobs reads, Bus* bus = nullptr);

    std::int64_t id() const { return record_.id; }
    const std::string& code() const { return record_.code; }
    const std::string& key_hash() const { return record_.key_hash; }
    bool ended() const;

    // Room for one more student; "" or the refusal.
    std::string can_join() const;
    // A session made by the store joins (or rejoins) with this connection: a connection held
    // by the same session before is refused, since the page now speaks through the new one.
    // The new student's pause state is sent at once.
    // "" or the refusal (the class ended or filled up meanwhile).
    std::string attach_student(const SessionRecord& session, const std::shared_ptr<Peer>& peer);
    // The connection closed: the student is offline (or stays ended). Another connection that
    // took the session over is left alone.
    void detach_student(std::int64_t sid, const Peer* peer);
    void student_ended(std::int64_t sid);
    // The stored resume hash of a student of this class, to check a rejoin's token.
    std::optional<SessionRecord> student(std::int64_t sid) const;
    // Whether a teacher watches this student now.
    bool watched(std::int64_t sid) const;

    // From the store's writer, after a commit: the student's lines `first_seq`... are durable, and
    // the held run they settle is no longer held.
    void lines_durable(std::int64_t sid, std::int64_t first_seq, const std::vector<std::string>& lines,
                       std::int64_t last_input_ms);
    void hold_durable(std::int64_t sid, const std::string& line);
    // The canvas as a PNG, kept in memory only, for the class's teachers.
    void picture(std::int64_t sid, std::string png);

    // A teacher's connection; sends `class CODE - ID` (or with the key, just made) and the roster.
    void attach_teacher(const std::shared_ptr<Peer>& peer, std::optional<std::string> key);
    void detach_teacher(const Peer* peer);
    // "" or the refusal (no such student in this class).
    std::string watch(const Peer* teacher, std::int64_t sid, std::int64_t from_seq);
    void unwatch(const Peer* teacher, std::int64_t sid);
    void pause(std::string reason);
    void resume();
    void send_to_class(const Start& start);
    // The class ends: every student's connection is refused with the reason, teachers are told.
    void end(const std::string& reason);

    // Once a second: a `student` line to every teacher for each student whose tile changed. On a
    // node of several, every kAliveTicks the students connected here are told to the others, and
    // a student connected to a node not heard of for kSilentTicks shows offline (that node died).
    void tick();
    static constexpr int kAliveTicks = 5, kSilentTicks = 20;

    // News of this class from another node, applied as that node's connections made it.
    void bus_message(const BusMessage& m);
    // The bus went away (teachers of students elsewhere are told their view is delayed) or came
    // back: the others are told again what this node holds, the roster is read again from the
    // store, and every watch fills what it missed from the store.
    void bus_status(bool up);

  private:
    struct StudentEntry {
        SessionRecord record;  // last_seq: the highest durable line
        StudentState state = StudentState::offline;
        std::weak_ptr<Peer> peer;
        const Peer* peer_key = nullptr;
        bool changed = true;
        std::string picture;
        bool remote = false;                      // connected to another node
        std::string remote_node;                  // that node
        int silent_ticks = 0;                     // since that node last said it holds the student
        std::set<std::string> remote_watchers;    // the nodes whose teachers watch the student
        bool watched_told = false;                // what the student's connection was last told
        bool watched_published = false;           // what the other nodes were last told
    };
    struct Watch {
        std::int64_t next_seq = 1;  // the next line this teacher gets
        bool live = false;          // false: reading the store up to the durable end
        bool stalled = false;       // its last read failed: read again at the next tick
    };
    struct Teacher {
        std::weak_ptr<Peer> peer;
        std::map<std::int64_t, Watch> watches;  // by student
    };

    Message roster_line(const StudentEntry& s) const;
    void send_teachers(const std::string& text);
    // Sends to a teacher; one whose queue is full is sent `lagging` and loses its watches.
    void send_teacher(const Peer* key, Teacher& t, std::string text);
    void read_more(const Peer* key, std::int64_t sid);  // locked
    // What a read of the store gave: none when it failed.
    void stored_lines_read(const Peer* key, std::int64_t sid, std::int64_t from, std::optional<std::string> text);
    // After a watcher came or went, here or on another node: the student and the other nodes
    // are told when it changes what they know.
    void update_watched(std::int64_t sid);
    void publish(BusMessage m);  // locked; nothing without a bus
    void sessions_read(const std::vector<SessionRecord>& sessions);
    // Reads the class's sessions from the store, then sessions_read; under mutex_.
    void read_sessions();
    void student_news(const BusMessage& m);  // locked
    // What the public methods and the bus's news share, locked.
    void apply_lines(std::int64_t sid, std::int64_t first_seq, const std::vector<std::string>& lines,
                     std::int64_t last_input_ms);
    void apply_hold(std::int64_t sid, const std::string& line);
    void apply_picture(std::int64_t sid, std::string png);
    void apply_pause(std::string reason);
    void apply_resume();
    void apply_start(const Start& start);
    void apply_end(const std::string& reason);
    std::size_t watchers(std::int64_t sid) const;  // locked

    const ClassRecord record_;
    const ReadJobs reads_;
    Bus* const bus_;
    mutable std::mutex mutex_;
    bool ended_ = false;
    bool delayed_ = false;  // the bus is away: teachers were told
    bool sessions_stalled_ = false;  // the read after the bus came back failed: again at a tick
    int ticks_ = 0;
    std::optional<std::string> paused_;  // the reason while paused
    std::map<std::int64_t, StudentEntry> students_;
    std::map<const Peer*, Teacher> teachers_;
};

std::int64_t now_ms();  // wall-clock milliseconds since 1970

}  // namespace hub
