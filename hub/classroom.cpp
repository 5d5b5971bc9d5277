#include "classroom.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

#include "limits.hpp"

namespace hub {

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

Classroom::Classroom(ClassRecord record, const std::vector<SessionRecord>& sessions, ReadJobs reads)
    : record_(std::move(record)), reads_(std::move(reads)) {
    for (const auto& s : sessions) students_[s.id].record = s;
}

bool Classroom::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::string Classroom::can_join() const {
    std::lock_guard lock(mutex_);
    if (ended_) return "the class has ended";
    if (students_.size() >= kMaxStudentsPerClass)
        return "the class is full: it has " + std::to_string(kMaxStudentsPerClass) + " students";
    return {};
}

std::string Classroom::attach_student(const SessionRecord& session, const std::shared_ptr<Peer>& peer) {
    std::lock_guard lock(mutex_);
    if (ended_) return "the class has ended";
    auto it = students_.find(session.id);
    if (it == students_.end()) {
        if (students_.size() >= kMaxStudentsPerClass)
            return "the class is full: it has " + std::to_string(kMaxStudentsPerClass) + " students";
        it = students_.emplace(session.id, StudentEntry{}).first;
        it->second.record = session;
    }
    StudentEntry& s = it->second;
    if (auto old = s.peer.lock(); old && old.get() != peer.get())
        old->refuse("this session goes on in another connection");
    s.peer = peer;
    s.peer_key = peer.get();
    if (s.state != StudentState::ended) s.state = StudentState::connected;
    if (paused_) peer->send(format(Pause{*paused_}));
    if (watchers(session.id) > 0) peer->send(format(Watched{true}));
    s.changed = false;
    send_teachers(format(roster_line(s)));
    return {};
}

void Classroom::detach_student(std::int64_t sid, const Peer* peer) {
    std::lock_guard lock(mutex_);
    auto it = students_.find(sid);
    if (it == students_.end() || it->second.peer_key != peer) return;
    StudentEntry& s = it->second;
    s.peer.reset();
    s.peer_key = nullptr;
    // Pictures are held for connected students only: what the hub holds in memory is then
    // bounded by the connections an address may open, not by every session a class has seen.
    s.picture.clear();
    s.picture.shrink_to_fit();
    if (s.state == StudentState::connected) s.state = StudentState::offline;
    s.changed = false;
    send_teachers(format(roster_line(s)));
}

void Classroom::student_ended(std::int64_t sid) {
    std::lock_guard lock(mutex_);
    auto it = students_.find(sid);
    if (it == students_.end()) return;
    it->second.state = StudentState::ended;
    it->second.changed = false;
    send_teachers(format(roster_line(it->second)));
}

std::optional<SessionRecord> Classroom::student(std::int64_t sid) const {
    std::lock_guard lock(mutex_);
    auto it = students_.find(sid);
    if (it == students_.end()) return std::nullopt;
    return it->second.record;
}

bool Classroom::watched(std::int64_t sid) const {
    std::lock_guard lock(mutex_);
    return watchers(sid) > 0;
}

std::size_t Classroom::watchers(std::int64_t sid) const {
    std::size_t n = 0;
    for (const auto& [key, t] : teachers_) n += t.watches.count(sid);
    return n;
}

void Classroom::lines_durable(std::int64_t sid, std::int64_t first_seq, const std::vector<std::string>& lines,
                              std::int64_t last_input_ms) {
    if (lines.empty()) return;
    std::lock_guard lock(mutex_);
    auto it = students_.find(sid);
    if (it == students_.end()) return;
    StudentEntry& s = it->second;
    const auto end_seq = first_seq + static_cast<std::int64_t>(lines.size());  // one past the last
    s.record.last_seq = std::max(s.record.last_seq, end_seq - 1);
    s.record.last_input_ms = std::max(s.record.last_input_ms, last_input_ms);
    s.record.hold.clear();  // as the store cleared it: a watch begun now gets no stale hold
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
            if (!t.watches.count(sid)) break;  // dropped as lagging
        }
    }
}

void Classroom::hold_durable(std::int64_t sid, const std::string& line) {
    std::lock_guard lock(mutex_);
    auto it = students_.find(sid);
    if (it == students_.end()) return;
    it->second.record.hold = line;
    const std::string text = format(StudentHold{sid, line});
    for (auto& [key, t] : teachers_) {
        auto w = t.watches.find(sid);
        if (w != t.watches.end() && w->second.live) send_teacher(key, t, text);
    }
}

void Classroom::picture(std::int64_t sid, std::string png) {
    std::lock_guard lock(mutex_);
    auto it = students_.find(sid);
    if (it == students_.end()) return;
    std::string message(8, '\0');
    for (int i = 0; i < 8; ++i) message[i] = static_cast<char>((static_cast<std::uint64_t>(sid) >> (8 * i)) & 0xFF);
    message += png;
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
    teachers_[peer.get()].peer = peer;
    peer->send(format(ClassInfo{record_.code, std::move(key), record_.id}));
    for (const auto& [sid, s] : students_) peer->send(format(roster_line(s)));
    for (const auto& [sid, s] : students_) {
        if (s.picture.empty()) continue;
        std::string message(8, '\0');
        for (int i = 0; i < 8; ++i) message[i] = static_cast<char>((static_cast<std::uint64_t>(sid) >> (8 * i)) & 0xFF);
        peer->send_binary(message + s.picture);
    }
    if (paused_) peer->send(format(Pause{*paused_}));
}

void Classroom::detach_teacher(const Peer* peer) {
    std::lock_guard lock(mutex_);
    auto it = teachers_.find(peer);
    if (it == teachers_.end()) return;
    std::vector<std::int64_t> watched;
    for (const auto& [sid, w] : it->second.watches) watched.push_back(sid);
    teachers_.erase(it);
    for (auto sid : watched)
        if (watchers(sid) == 0)
            if (auto s = students_.find(sid); s != students_.end()) tell_watched(s->second, false);
}

std::string Classroom::watch(const Peer* teacher, std::int64_t sid, std::int64_t from_seq) {
    std::lock_guard lock(mutex_);
    auto t = teachers_.find(teacher);
    if (t == teachers_.end()) return "watch needs a teacher of this class";
    auto s = students_.find(sid);
    if (s == students_.end()) return "there is no student " + std::to_string(sid) + " in this class";
    const bool first = watchers(sid) == 0;
    // Watching again (after `lagging`, or to rewind) starts over from the asked line.
    t->second.watches[sid] = Watch{.next_seq = std::max<std::int64_t>(from_seq, 1), .live = false};
    if (first) tell_watched(s->second, true);
    read_more(teacher, sid);
    return {};
}

void Classroom::unwatch(const Peer* teacher, std::int64_t sid) {
    std::lock_guard lock(mutex_);
    auto t = teachers_.find(teacher);
    if (t == teachers_.end() || t->second.watches.erase(sid) == 0) return;
    if (watchers(sid) == 0)
        if (auto s = students_.find(sid); s != students_.end()) tell_watched(s->second, false);
}

void Classroom::tell_watched(StudentEntry& s, bool on) {
    if (auto p = s.peer.lock()) p->send(format(Watched{on}));
}

void Classroom::read_more(const Peer* key, std::int64_t sid) {
    const auto& watch = teachers_.at(key).watches.at(sid);
    const std::int64_t from = watch.next_seq;
    std::weak_ptr<Classroom> self = weak_from_this();
    const bool queued = reads_([self, key, sid, from](Store& store) {
        std::string text;
        try {
            text = store.read_lines(sid, from, kReplayChunkBytes);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "hub: reading the lines of session %lld: %s\n", static_cast<long long>(sid),
                         e.what());
            text.clear();
        }
        if (auto room = self.lock()) room->stored_lines_read(key, sid, from, std::move(text));
    });
    // Stopping: no more reads; the teacher has what was sent.
    if (!queued) teachers_.at(key).watches.at(sid).live = true;
}

void Classroom::stored_lines_read(const Peer* key, std::int64_t sid, std::int64_t from, std::string text) {
    std::lock_guard lock(mutex_);
    auto t = teachers_.find(key);
    if (t == teachers_.end()) return;
    auto w = t->second.watches.find(sid);
    // A newer watch of the same student, or one dropped meanwhile, has its own reads.
    if (w == t->second.watches.end() || w->second.live || w->second.next_seq != from) return;
    auto s = students_.find(sid);
    if (s == students_.end()) return;
    if (text.empty()) {
        // At the store's end. Lines committed after this read began reached lines_durable while
        // the watch was not live and were passed over: read again until the store holds nothing
        // past what the class knows is durable, then go live.
        if (from <= s->second.record.last_seq) {
            read_more(key, sid);
        } else {
            w->second.live = true;
            if (!s->second.record.hold.empty())
                send_teacher(key, t->second, format(StudentHold{sid, s->second.record.hold}));
        }
        return;
    }
    const auto lines = split_lines(text);
    w->second.next_seq = from + static_cast<std::int64_t>(lines.size());
    for (auto& message : student_lines(sid, from, lines.begin(), lines.end())) {
        send_teacher(key, t->second, std::move(message));
        if (!t->second.watches.count(sid)) return;  // dropped as lagging
    }
    read_more(key, sid);
}

void Classroom::send_teacher(const Peer* key, Teacher& t, std::string text) {
    auto p = t.peer.lock();
    if (!p || p->send(std::move(text))) return;
    // Too slow for live lines: it asks `watch` again when it has caught up.
    p->send_urgent(format(Lagging{}));
    std::vector<std::int64_t> watched;
    for (const auto& [sid, w] : t.watches) watched.push_back(sid);
    t.watches.clear();
    for (auto sid : watched)
        if (watchers(sid) == 0)
            if (auto s = students_.find(sid); s != students_.end()) tell_watched(s->second, false);
    (void)key;
}

void Classroom::send_teachers(const std::string& text) {
    for (auto& [key, t] : teachers_)
        if (auto p = t.peer.lock()) p->send(text);  // a roster line missed comes again on change
}

void Classroom::pause(std::string reason) {
    std::lock_guard lock(mutex_);
    const std::string text = format(Pause{reason});
    paused_ = std::move(reason);
    for (auto& [sid, s] : students_)
        if (auto p = s.peer.lock()) p->send(text);
    send_teachers(text);
}

void Classroom::resume() {
    std::lock_guard lock(mutex_);
    paused_.reset();
    const std::string text = format(Resume{});
    for (auto& [sid, s] : students_)
        if (auto p = s.peer.lock()) p->send(text);
    send_teachers(text);
}

void Classroom::send_to_class(const Start& start) {
    std::lock_guard lock(mutex_);
    const std::string text = format(start);
    for (auto& [sid, s] : students_)
        if (auto p = s.peer.lock(); p && s.state == StudentState::connected) p->send(text);
}

void Classroom::end(const std::string& reason) {
    std::lock_guard lock(mutex_);
    ended_ = true;
    for (auto& [sid, s] : students_) {
        if (auto p = s.peer.lock()) p->refuse(reason);
        s.peer.reset();
        s.peer_key = nullptr;
        s.state = StudentState::ended;
        s.changed = false;
        send_teachers(format(roster_line(s)));
    }
}

void Classroom::tick() {
    std::lock_guard lock(mutex_);
    for (auto& [sid, s] : students_) {
        if (!s.changed) continue;
        s.changed = false;
        send_teachers(format(roster_line(s)));
    }
}

}  // namespace hub
