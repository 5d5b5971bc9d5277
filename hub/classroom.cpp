/*
 * Keeps one class's state under one mutex and fans it out. Public methods called by connections
 * and the store's writer change the roster, lines or pause state, tell the local teachers and
 * students, then publish to other nodes; those nodes' news arrives in bus_message and runs the
 * same apply_ steps, not the publishing public methods. A teacher's watch first catches up from
 * the store through read_more and stored_lines_read on the reader thread, with the lock released
 * between chunks, then goes live and takes lines straight from apply_lines. tick batches roster
 * changes, reports which students are held here, marks students of silent nodes offline and
 * retries failed reads, while bus_status, read_sessions and sessions_read reconcile after the bus
 * returns.
 */
#include "classroom.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

#include "limits.hpp"
#include "page_words.hpp"

namespace hub {

// Uses system_clock, so the value follows any change made to the wall clock.
std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

// `student-lines` messages for lines first_seq..., each within the message limits.
std::vector<std::string> student_lines(std::int64_t sid, std::int64_t first_seq,
                                       std::vector<std::string>::const_iterator begin,
                                       std::vector<std::string>::const_iterator end) {
    std::vector<std::string> out;
    while (begin != end) {
        StudentLines m{.sid = sid, .first_seq = first_seq, .lines = {}};
        std::size_t bytes = 64;  // the first line, with room to spare
        // The m.lines.empty() test always admits the first line of a message, even one longer than
        // kMaxMessageBytes, so the outer loop always advances and cannot spin.
        while (begin != end && m.lines.size() < kMaxMessageLines &&
               (m.lines.empty() || bytes + begin->size() + 1 <= kMaxMessageBytes)) {
            bytes += begin->size() + 1;
            m.lines.push_back(*begin++);
        }
        first_seq += static_cast<std::int64_t>(m.lines.size());
        out.push_back(format(m));
    }
    return out;
}

// Empty text gives no lines, and a trailing newline gives no empty last entry: "a\n\nb\n" gives
// "a", "" and "b". This is the format that lines_durable builds for the bus and read_lines
// returns.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

}  // namespace

Classroom::Classroom(ClassRecord record, const std::vector<SessionRecord>& sessions, ReadJobs reads, Bus* bus)
    : record_(std::move(record)), reads_(std::move(reads)), bus_(bus) {
    // Each stored session starts offline with changed set, so the first tick sends its roster
    // line. A repeated id keeps the last record.
    for (const auto& s : sessions) students_[s.id].record = s;
}

bool Classroom::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

// Counts every roster entry, known sessions included, so a full class refuses even a rejoin here,
// while attach_student lets a session already on the roster back in.
std::string Classroom::can_join() const {
    std::lock_guard lock(mutex_);
    if (ended_) return std::string(page_words("the class has ended"));
    if (students_.size() >= kMaxStudentsPerClass)
        return fill_words(page_words("the class is full: it has %s students"),
                          {std::to_string(kMaxStudentsPerClass)});
    return {};
}

std::string Classroom::attach_student(const SessionRecord& session, const std::shared_ptr<Peer>& peer) {
    std::lock_guard lock(mutex_);
    if (ended_) return std::string(page_words("the class has ended"));
    auto it = students_.find(session.id);
    if (it == students_.end()) {
        if (students_.size() >= kMaxStudentsPerClass)
            return fill_words(page_words("the class is full: it has %s students"),
                              {std::to_string(kMaxStudentsPerClass)});
        it = students_.emplace(session.id, StudentEntry{}).first;
        it->second.record = session;
    }
    StudentEntry& s = it->second;
    // Re-attaching the same connection refuses nothing; only a different, still-open connection of
    // the session is refused.
    if (auto old = s.peer.lock(); old && old.get() != peer.get())
        old->refuse(std::string(page_words("this session goes on in another connection")));
    s.peer = peer;
    // The raw pointer is kept to match later detach_student calls, which pass a plain pointer,
    // even after the weak_ptr has expired.
    s.peer_key = peer.get();
    // This node now holds the session, so tick's silence timeout and bus pictures no longer apply
    // to it.
    s.remote = false;
    if (s.state != StudentState::ended) s.state = StudentState::connected;
    if (paused_) peer->send(format(Pause{*paused_}));
    // A new connection has been told nothing, so the watched state is recomputed from teachers
    // here and on other nodes rather than carried over.
    s.watched_told = watchers(session.id) > 0 || !s.remote_watchers.empty();
    if (s.watched_told) peer->send(format(Watched{true}));
    // Cleared because the roster line goes out at once below; tick would otherwise send it again.
    s.changed = false;
    const std::string line = format(roster_line(s));
    send_teachers(line);
    // A node that still holds a connection of this session drops it on this news.
    publish({.kind = "student", .sid = session.id, .body = line});
    return {};
}

void Classroom::detach_student(std::int64_t sid, const Peer* peer) {
    std::lock_guard lock(mutex_);
    auto it = students_.find(sid);
    // A close from a connection that has since been replaced, or one never attached, leaves the
    // newer connection and the state untouched.
    if (it == students_.end() || it->second.peer_key != peer) return;
    StudentEntry& s = it->second;
    s.peer.reset();
    s.peer_key = nullptr;
    // Pictures are held for connected students only: what the hub holds in memory is then
    // bounded by the connections an address may open, not by every session a class has seen.
    s.picture.clear();
    s.picture.shrink_to_fit();
    // An ended student stays ended; only a connected one becomes offline.
    if (s.state == StudentState::connected) s.state = StudentState::offline;
    s.changed = false;
    // Cleared so the next connection is told the watched state afresh by attach_student.
    s.watched_told = false;
    const std::string line = format(roster_line(s));
    send_teachers(line);
    publish({.kind = "student", .sid = sid, .body = line});
}

void Classroom::student_ended(std::int64_t sid) {
    std::lock_guard lock(mutex_);
    auto it = students_.find(sid);
    if (it == students_.end()) return;
    // No step in this file moves a student out of ended: attach_student, detach_student, tick and
    // student_news all keep it.
    it->second.state = StudentState::ended;
    it->second.changed = false;
    const std::string line = format(roster_line(it->second));
    send_teachers(line);
    publish({.kind = "student", .sid = sid, .body = line});
}

std::optional<SessionRecord> Classroom::student(std::int64_t sid) const {
    std::lock_guard lock(mutex_);
    auto it = students_.find(sid);
    if (it == students_.end()) return std::nullopt;
    return it->second.record;
}

bool Classroom::watched(std::int64_t sid) const {
    std::lock_guard lock(mutex_);
    auto it = students_.find(sid);
    // True when a teacher on this node watches, or when another node has reported a watcher of its
    // own.
    return watchers(sid) > 0 || (it != students_.end() && !it->second.remote_watchers.empty());
}

// Caller holds mutex_. Each teacher's watches map holds a student at most once, so this counts the
// teachers on this node watching sid.
std::size_t Classroom::watchers(std::int64_t sid) const {
    std::size_t n = 0;
    for (const auto& [key, t] : teachers_) n += t.watches.count(sid);
    return n;
}

void Classroom::lines_durable(std::int64_t sid, std::int64_t first_seq, const std::vector<std::string>& lines,
                              std::int64_t last_input_ms) {
    // Returns before taking the lock, so an empty commit costs nothing and publishes nothing.
    if (lines.empty()) return;
    std::lock_guard lock(mutex_);
    apply_lines(sid, first_seq, lines, last_input_ms);
    if (!bus_) return;
    std::string body;
    for (const auto& l : lines) {
        body += l;
        body += '\n';
    }
    // The bus carries first_seq in a and last_input_ms in b; bus_message passes them back to
    // apply_lines with the body split into lines again.
    publish({.kind = "lines", .sid = sid, .a = first_seq, .b = last_input_ms, .body = std::move(body)});
}

void Classroom::apply_lines(std::int64_t sid, std::int64_t first_seq, const std::vector<std::string>& lines,
                            std::int64_t last_input_ms) {
    if (lines.empty()) return;
    auto it = students_.find(sid);
    if (it == students_.end()) return;
    StudentEntry& s = it->second;
    // For example, first_seq 5 with three lines gives end_seq 8, and last_seq becomes at least 7.
    const auto end_seq = first_seq + static_cast<std::int64_t>(lines.size());  // one past the last
    // max keeps a repeated or out-of-order commit, from here or from the bus, from moving the
    // durable end backwards.
    s.record.last_seq = std::max(s.record.last_seq, end_seq - 1);
    s.record.last_input_ms = std::max(s.record.last_input_ms, last_input_ms);
    s.record.hold.clear();  // as the store cleared it: a watch begun now gets no stale hold
    // The roster line with the new last_seq goes out at the next tick, batched with any other
    // changes.
    s.changed = true;
    for (auto& [key, t] : teachers_) {
        auto w = t.watches.find(sid);
        if (w == t.watches.end() || !w->second.live) continue;  // a catch-up reads them from the store
        Watch& watch = w->second;
        if (end_seq <= watch.next_seq) continue;  // seen already
        if (first_seq > watch.next_seq) {
            // Lines between were committed but not sent (a commit that raced the end of a
            // catch-up): read them from the store before going on.
            watch.live = false;
            read_more(key, sid);
            continue;
        }
        auto from = lines.begin() + (watch.next_seq - first_seq);
        const auto start = watch.next_seq;
        watch.next_seq = end_seq;
        for (auto& message : student_lines(sid, start, from, lines.end())) {
            send_teacher(key, t, std::move(message));
            // send_teacher clears every watch of a lagging teacher, so the watch reference above
            // is no longer valid and the remaining messages are dropped.
            if (!t.watches.count(sid)) break;  // dropped as lagging
        }
    }
}

void Classroom::hold_durable(std::int64_t sid, const std::string& line) {
    std::lock_guard lock(mutex_);
    apply_hold(sid, line);
    publish({.kind = "hold", .sid = sid, .body = line});
}

void Classroom::apply_hold(std::int64_t sid, const std::string& line) {
    auto it = students_.find(sid);
    if (it == students_.end()) return;
    it->second.record.hold = line;
    const std::string text = format(StudentHold{sid, line});
    for (auto& [key, t] : teachers_) {
        auto w = t.watches.find(sid);
        // A watch still catching up gets the hold when it goes live in stored_lines_read, because
        // record.hold keeps the latest one.
        if (w != t.watches.end() && w->second.live) send_teacher(key, t, text);
    }
}

void Classroom::picture(std::int64_t sid, std::string png) {
    std::lock_guard lock(mutex_);
    // Published first because png is moved into apply_picture below.
    if (bus_) publish({.kind = "picture", .sid = sid, .body = png});
    apply_picture(sid, std::move(png));
}

void Classroom::apply_picture(std::int64_t sid, std::string png) {
    auto it = students_.find(sid);
    if (it == students_.end()) return;
    std::string message(8, '\0');
    // The 8-byte prefix is the student id, low byte first: student 258 gives bytes 2, 1, then six
    // zeros, followed by the PNG bytes.
    for (int i = 0; i < 8; ++i) message[i] = static_cast<char>((static_cast<std::uint64_t>(sid) >> (8 * i)) & 0xFF);
    message += png;
    // Kept so that a teacher attaching later gets the latest picture from attach_teacher. Every
    // teacher of the class gets it, not just those watching.
    it->second.picture = std::move(png);
    // A tile that misses a picture shows the next one: a full queue skips it.
    for (auto& [key, t] : teachers_)
        if (auto p = t.peer.lock()) p->send_binary(message);
}

Message Classroom::roster_line(const StudentEntry& s) const {
    return Student{s.record.id, s.record.name, s.record.program, s.state, s.record.last_seq,
                   s.record.last_input_ms};
}

void Classroom::attach_teacher(const std::shared_ptr<Peer>& peer, std::optional<std::string> key) {
    std::lock_guard lock(mutex_);
    // Keyed by the raw pointer that detach_teacher, watch and unwatch pass. Attaching the same
    // peer again keeps its existing watches.
    teachers_[peer.get()].peer = peer;
    // Class info goes first, then the roster, the pictures, and the pause and delay state, so a
    // new teacher starts with the whole current view.
    peer->send(format(ClassInfo{record_.code, std::move(key), record_.id}));
    for (const auto& [sid, s] : students_) peer->send(format(roster_line(s)));
    for (const auto& [sid, s] : students_) {
        if (s.picture.empty()) continue;
        std::string message(8, '\0');
        for (int i = 0; i < 8; ++i) message[i] = static_cast<char>((static_cast<std::uint64_t>(sid) >> (8 * i)) & 0xFF);
        peer->send_binary(message + s.picture);
    }
    if (paused_) peer->send(format(Pause{*paused_}));
    if (delayed_) peer->send(format(Delayed{true}));
}

void Classroom::detach_teacher(const Peer* peer) {
    std::lock_guard lock(mutex_);
    auto it = teachers_.find(peer);
    if (it == teachers_.end()) return;
    std::vector<std::int64_t> watched;
    // The ids are collected before the erase, so update_watched no longer counts this teacher.
    for (const auto& [sid, w] : it->second.watches) watched.push_back(sid);
    teachers_.erase(it);
    for (auto sid : watched) update_watched(sid);
}

std::string Classroom::watch(const Peer* teacher, std::int64_t sid, std::int64_t from_seq) {
    std::lock_guard lock(mutex_);
    auto t = teachers_.find(teacher);
    if (t == teachers_.end()) return "watch needs a teacher of this class";
    auto s = students_.find(sid);
    if (s == students_.end()) return "there is no student " + std::to_string(sid) + " in this class";
    // Watching again (after `lagging`, or to rewind) starts over from the asked line.
    t->second.watches[sid] = Watch{.next_seq = std::max<std::int64_t>(from_seq, 1), .live = false};
    update_watched(sid);
    read_more(teacher, sid);
    return {};
}

void Classroom::unwatch(const Peer* teacher, std::int64_t sid) {
    std::lock_guard lock(mutex_);
    auto t = teachers_.find(teacher);
    // Unwatching a student not watched, or by an unknown teacher, does nothing.
    if (t == teachers_.end() || t->second.watches.erase(sid) == 0) return;
    update_watched(sid);
}

void Classroom::update_watched(std::int64_t sid) {
    auto it = students_.find(sid);
    if (it == students_.end()) return;
    StudentEntry& s = it->second;
    const bool here = watchers(sid) > 0;
    // Other nodes only hear about changes in this node's own watchers, which keeps remote_watchers
    // there in step without repeating news.
    if (here != s.watched_published) {
        s.watched_published = here;
        publish({.kind = "watched", .sid = sid, .a = here ? 1 : 0});
    }
    const bool on = here || !s.remote_watchers.empty();
    if (on == s.watched_told) return;
    // With no connection, watched_told keeps its value; attach_student recomputes it when the
    // student connects again.
    if (auto p = s.peer.lock()) {
        s.watched_told = on;
        p->send(format(Watched{on}));
    }
}

void Classroom::publish(BusMessage m) {
    if (!bus_) return;
    // Stamped with this node's name, which receivers use for remote_node, remote_watchers and the
    // alive check.
    m.node = bus_->node();
    bus_->publish(record_.id, m);
}

void Classroom::read_more(const Peer* key, std::int64_t sid) {
    // Caller holds mutex_ and guarantees the teacher and watch exist; at() throws otherwise. from
    // records where this read starts so that stale results can be recognised.
    const auto& watch = teachers_.at(key).watches.at(sid);
    const std::int64_t from = watch.next_seq;
    std::weak_ptr<Classroom> self = weak_from_this();
    // The job runs on the reader thread without the lock. The weak pointer drops the result if the
    // class is gone, and key is only used to look the teacher up again, never dereferenced.
    const bool queued = reads_([self, key, sid, from](Store& store) {
        std::optional<std::string> text;
        try {
            // A failure leaves text empty, which stored_lines_read treats as a stalled read.
            text = store.read_lines(sid, from, kReplayChunkBytes);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "hub: reading the lines of session %lld: %s\n", static_cast<long long>(sid),
                         e.what());
        }
        if (auto room = self.lock()) room->stored_lines_read(key, sid, from, std::move(text));
    });
    // Stopping: no more reads; the teacher has what was sent.
    if (!queued) teachers_.at(key).watches.at(sid).live = true;
}

void Classroom::stored_lines_read(const Peer* key, std::int64_t sid, std::int64_t from,
                                  std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    auto t = teachers_.find(key);
    if (t == teachers_.end()) return;
    auto w = t->second.watches.find(sid);
    // A newer watch of the same student, or one dropped meanwhile, has its own reads.
    if (w == t->second.watches.end() || w->second.live || w->second.next_seq != from) return;
    auto s = students_.find(sid);
    if (s == students_.end()) return;
    if (!text) {
        // The store is away, most likely: read again at the next tick, not at once in a loop.
        w->second.stalled = true;
        return;
    }
    if (text->empty()) {
        // At the store's end. Lines committed after this read began reached lines_durable while
        // the watch was not live and were passed over: read again until the store holds nothing
        // past what the class knows is durable, then go live.
        if (from <= s->second.record.last_seq) {
            read_more(key, sid);
        } else {
            w->second.live = true;
            // The hold was not sent to this watch while it caught up, since apply_hold serves live
            // watches only.
            if (!s->second.record.hold.empty())
                send_teacher(key, t->second, format(StudentHold{sid, s->second.record.hold}));
        }
        return;
    }
    const auto lines = split_lines(*text);
    // Advanced before sending, so the next chunk reads from just past these lines.
    w->second.next_seq = from + static_cast<std::int64_t>(lines.size());
    for (auto& message : student_lines(sid, from, lines.begin(), lines.end())) {
        send_teacher(key, t->second, std::move(message));
        if (!t->second.watches.count(sid)) return;  // dropped as lagging
    }
    // Reading continues chunk by chunk, each under kReplayChunkBytes, until the store returns
    // nothing.
    read_more(key, sid);
}

void Classroom::send_teacher(const Peer* key, Teacher& t, std::string text) {
    auto p = t.peer.lock();
    // A teacher whose connection is gone is skipped without effect. Only a refused send leads to
    // the lagging path below.
    if (!p || p->send(std::move(text))) return;
    // Too slow for live lines: it asks `watch` again when it has caught up.
    p->send_urgent(format(Lagging{}));
    std::vector<std::int64_t> watched;
    for (const auto& [sid, w] : t.watches) watched.push_back(sid);
    // Every watch of this teacher is dropped, not just the one being sent, and the students and
    // other nodes are then told of the change.
    t.watches.clear();
    for (auto sid : watched) update_watched(sid);
    (void)key;
}

void Classroom::send_teachers(const std::string& text) {
    for (auto& [key, t] : teachers_)
        if (auto p = t.peer.lock()) p->send(text);  // a roster line missed comes again on change
}

void Classroom::pause(std::string reason) {
    std::lock_guard lock(mutex_);
    // The body is the formatted Pause message, which bus_message parses back on the other nodes.
    publish({.kind = "pause", .body = format(Pause{reason})});
    apply_pause(std::move(reason));
}

void Classroom::apply_pause(std::string reason) {
    const std::string text = format(Pause{reason});
    // Kept so that students and teachers who attach later are sent the pause at once.
    paused_ = std::move(reason);
    // Every student with an open connection gets it, whatever its state.
    for (auto& [sid, s] : students_)
        if (auto p = s.peer.lock()) p->send(text);
    send_teachers(text);
}

void Classroom::resume() {
    std::lock_guard lock(mutex_);
    publish({.kind = "resume", .body = format(Resume{})});
    apply_resume();
}

void Classroom::apply_resume() {
    // Clearing paused_ means later attaches send no pause.
    paused_.reset();
    const std::string text = format(Resume{});
    for (auto& [sid, s] : students_)
        if (auto p = s.peer.lock()) p->send(text);
    send_teachers(text);
}

void Classroom::send_to_class(const Start& start) {
    std::lock_guard lock(mutex_);
    publish({.kind = "send", .body = format(start)});
    apply_start(start);
}

void Classroom::apply_start(const Start& start) {
    const std::string text = format(start);
    for (auto& [sid, s] : students_)
        if (auto p = s.peer.lock(); p && s.state == StudentState::connected) p->send(text);
}

void Classroom::end(const std::string& reason) {
    std::lock_guard lock(mutex_);
    publish({.kind = "end", .body = reason});
    apply_end(reason);
}

void Classroom::apply_end(const std::string& reason) {
    // From now on can_join and attach_student refuse, on this node and on any node that receives
    // the end news.
    ended_ = true;
    for (auto& [sid, s] : students_) {
        if (auto p = s.peer.lock()) p->refuse(reason);
        s.peer.reset();
        s.peer_key = nullptr;
        s.state = StudentState::ended;
        s.changed = false;
        // Teachers get each student's ended roster line at once, not at the next tick.
        send_teachers(format(roster_line(s)));
    }
}

void Classroom::tick() {
    std::lock_guard lock(mutex_);
    if (bus_) {
        std::string here;
        for (auto& [sid, s] : students_) {
            if (s.peer_key) {
                // The list has space-separated ids, such as "3 17 42", which bus_message reads
                // back.
                if (!here.empty()) here += ' ';
                here += std::to_string(sid);
            }
            // While the bus is away nothing is heard from anyone: that says nothing of the nodes.
            if (!s.remote || delayed_ || ++s.silent_ticks <= kSilentTicks) continue;
            s.remote = false;
            if (s.state == StudentState::connected) s.state = StudentState::offline;
            s.picture.clear();
            s.picture.shrink_to_fit();
            // Sent by the loop below in this same tick.
            s.changed = true;
        }
        // Sent every kAliveTicks ticks, and only when this node holds a student.
        if (++ticks_ % kAliveTicks == 0 && !here.empty()) publish({.kind = "alive", .body = here});
    }
    for (auto& [sid, s] : students_) {
        if (!s.changed) continue;
        s.changed = false;
        send_teachers(format(roster_line(s)));
    }
    for (auto& [key, t] : teachers_)
        for (auto& [sid, w] : t.watches)
            if (std::exchange(w.stalled, false)) read_more(key, sid);
    if (std::exchange(sessions_stalled_, false)) read_sessions();
}

void Classroom::bus_message(const BusMessage& m) {
    std::lock_guard lock(mutex_);
    if (m.kind == "pause" || m.kind == "resume" || m.kind == "send") {
        auto parsed = parse(m.body);
        auto* message = std::get_if<Message>(&parsed);
        if (!message) return;
        // Each kind applies only when its body parses as the matching message; any mismatch is
        // ignored.
        if (auto* p = std::get_if<Pause>(message); p && m.kind == "pause") apply_pause(p->reason);
        if (std::holds_alternative<Resume>(*message) && m.kind == "resume") apply_resume();
        if (auto* start = std::get_if<Start>(message); start && m.kind == "send") apply_start(*start);
        return;
    }
    if (m.kind == "end") return apply_end(m.body);
    if (m.kind == "student") return student_news(m);
    if (m.kind == "alive") {
        std::string_view sids = m.body;
        while (!sids.empty()) {
            const auto sp = std::min(sids.find(' '), sids.size());
            std::int64_t sid = 0;
            // For "3 17", the first pass parses 3 and removes "3 ", and the second finds no space,
            // parses 17 and empties the view.
            std::from_chars(sids.data(), sids.data() + sp, sid);
            sids.remove_prefix(std::min(sp + 1, sids.size()));
            // A node's alive news only counts for students recorded as connected to that node.
            if (auto it = students_.find(sid); it != students_.end() && it->second.remote_node == m.node)
                it->second.silent_ticks = 0;
        }
        return;
    }
    auto it = students_.find(m.sid);
    // A student this node has not heard of yet: the roster read again when the bus comes back
    // brings it; its lines are in the store.
    if (it == students_.end()) return;
    if (m.kind == "lines") {
        apply_lines(m.sid, m.a, split_lines(m.body), m.b);
    } else if (m.kind == "hold") {
        apply_hold(m.sid, m.body);
    } else if (m.kind == "picture") {
        // A picture is taken only while the student is connected elsewhere, so one from a node
        // that lost the session is dropped.
        if (it->second.remote) apply_picture(m.sid, m.body);
    } else if (m.kind == "watched") {
        // A set of node names, so repeated news from the same node changes nothing.
        if (m.a != 0)
            it->second.remote_watchers.insert(m.node);
        else
            it->second.remote_watchers.erase(m.node);
        update_watched(m.sid);
    }
}

void Classroom::student_news(const BusMessage& m) {
    auto parsed = parse(m.body);
    auto* message = std::get_if<Message>(&parsed);
    auto* st = message ? std::get_if<Student>(message) : nullptr;
    // The roster line inside the body must name the same student as the message.
    if (!st || st->sid != m.sid) return;
    auto it = students_.find(m.sid);
    if (it == students_.end()) {
        if (students_.size() >= kMaxStudentsPerClass) return;
        it = students_.emplace(m.sid, StudentEntry{}).first;
        it->second.record.id = m.sid;
        // The name and the other fields come from the news below; tick's batching is skipped since
        // the line goes out at once.
        it->second.record.class_id = record_.id;
    }
    StudentEntry& s = it->second;
    if (s.peer_key) {
        // News of an older connection of this session elsewhere changes nothing here; a new one
        // elsewhere takes the session over: one node writes a session at a time.
        if (st->state != StudentState::connected) return;
        if (auto p = s.peer.lock())
            p->refuse(std::string(page_words("this session goes on in another connection")));
        s.peer.reset();
        s.peer_key = nullptr;
        s.watched_told = false;
    }
    s.record.name = st->name;
    s.record.program = st->program;
    s.record.last_seq = std::max(s.record.last_seq, st->last_seq);
    s.record.last_input_ms = std::max(s.record.last_input_ms, st->last_input_ms);
    if (s.state != StudentState::ended) s.state = st->state;
    // Only a student connected on another node counts as remote, so tick's silence timeout and bus
    // pictures apply only then.
    s.remote = st->state == StudentState::connected;
    s.remote_node = m.node;
    s.silent_ticks = 0;
    if (!s.remote) {
        s.picture.clear();
        s.picture.shrink_to_fit();
    }
    s.changed = false;
    send_teachers(format(roster_line(s)));
}

void Classroom::bus_status(bool up) {
    std::lock_guard lock(mutex_);
    if (!up) {
        const bool elsewhere =
            std::any_of(students_.begin(), students_.end(), [](const auto& e) { return e.second.remote; });
        if (elsewhere && !delayed_) {
            delayed_ = true;
            send_teachers(format(Delayed{true}));
        }
        return;
    }
    // The other nodes may have missed news meanwhile: what this node holds is told again.
    for (auto& [sid, s] : students_) {
        if (s.peer_key) publish({.kind = "student", .sid = sid, .body = format(roster_line(s))});
        // Only a true watched state is published again here.
        if (s.watched_published) publish({.kind = "watched", .sid = sid, .a = 1});
    }
    read_sessions();
}

void Classroom::read_sessions() {
    // Students who joined elsewhere meanwhile, and how far each is stored.
    std::weak_ptr<Classroom> self = weak_from_this();
    const std::int64_t class_id = record_.id;
    // The return value of reads_ is not checked, so if the reader has stopped, no read happens and
    // delayed_ stays set.
    reads_([self, class_id](Store& store) {
        std::vector<SessionRecord> sessions;
        try {
            sessions = store.sessions(class_id);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "hub: reading the sessions of class %lld: %s\n", static_cast<long long>(class_id),
                         e.what());
            // The store away as the bus came back: the teachers stay told of the delay, and
            // the next tick reads again.
            if (auto room = self.lock()) {
                // The job runs on the reader thread, so the flag is set under the class's lock.
                std::lock_guard lock(room->mutex_);
                room->sessions_stalled_ = true;
            }
            return;
        }
        if (auto room = self.lock()) room->sessions_read(sessions);
    });
}

void Classroom::sessions_read(const std::vector<SessionRecord>& sessions) {
    std::lock_guard lock(mutex_);
    for (const auto& rec : sessions) {
        auto it = students_.find(rec.id);
        if (it == students_.end()) {
            // Sessions past kMaxStudentsPerClass are not added.
            if (students_.size() >= kMaxStudentsPerClass) break;
            it = students_.emplace(rec.id, StudentEntry{}).first;
            it->second.record = rec;
            // A new student is told to teachers at the next tick.
            it->second.changed = true;
            continue;
        }
        StudentEntry& s = it->second;
        // A session's last_seq only grows, never moves back.
        if (rec.last_seq > s.record.last_seq) {
            s.record.last_seq = rec.last_seq;
            s.changed = true;
        }
    }
    // Every live watch reads from the store what the bus may have lost, then goes live again.
    for (auto& [key, t] : teachers_)
        for (auto& [sid, w] : t.watches)
            if (w.live) {
                // Each live watch catches up again from its own next_seq. Results of older reads
                // are dropped by the next_seq check in stored_lines_read.
                w.live = false;
                read_more(key, sid);
            }
    if (delayed_) {
        // Cleared only after the roster and the watches have been set to catch up.
        delayed_ = false;
        send_teachers(format(Delayed{false}));
    }
}

}  // namespace hub
