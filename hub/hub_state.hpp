// What the hub holds beside its connections: the open classes by code and by id, and what each
// client address may still do (connections open, failed joins). One mutex, taken only at connect,
// join, create and once a second; never held while a class's own lock is.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classroom.hpp"

namespace hub {

class Committer;

class HubState {
  public:
    using Clock = std::chrono::steady_clock;

    // per_address: the connections an address may hold; none: by its kind (private or public).
    explicit HubState(std::optional<std::uint32_t> per_address) : per_address_(per_address) {}

    // A connection from `address` opens; false when the address holds its limit already. A
    // trusted proxy has no limit: its connections count against the clients it names.
    bool open_connection(const std::string& address);
    void close_connection(const std::string& address);

    // Wrong codes, keys and tokens: after kJoinAttemptsPerMinute failures within a minute the
    // address is refused for kJoinBlockSeconds. Only failures count, so a lab behind one address
    // can join its whole class in a minute.
    bool attempts_blocked(const std::string& address, Clock::time_point now);
    void failed_attempt(const std::string& address, Clock::time_point now);
    // A recording posted for a short link: false past kLinkPostsPerMinute within a minute (every
    // post counts, refused ones too: each costs the hub its check).
    bool take_link_post(const std::string& address, Clock::time_point now);

    std::shared_ptr<Classroom> by_code(std::string_view code) const;
    std::shared_ptr<Classroom> by_id(std::int64_t id) const;
    // "" and the class is served, or the refusal (too many classes open).
    std::string add_class(std::shared_ptr<Classroom> room);
    // A class loaded from the store on a node of several: the one held already if another
    // connection loaded it meanwhile, none when too many classes are open (the refusal set).
    std::shared_ptr<Classroom> add_loaded_class(std::shared_ptr<Classroom> room, std::string& refusal);
    // On a node of several: the classes held are those whose news it hears. Set before serving.
    void set_bus(Bus* bus) { bus_ = bus; }
    // True when room for one more class is left (checked before drawing a code).
    bool may_add_class() const;
    void remove_class(std::int64_t id);
    std::vector<std::shared_ptr<Classroom>> classes() const;

    static bool private_address(std::string_view address);
    // The reverse proxies (in canonical form) whose X-Forwarded-For is believed. Set before serving.
    void set_trusted_proxies(std::vector<std::string> proxies) { trusted_proxies_ = std::move(proxies); }
    bool trusted_proxy(std::string_view address) const;

  private:
    struct Attempts {
        std::vector<Clock::time_point> failures;  // within the last minute
        Clock::time_point blocked_until{};
    };
    const std::optional<std::uint32_t> per_address_;
    Bus* bus_ = nullptr;
    std::vector<std::string> trusted_proxies_;
    mutable std::mutex mutex_;
    std::map<std::string, std::uint32_t, std::less<>> connections_;
    std::map<std::string, Attempts, std::less<>> attempts_;
    std::map<std::string, std::vector<Clock::time_point>, std::less<>> link_posts_;  // within the last minute
    std::map<std::string, std::shared_ptr<Classroom>, std::less<>> by_code_;
    std::map<std::int64_t, std::shared_ptr<Classroom>> by_id_;
};

// One connection counted against its address while it lives; moved from the HTTP session to the
// WebSocket that takes over its socket.
class ConnectionSlot {
  public:
    ConnectionSlot() = default;
    ConnectionSlot(HubState& state, std::string address) : state_(&state), address_(std::move(address)) {}
    ConnectionSlot(ConnectionSlot&& o) noexcept : state_(std::exchange(o.state_, nullptr)), address_(std::move(o.address_)) {}
    ConnectionSlot& operator=(ConnectionSlot&& o) noexcept {
        if (this != &o) {
            release();
            state_ = std::exchange(o.state_, nullptr);
            address_ = std::move(o.address_);
        }
        return *this;
    }
    ~ConnectionSlot() { release(); }
    const std::string& address() const { return address_; }

  private:
    void release() {
        if (state_) state_->close_connection(address_);
        state_ = nullptr;
    }
    HubState* state_ = nullptr;
    std::string address_;
};

// A page's connection that a stopping node asks to connect again elsewhere.
class Movable {
  public:
    virtual ~Movable() = default;
    // From any thread: the connection finishes what it took, says `move` and closes.
    virtual void move() = 0;
};

// The pages' connections open on this node, for a node that stops: each is asked to move, and
// the node ends when none is left.
class OpenConnections {
  public:
    void add(const std::shared_ptr<Movable>& c);
    void remove(const Movable* c);
    std::size_t size() const;
    void move_all();  // and every connection added after it moves at once

  private:
    mutable std::mutex mutex_;
    std::map<const Movable*, std::weak_ptr<Movable>> open_;
    bool moving_ = false;
};

// The hub's shared parts, as every connection reaches them.
struct Hub {
    HubState state;
    Committer& writer;  // the store's one writer: lines, sessions, classes
    Committer& reader;  // a second connection, for reading only: catch-up of watched students
    Bus* bus = nullptr;  // the hub's other nodes; none on one machine
    OpenConnections connections{};
    ReadJobs reads() const;
    std::shared_ptr<Classroom> new_classroom(ClassRecord record, const std::vector<SessionRecord>& sessions) const;
};

}  // namespace hub
