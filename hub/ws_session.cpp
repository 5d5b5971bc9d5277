#include "ws_session.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "committer.hpp"
#include "input/recording_stream.hpp"
#include "limits.hpp"
#include "page_words.hpp"
#include "protocol.hpp"
#include "secrets.hpp"

namespace hub {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// So many a second, with a burst of `capacity`.
struct Bucket {
    double capacity, rate, tokens;
    Clock::time_point last = Clock::now();
    Bucket(double capacity_, double rate_) : capacity(capacity_), rate(rate_), tokens(capacity_) {}
    bool take(double n) {
        const auto now = Clock::now();
        tokens = std::min(capacity, tokens + rate * std::chrono::duration<double>(now - last).count());
        last = now;
        if (n > tokens) return false;
        tokens -= n;
        return true;
    }
};

// Reads lines of at most this many bytes at a time when a rejoin rebuilds its check.
constexpr std::size_t kReplayReadBytes = 1024 * 1024;
// At most one ack a connection in this time: each message costs the hub more than its lines.
constexpr auto kAckInterval = std::chrono::milliseconds(100);
// A batch the writer had no room for is offered again after this long.
constexpr auto kRetryInterval = std::chrono::milliseconds(20);
// A message is read in pieces of at most this size.
constexpr std::size_t kReadPieceBytes = 16 * 1024;
// While the store is unavailable: how often a connection looks whether it is back, and how
// often at most it says again that it is not (to a page that sent lines meanwhile).
constexpr auto kStorePollInterval = std::chrono::milliseconds(250);
constexpr auto kStoreDownRepeat = std::chrono::seconds(1);
// What a page is told while the store is unavailable, and why a join or a class is refused then.
constexpr std::string_view kStoreDownReason = page_words("the class hub's database is not reachable");
std::string store_down_line() {
    return format(StoreDown{std::string(kStoreDownReason)});
}
constexpr std::string_view kStoreDownRefusal =
    page_words("the class hub's database is not reachable; try again in a moment");

// A reason as a page reads it: one line within kMaxReasonChars characters (cut on a character
// boundary), whatever a store's or a check's message held.
std::string reason_line(std::string reason) {
    for (char& c : reason)
        if (c == '\n' || c == '\r') c = ' ';
    std::size_t chars = 0, cut = 0;
    for (; cut < reason.size(); ++cut) {
        if ((static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) continue;
        if (chars == kMaxReasonChars) break;
        ++chars;
    }
    reason.resize(cut);
    return reason;
}

// Feeds a session's stored lines to a new check, as a replay would; `last` ends at the last
// line. "" or the check's refusal.
std::string replay_stored(Store& store, std::int64_t sid, gfx::RecordingLineCheck& check, std::int64_t& last) {
    for (;;) {
        const std::string text = store.read_lines(sid, last + 1, kReplayReadBytes);
        if (text.empty()) return {};
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t nl = text.find('\n', start);
            if (std::string e = check.add(std::string_view(text).substr(start, nl - start)); !e.empty()) return e;
            ++last;
            start = nl + 1;
        }
    }
}

std::string_view first_word(std::string_view text) {
    return text.substr(0, std::min(text.find_first_of(" \n"), text.size()));
}

bool student_verb(std::string_view v) {
    return v == "lines" || v == "hold" || v == "values" || v == "end";
}
bool teacher_verb(std::string_view v) {
    return v == "watch" || v == "unwatch" || v == "pause" || v == "resume" || v == "send" || v == "end-class";
}

class WsSession : public Peer, public Movable, public std::enable_shared_from_this<WsSession> {
  public:
    WsSession(tcp::socket socket, Hub& hub, ConnectionSlot slot)
        : ws_(std::move(socket)),
          executor_(ws_.get_executor()),
          hub_(hub),
          slot_(std::move(slot)),
          retry_timer_(executor_),
          ack_timer_(executor_),
          store_timer_(executor_) {}
    ~WsSession() override { hub_.connections.remove(this); }

    void start(beast::http::request<beast::http::string_body> request) {
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        // A page gone without a close (a laptop lid shut) shows as offline within a minute.
        timeouts.idle_timeout = std::chrono::seconds(30);
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(beast::http::field::server, "demos-hub"); }));
        // Each message is held to its limit in words as it comes (on_read); a frame announcing
        // more than this is refused by the WebSocket's own close code before anything is read.
        ws_.read_message_max(4 * kMaxPictureBytes);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->hub_.connections.add(self);
            self->do_read();
        });
    }

    // Peer: from any thread.
    bool send(std::string text) override { return queue(std::move(text), false, false); }
    bool send_binary(std::string bytes) override { return queue(std::move(bytes), true, false); }
    void send_urgent(std::string text) override { queue(std::move(text), false, true); }
    void refuse(std::string reason) override {
        net::post(executor_, [self = shared_from_this(), r = std::move(reason)] { self->do_refuse(r); });
    }

    // Movable: from any thread.
    void move() override {
        net::post(executor_, [self = shared_from_this()] {
            if (self->moving_ || self->closing_ || self->closed_) return;
            self->moving_ = true;
            self->finish_move();
        });
    }

  private:
    struct Out {
        std::string data;
        bool binary = false;
        bool counted = false;  // in queued_bytes_
    };
    enum class Role { none, student, teacher };

    bool queue(std::string data, bool binary, bool urgent) {
        const std::size_t n = data.size();
        if (!urgent) {
            if (queued_bytes_.fetch_add(n) + n > kMaxQueuedBytes) {
                queued_bytes_.fetch_sub(n);
                return false;
            }
        }
        // One post takes everything queued meanwhile: a teacher watching 30 students gets a
        // message for each from every commit, and a post each would cost more than the write.
        bool post = false;
        {
            std::lock_guard lock(inbox_mutex_);
            inbox_.push_back(Out{std::move(data), binary, !urgent});
            post = !inbox_posted_;
            inbox_posted_ = true;
        }
        if (post) net::post(executor_, [self = shared_from_this()] { self->take_inbox(); });
        return true;
    }

    void take_inbox() {
        {
            std::lock_guard lock(inbox_mutex_);
            inbox_taken_.swap(inbox_);
            inbox_posted_ = false;
        }
        for (auto& out : inbox_taken_) enqueue(std::move(out));
        inbox_taken_.clear();  // its capacity kept for the next time
    }

    void enqueue(Out out) {
        if (closed_ || closing_) {
            if (out.counted) queued_bytes_.fetch_sub(out.data.size());
            return;
        }
        outgoing_.push_back(std::move(out));
        if (!writing_) write_next();
    }

    void write_next() {
        if (closed_) {
            writing_ = false;
            return;
        }
        if (outgoing_.empty()) {
            writing_ = false;
            if (closing_ && !close_started_) {
                close_started_ = true;
                ws_.async_close(websocket::close_code::policy_error,
                                [self = shared_from_this()](beast::error_code) { self->closed(); });
            }
            return;
        }
        writing_ = true;
        ws_.binary(outgoing_.front().binary);
        ws_.async_write(net::buffer(outgoing_.front().data),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            self->writing_ = false;
                            Out done = std::move(self->outgoing_.front());
                            self->outgoing_.pop_front();
                            if (done.counted) self->queued_bytes_.fetch_sub(done.data.size());
                            if (ec) return self->closed();
                            self->write_next();
                        });
    }

    // Forgets what waits to be written; the message being written stays where its buffer is
    // until its handler runs.
    void drop_outgoing() {
        auto first = outgoing_.begin() + (writing_ && !outgoing_.empty() ? 1 : 0);
        for (auto it = first; it != outgoing_.end(); ++it)
            if (it->counted) queued_bytes_.fetch_sub(it->data.size());
        outgoing_.erase(first, outgoing_.end());
    }

    // One `refused` line, then close: nothing queued before it and not yet being written is sent
    // but `before`, a line that goes just ahead of it when not empty.
    void do_refuse(const std::string& reason, std::string before = {}) {
        if (closing_ || closed_) return;
        drop_outgoing();
        if (!before.empty()) outgoing_.push_back(Out{std::move(before), false, false});
        outgoing_.push_back(Out{format(Refused{reason_line(reason)}), false, false});
        closing_ = true;
        leave();
        if (!writing_) write_next();
    }

    // Moving: reading stops until every line this connection took is committed and acknowledged,
    // then `move`; the page closes and connects again, through the load balancer, to another
    // node. Reading goes on after it, for the page's close.
    void finish_move() {
        if (!moving_ || moved_ || closing_ || closed_ || waiting_) return;
        if (role_ == Role::student) {
            if (!waiting_batches_.empty() || acked_ < next_seq_ - 1) return;  // committed() comes back here
            if (ack_sent_ < acked_) {
                ack_sent_ = acked_;
                enqueue(Out{format(Ack{acked_}), false, false});
            }
        }
        moved_ = true;
        enqueue(Out{format(Move{}), false, false});
        do_read();
    }

    void do_read() {
        if (closing_ || closed_ || reading_ || waiting_ || (moving_ && !moved_)) return;
        reading_ = true;
        // A piece at a time, so that a message over its limit is refused in words, not only by
        // the WebSocket's own close code, and never held whole.
        ws_.async_read_some(buffer_, kReadPieceBytes, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->reading_ = false;
            self->on_read(ec);
        });
    }

    void on_read(beast::error_code ec) {
        if (ec) {
            closed();
            return;
        }
        if (closing_) return;
        const bool binary = ws_.got_binary();
        const std::size_t limit = binary ? kMaxPictureBytes : kMaxMessageBytes;
        if (buffer_.size() > limit)
            return do_refuse(binary ? "a picture is over " + std::to_string(kMaxPictureBytes / 1024) + " KiB"
                                    : "a message is over " + std::to_string(kMaxMessageBytes / 1024) + " KiB");
        if (!ws_.is_message_done()) return do_read();
        std::string data = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        if (!messages_.take(1))
            return do_refuse("more than " + std::to_string(static_cast<int>(kMaxMessagesPerSecond)) +
                             " messages a second");
        // After `move` nothing more is taken: the page sends it again at its next node, and
        // what this node stored is exactly what it acknowledged.
        if (moved_) return do_read();
        try {
            if (binary)
                on_picture(std::move(data));
            else
                on_text(data);
        } catch (const std::exception& e) {  // no random source for a token: this connection ends
            do_refuse(e.what());
        }
        if (!closing_ && !waiting_) do_read();
    }

    void closed() {
        if (closed_) return;
        closed_ = true;
        drop_outgoing();
        retry_timer_.cancel();
        ack_timer_.cancel();
        store_timer_.cancel();
        leave();
    }

    // The class forgets this connection (once).
    void leave() {
        if (!room_) return;
        if (role_ == Role::student)
            room_->detach_student(sid_, this);
        else if (role_ == Role::teacher)
            room_->detach_teacher(this);
        room_.reset();
    }

    // A job on the store's writer, its answer back on this connection's strand. Reading stops
    // until then: the page waits for the answer anyway.
    template <class Job>
    void on_writer(Job job) {
        on_store(hub_.writer, std::move(job));
    }
    template <class Job>
    void on_store(Committer& committer, Job job) {
        waiting_ = true;
        auto self = shared_from_this();
        const bool queued = committer.run_maintenance([self, job = std::move(job)](Store& store) mutable {
            std::function<void()> answer;
            try {
                answer = job(store);
            } catch (const StoreUnavailable& e) {
                // For now only: the page hears that the store is down (a student's page keeps
                // its lines and comes again), then the refusal in plain words.
                std::fprintf(stderr, "hub: %s\n", e.what());
                answer = [self] { self->do_refuse(std::string(kStoreDownRefusal), store_down_line()); };
            } catch (const std::exception& e) {
                answer = [self, why = std::string(e.what())] { self->do_refuse(why); };
            }
            net::post(self->executor_, [self, answer = std::move(answer)] {
                self->waiting_ = false;
                answer();
                self->finish_move();
                self->do_read();
            });
        });
        if (!queued) do_refuse(std::string(page_words("the hub is stopping")));
    }

    void on_text(const std::string& text) {
        if (text.size() > kMaxMessageBytes)
            return do_refuse("a message is over " + std::to_string(kMaxMessageBytes / 1024) + " KiB");
        auto parsed = parse(text);
        if (auto* e = std::get_if<ParseError>(&parsed)) return do_refuse(e->reason);
        Message& m = std::get<Message>(parsed);
        const std::string verb(first_word(text));
        if (role_ == Role::none) {
            if (auto* j = std::get_if<Join>(&m)) return on_join(*j);
            if (auto* r = std::get_if<Rejoin>(&m)) return on_rejoin(*r);
            if (std::holds_alternative<Create>(m)) return on_create();
            if (auto* t = std::get_if<Teach>(&m)) return on_teach(*t);
            return do_refuse("the first message is join, rejoin, create or teach, not " + verb);
        }
        if (role_ == Role::student) {
            if (teacher_verb(verb) || verb == "create" || verb == "teach")
                return do_refuse("only a teacher may send " + verb);
            if (!student_verb(verb)) return refuse_verb(verb);
            if (auto* l = std::get_if<Lines>(&m)) return on_lines(*l);
            if (auto* h = std::get_if<Hold>(&m)) return on_hold(*h);
            if (auto* v = std::get_if<Values>(&m)) return on_values(*v);
            ended_ = true;
            room_->student_ended(sid_);
            return;
        }
        if (student_verb(verb) || verb == "join" || verb == "rejoin")
            return do_refuse("only a student may send " + verb);
        if (!teacher_verb(verb)) return refuse_verb(verb);
        if (auto* w = std::get_if<Watch>(&m)) {
            if (auto r = room_->watch(this, w->sid, w->from_seq); !r.empty()) do_refuse(r);
        } else if (auto* u = std::get_if<Unwatch>(&m)) {
            room_->unwatch(this, u->sid);
        } else if (auto* p = std::get_if<Pause>(&m)) {
            room_->pause(p->reason);
        } else if (std::holds_alternative<Resume>(m)) {
            room_->resume();
        } else if (auto* s = std::get_if<Send>(&m)) {
            room_->send_to_class(Start{s->program, s->from});
        } else if (std::holds_alternative<EndClass>(m)) {
            on_end_class();
        }
    }

    void refuse_verb(const std::string& verb) {
        if (verb == "join" || verb == "rejoin" || verb == "create" || verb == "teach")
            return do_refuse("this connection has begun already: " + verb + " comes first or not at all");
        do_refuse(verb + " is sent by the hub, not to it");
    }

    // Wrong codes, keys and tokens from one address are counted; past the limit it waits.
    bool blocked() {
        if (!hub_.state.attempts_blocked(slot_.address(), Clock::now())) return false;
        do_refuse(std::string(page_words("too many wrong codes or keys from this address: wait a minute")));
        return true;
    }
    void wrong(const std::string& reason) {
        hub_.state.failed_attempt(slot_.address(), Clock::now());
        do_refuse(reason);
    }

    // The class by its code (or by its id when the code is empty): held here, or on a node of
    // several read from the store, so that a page may arrive at any node. `then` gets none when
    // no such class is open.
    template <class Then>
    void find_room(const std::string& code, std::int64_t id, Then then) {
        auto room = code.empty() ? hub_.state.by_id(id) : hub_.state.by_code(code);
        if (room || !hub_.bus) return then(std::move(room));
        Hub* hub = &hub_;
        auto self = shared_from_this();
        on_store(hub_.reader, [self, hub, code, id, then](Store& store) -> std::function<void()> {
            auto rec = code.empty() ? store.find_class_by_id(id) : store.find_class(code);
            if (!rec || rec->ended_ms) return [then] { then(nullptr); };
            std::string refusal;
            auto held = hub->state.add_loaded_class(hub->new_classroom(*rec, store.sessions(rec->id)), refusal);
            if (!held) return [self, refusal] { self->do_refuse(refusal); };
            return [then, held] { then(held); };
        });
    }

    void on_join(const Join& j) {
        if (blocked()) return;
        find_room(j.code, 0, [self = shared_from_this(), j](std::shared_ptr<Classroom> room) { self->join_room(room, j); });
    }

    void join_room(const std::shared_ptr<Classroom>& room, const Join& j) {
        if (!room || room->ended()) return wrong(fill_words(page_words("no class with the code %s is open"),
                                                            {display_class_code(j.code)}));
        if (j.name.find_first_of("<>") != std::string::npos)
            return do_refuse(std::string(page_words("a name may not hold < or >")));
        if (auto r = room->can_join(); !r.empty()) return do_refuse(r);
        Secret token = new_secret(SecretKind::resume_token);
        auto self = shared_from_this();
        on_writer([self, room, j, token](Store& store) -> std::function<void()> {
            SessionRecord rec = store.create_session(room->id(), j.name, j.program, token.hash);
            return [self, room, rec, token] {
                self->become_student(room, rec, token.text, std::make_shared<gfx::RecordingLineCheck>(rec.program), 0);
            };
        });
    }

    void on_rejoin(const Rejoin& r) {
        if (blocked()) return;
        find_room(r.code, 0,
                  [self = shared_from_this(), r](std::shared_ptr<Classroom> room) { self->rejoin_room(room, r); });
    }

    void rejoin_room(const std::shared_ptr<Classroom>& room, const Rejoin& r) {
        if (!room || room->ended()) return wrong(fill_words(page_words("no class with the code %s is open"),
                                                            {display_class_code(r.code)}));
        if (hub_.bus) return rejoin_from_store(room, r);
        auto rec = room->student(r.sid);
        std::string error;
        if (!rec || !verify_secret(SecretKind::resume_token, r.token, rec->resume_hash, error))
            return wrong(fill_words(page_words("no session %s with that token in this class"),
                                    {std::to_string(r.sid)}));
        auto self = shared_from_this();
        // On the writer, after every batch taken before it (the connection this one replaces
        // may have left some): the stored lines rebuild the check a replay would make. (Batches
        // kept while the store is away are not in it yet: the page sends those lines again.)
        on_writer([self, room, rec = *rec, token = r.token](Store& store) -> std::function<void()> {
            auto check = std::make_shared<gfx::RecordingLineCheck>(rec.program);
            std::int64_t last = 0;
            if (std::string e = replay_stored(store, rec.id, *check, last); !e.empty())
                return [self, e] { self->do_refuse("the stored session does not replay: " + e); };
            return [self, room, rec, token, check, last] {
                self->become_student(room, rec, token, check, last);
            };
        });
    }

    // On a node of several the session may have begun on another node: its record, and the
    // lines that rebuild its check, come from the shared store.
    void rejoin_from_store(const std::shared_ptr<Classroom>& room, const Rejoin& r) {
        auto self = shared_from_this();
        on_writer([self, room, r](Store& store) -> std::function<void()> {
            std::optional<SessionRecord> rec;
            for (auto& s : store.sessions(room->id()))
                if (s.id == r.sid) rec = std::move(s);
            std::string error;
            if (!rec || !verify_secret(SecretKind::resume_token, r.token, rec->resume_hash, error))
                return [self, r] {
                    self->wrong(fill_words(page_words("no session %s with that token in this class"),
                                           {std::to_string(r.sid)}));
                };
            auto check = std::make_shared<gfx::RecordingLineCheck>(rec->program);
            std::int64_t last = 0;
            if (std::string e = replay_stored(store, rec->id, *check, last); !e.empty())
                return [self, e] { self->do_refuse("the stored session does not replay: " + e); };
            return [self, room, rec = *rec, token = r.token, check, last] {
                self->become_student(room, rec, token, check, last);
            };
        });
    }

    void become_student(const std::shared_ptr<Classroom>& room, const SessionRecord& rec, const std::string& token,
                        std::shared_ptr<gfx::RecordingLineCheck> check, std::int64_t last_seq) {
        if (closing_ || closed_) return;
        // The welcome first: what the class sends on attach (pause, watched) follows it.
        queue(format(Welcome{rec.id, token, last_seq}), false, true);
        if (auto r = room->attach_student(rec, shared_from_this()); !r.empty()) return do_refuse(r);
        role_ = Role::student;
        room_ = room;
        sid_ = rec.id;
        check_ = std::move(check);
        next_seq_ = last_seq + 1;
        acked_ = last_seq;
    }

    void on_create() {
        if (!hub_.state.may_add_class())
            return do_refuse(fill_words(page_words("the hub has %s classes open; end one first"),
                                        {std::to_string(kMaxOpenClasses)}));
        auto self = shared_from_this();
        Hub* hub = &hub_;
        on_writer([self, hub](Store& store) -> std::function<void()> {
            std::string error;
            auto code = draw_class_code([&](std::string_view c) { return store.find_class(c).has_value(); }, error);
            if (!code) return [self, error] { self->do_refuse(error); };
            Secret key = new_secret(SecretKind::teacher_key);
            ClassRecord rec = store.create_class(*code, key.hash, now_ms());
            auto room = hub->new_classroom(rec, {});
            if (std::string r = hub->state.add_class(room); !r.empty()) {
                store.end_class(rec.id, now_ms());  // never served: not kept open
                return [self, r] { self->do_refuse(r); };
            }
            return [self, room, key = key.text] { self->become_teacher(room, key); };
        });
    }

    void on_teach(const Teach& t) {
        if (blocked()) return;
        find_room({}, t.class_id, [self = shared_from_this(), t](std::shared_ptr<Classroom> room) { self->teach_room(room, t); });
    }

    void teach_room(const std::shared_ptr<Classroom>& room, const Teach& t) {
        std::string error;
        if (!room || !verify_secret(SecretKind::teacher_key, t.key, room->key_hash(), error))
            return wrong(fill_words(page_words("no open class %s with that key"),
                                    {std::to_string(t.class_id)}));
        become_teacher(room, std::nullopt);
    }

    void become_teacher(const std::shared_ptr<Classroom>& room, std::optional<std::string> key) {
        if (closing_ || closed_) return;
        role_ = Role::teacher;
        room_ = room;
        room->attach_teacher(shared_from_this(), std::move(key));
    }

    void on_end_class() {
        auto room = room_;
        room->end(std::string(page_words("the teacher ended the class")));
        hub_.state.remove_class(room->id());
        const std::int64_t id = room->id(), now = now_ms();
        hub_.writer.run_maintenance([id, now](Store& store) { store.end_class(id, now); });
    }

    // While the store is unavailable, what a student sends is not taken: nothing of it is
    // checked or numbered, the page keeps it and sends it again after store-up.
    bool store_down() {
        if (!hub_.writer.store_down()) return false;
        const auto now = Clock::now();
        if (!told_down_ || now - last_told_down_ >= kStoreDownRepeat) {
            last_told_down_ = now;
            queue(store_down_line(), false, true);
        }
        if (!told_down_) {
            told_down_ = true;
            watch_store();
        }
        return true;
    }

    void watch_store() {
        store_timer_.expires_after(kStorePollInterval);
        store_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->closed_ || self->closing_) return;
            if (self->hub_.writer.store_down()) return self->watch_store();
            self->told_down_ = false;
            self->queue(format(StoreUp{}), false, true);
        });
    }

    void on_lines(Lines& m) {
        if (ended_) return do_refuse("the session has ended: lines after end");
        if (store_down()) return;
        if (m.first_seq > next_seq_)
            return do_refuse("line " + std::to_string(next_seq_) + " was expected, not " + std::to_string(m.first_seq) +
                             ": lines are missing");
        // Lines stored already (a resend after a reconnect) are passed over.
        const auto skip = static_cast<std::size_t>(
            std::min<std::int64_t>(next_seq_ - m.first_seq, static_cast<std::int64_t>(m.lines.size())));
        const std::size_t fresh = m.lines.size() - skip;
        if (fresh == 0) return;
        if (!lines_.take(static_cast<double>(fresh)))
            return do_refuse("more than " + std::to_string(static_cast<int>(kMaxLinesPerSecond)) + " lines a second");
        Batch batch;
        auto texts = std::make_shared<std::vector<std::string>>();
        texts->reserve(fresh);
        batch.lines.reserve(fresh);
        std::string refusal;
        for (std::size_t i = skip; i < m.lines.size(); ++i) {
            if (std::string e = check_->add(m.lines[i]); !e.empty()) {
                refusal = e;  // it names the line
                break;
            }
            texts->push_back(std::move(m.lines[i]));
            batch.lines.push_back(StoredLine{sid_, next_seq_++, texts->back()});
        }
        if (!batch.lines.empty()) {
            const std::int64_t input_ms = now_ms(), first = batch.lines.front().seq, sid = sid_;
            // Lines that arrive settle the held run (it is their first line, or it was given up):
            // cleared in their transaction, a stored hold is always one that follows every
            // stored line, and the class's download may add it as the recording's last line.
            batch.updates.push_back(
                SessionUpdate{.session = sid_, .hold = std::string(), .values = {}, .last_input_ms = input_ms});
            std::weak_ptr<Classroom> room = room_;
            // The connection lives until its acks are in: it may be reading nothing meanwhile.
            auto self = shared_from_this();
            batch.done = [self, room, sid, first, texts, input_ms](const CommitResult& r) {
                // Durable: the teachers watching see it now, whatever became of this connection.
                if (r.stored)
                    if (auto c = room.lock()) c->lines_durable(sid, first, *texts, input_ms);
                self->commit_done(r);
            };
            submit(std::move(batch));
        }
        if (!refusal.empty()) do_refuse(refusal);
    }

    void on_hold(const Hold& h) {
        if (ended_) return do_refuse("the session has ended: hold after end");
        if (store_down()) return;
        if (std::string e = check_->check_held(h.line); !e.empty()) return do_refuse("the held line: " + e);
        Batch batch;
        batch.updates.push_back(SessionUpdate{.session = sid_, .hold = h.line, .values = {}, .last_input_ms = {}});
        std::weak_ptr<Classroom> room = room_;
        batch.done = [room, sid = sid_, line = h.line](const CommitResult& r) {
            if (r.stored)
                if (auto c = room.lock()) c->hold_durable(sid, line);
        };
        submit(std::move(batch));
    }

    void on_values(const Values& v) {
        if (store_down()) return;
        std::string text;
        for (const auto& row : v.rows) text += row + "\n";
        Batch batch;
        batch.updates.push_back(SessionUpdate{.session = sid_, .hold = {}, .values = std::move(text), .last_input_ms = {}});
        submit(std::move(batch));
    }

    void on_picture(std::string png) {
        if (role_ != Role::student) return do_refuse("only a student sends pictures");
        static constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
        if (png.size() < kPng.size() || std::string_view(png).substr(0, kPng.size()) != kPng)
            return do_refuse("a picture is a PNG file");
        if (!pictures_.take(1)) return do_refuse("more than one picture a second");
        room_->picture(sid_, std::move(png));
    }

    // Batches go to the writer in order; while one waits for room, the ones after it wait too
    // and reading stops.
    void submit(Batch batch) {
        waiting_batches_.push_back(std::move(batch));
        offer();
    }

    void offer() {
        while (!waiting_batches_.empty()) {
            // add takes (moves) the batch only when it has room; a refused one stays ours.
            if (!hub_.writer.add(std::move(waiting_batches_.front()))) break;
            waiting_batches_.pop_front();
        }
        if (!waiting_batches_.empty() && !retry_pending_) {
            retry_pending_ = true;
            retry_timer_.expires_after(kRetryInterval);
            retry_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
                self->retry_pending_ = false;
                if (ec || self->closed_) return;
                self->offer();
                self->do_read();
            });
        }
        waiting_ = !waiting_batches_.empty() || next_seq_ - 1 - acked_ >= static_cast<std::int64_t>(kMaxUnackedLines);
    }

    // On the writer's thread. Stored batches only raise the durable seq; one post at a time
    // brings it to the strand, however many of this connection's batches completed meanwhile.
    void commit_done(const CommitResult& r) {
        if (!r.stored) {
            // A store that could not take it (the hub stopping while it is away) is told as such:
            // the page keeps the lines for later rather than giving the session up.
            net::post(executor_, [self = shared_from_this(), r] {
                self->do_refuse(r.refusal, r.unavailable ? store_down_line() : std::string());
            });
            return;
        }
        std::int64_t seen = durable_seq_.load();
        while (seen < r.acked_seq && !durable_seq_.compare_exchange_weak(seen, r.acked_seq)) {
        }
        if (!durable_posted_.exchange(true))
            net::post(executor_, [self = shared_from_this()] {
                // Cleared before the seq is read: a batch completed after the read posts again.
                self->durable_posted_.store(false);
                self->committed(self->durable_seq_.load());
            });
    }

    void committed(std::int64_t durable) {
        if (durable <= acked_) return;
        acked_ = durable;
        send_ack();
        offer();
        finish_move();
        if (!waiting_) do_read();
    }

    void send_ack() {
        if (ack_pending_ || closing_ || closed_) return;
        const auto now = Clock::now();
        if (now - last_ack_ >= kAckInterval) {
            last_ack_ = now;
            ack_sent_ = acked_;
            queue(format(Ack{acked_}), false, true);
            return;
        }
        ack_pending_ = true;
        ack_timer_.expires_at(last_ack_ + kAckInterval);
        ack_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            self->ack_pending_ = false;
            if (ec || self->closed_ || self->acked_ == self->ack_sent_) return;
            self->send_ack();
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    // The connection's strand, copied once: other threads post to it without touching ws_.
    const net::any_io_executor executor_;
    beast::flat_buffer buffer_;
    Hub& hub_;
    ConnectionSlot slot_;
    std::deque<Out> outgoing_;
    std::atomic<std::size_t> queued_bytes_{0};
    // Messages queued from any thread, moved to outgoing_ on the strand.
    std::mutex inbox_mutex_;
    std::vector<Out> inbox_;
    bool inbox_posted_ = false;  // a take_inbox is posted and has not yet taken
    std::vector<Out> inbox_taken_;  // the strand's only
    // The highest seq the writer has made durable, and whether a post brings it to the strand.
    std::atomic<std::int64_t> durable_seq_{0};
    std::atomic<bool> durable_posted_{false};
    bool writing_ = false, reading_ = false, waiting_ = false;
    bool closing_ = false, close_started_ = false, closed_ = false;
    bool moving_ = false, moved_ = false;  // the node stops: finish, then say `move`

    Role role_ = Role::none;
    std::shared_ptr<Classroom> room_;
    std::int64_t sid_ = 0;
    std::shared_ptr<gfx::RecordingLineCheck> check_;
    std::int64_t next_seq_ = 1, acked_ = 0, ack_sent_ = 0;
    bool ended_ = false;
    std::deque<Batch> waiting_batches_;
    net::steady_timer retry_timer_, ack_timer_, store_timer_;
    bool told_down_ = false;  // store-down sent, store-up not yet
    Clock::time_point last_told_down_{};
    bool retry_pending_ = false, ack_pending_ = false;
    Clock::time_point last_ack_{};
    Bucket messages_{kMaxMessagesPerSecond, kMaxMessagesPerSecond};
    Bucket lines_{static_cast<double>(kMaxMessageLines), kMaxLinesPerSecond};
    Bucket pictures_{2, kMaxPicturesPerSecond};
};

}  // namespace

void start_ws_session(tcp::socket socket, beast::http::request<beast::http::string_body> request, Hub& hub,
                      ConnectionSlot slot) {
    std::make_shared<WsSession>(std::move(socket), hub, std::move(slot))->start(std::move(request));
}

}  // namespace hub
