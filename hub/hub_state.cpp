#include "hub_state.hpp"

#include <algorithm>
#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif
#include <cstring>

#include "addresses.hpp"
#include "committer.hpp"
#include "limits.hpp"
#include "page_words.hpp"

namespace hub {

bool HubState::private_address(std::string_view address) {
    std::string text(address);
    in_addr v4{};
    if (text.rfind("::ffff:", 0) == 0 && inet_pton(AF_INET, text.c_str() + 7, &v4) == 1) text.erase(0, 7);
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        const std::uint32_t a = ntohl(v4.s_addr);
        return (a >> 24) == 10 || (a >> 24) == 127 || (a >> 20) == (172u << 4 | 1) ||
               (a >> 16) == (192u << 8 | 168) || (a >> 16) == (169u << 8 | 254) ||
               (a >> 22) == (100u << 2 | 1);  // 100.64/10, a carrier's NAT
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::memcmp(v6.s6_addr, loopback, 16) == 0 || (v6.s6_addr[0] & 0xFE) == 0xFC ||  // fc00::/7
               (v6.s6_addr[0] == 0xFE && (v6.s6_addr[1] & 0xC0) == 0x80);                         // fe80::/10
    }
    return false;
}

bool HubState::trusted_proxy(std::string_view address) const {
    if (trusted_proxies_.empty()) return false;
    const auto a = canonical_address(address);
    return a && std::find(trusted_proxies_.begin(), trusted_proxies_.end(), *a) != trusted_proxies_.end();
}

bool HubState::open_connection(const std::string& address) {
    if (trusted_proxy(address)) return true;
    const std::uint32_t limit =
        per_address_.value_or(private_address(address) ? kPerAddressPrivate : kPerAddressPublic);
    std::lock_guard lock(mutex_);
    auto& n = connections_[address];
    if (n >= limit) {
        if (n == 0) connections_.erase(address);
        return false;
    }
    ++n;
    return true;
}

void HubState::close_connection(const std::string& address) {
    if (trusted_proxy(address)) return;
    std::lock_guard lock(mutex_);
    auto it = connections_.find(address);
    if (it == connections_.end()) return;
    if (--it->second == 0) connections_.erase(it);
}

bool HubState::attempts_blocked(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = attempts_.find(address);
    if (it == attempts_.end()) return false;
    if (now < it->second.blocked_until) return true;
    auto& f = it->second.failures;
    std::erase_if(f, [&](auto t) { return now - t >= std::chrono::minutes(1); });
    if (f.empty()) attempts_.erase(it);
    return false;
}

void HubState::failed_attempt(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto& a = attempts_[address];
    std::erase_if(a.failures, [&](auto t) { return now - t >= std::chrono::minutes(1); });
    a.failures.push_back(now);
    if (a.failures.size() >= static_cast<std::size_t>(kJoinAttemptsPerMinute)) {
        a.blocked_until = now + std::chrono::seconds(kJoinBlockSeconds);
        a.failures.clear();
    }
}

bool HubState::take_link_post(const std::string& address, Clock::time_point now) {
    const auto old = [&](Clock::time_point t) { return now - t >= std::chrono::minutes(1); };
    std::lock_guard lock(mutex_);
    // Addresses that posted and went away are forgotten once many have gathered.
    if (link_posts_.size() > 1024)
        std::erase_if(link_posts_, [&](const auto& entry) { return old(entry.second.back()); });
    auto& posts = link_posts_[address];
    std::erase_if(posts, old);
    if (posts.size() >= static_cast<std::size_t>(kLinkPostsPerMinute)) return false;
    posts.push_back(now);
    return true;
}

std::shared_ptr<Classroom> HubState::by_code(std::string_view code) const {
    std::lock_guard lock(mutex_);
    auto it = by_code_.find(code);
    return it == by_code_.end() ? nullptr : it->second;
}

std::shared_ptr<Classroom> HubState::by_id(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

bool HubState::may_add_class() const {
    std::lock_guard lock(mutex_);
    return by_id_.size() < kMaxOpenClasses;
}

std::string HubState::add_class(std::shared_ptr<Classroom> room) {
    std::lock_guard lock(mutex_);
    if (by_id_.size() >= kMaxOpenClasses)
        return fill_words(page_words("the hub has %s classes open; end one first"),
                          {std::to_string(kMaxOpenClasses)});
    if (bus_) bus_->subscribe(room->id());
    by_code_[room->code()] = room;
    by_id_[room->id()] = std::move(room);
    return {};
}

std::shared_ptr<Classroom> HubState::add_loaded_class(std::shared_ptr<Classroom> room, std::string& refusal) {
    std::lock_guard lock(mutex_);
    if (auto it = by_id_.find(room->id()); it != by_id_.end()) return it->second;
    if (by_id_.size() >= kMaxOpenClasses) {
        refusal = fill_words(page_words("the hub has %s classes open; end one first"),
                             {std::to_string(kMaxOpenClasses)});
        return nullptr;
    }
    if (bus_) bus_->subscribe(room->id());
    by_code_[room->code()] = room;
    by_id_[room->id()] = room;
    return room;
}

std::shared_ptr<Classroom> Hub::new_classroom(ClassRecord record, const std::vector<SessionRecord>& sessions) const {
    return std::make_shared<Classroom>(std::move(record), sessions, reads(), bus);
}

void HubState::remove_class(std::int64_t id) {
    std::lock_guard lock(mutex_);
    auto it = by_id_.find(id);
    if (it == by_id_.end()) return;
    by_code_.erase(it->second->code());
    by_id_.erase(it);
    if (bus_) bus_->unsubscribe(id);
}

std::vector<std::shared_ptr<Classroom>> HubState::classes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Classroom>> out;
    for (const auto& [id, room] : by_id_) out.push_back(room);
    return out;
}

ReadJobs Hub::reads() const {
    Committer* r = &reader;
    return [r](std::function<void(Store&)> job) { return r->run_maintenance(std::move(job)); };
}

void OpenConnections::add(const std::shared_ptr<Movable>& c) {
    bool move = false;
    {
        std::lock_guard lock(mutex_);
        open_[c.get()] = c;
        move = moving_;
    }
    if (move) c->move();
}

void OpenConnections::remove(const Movable* c) {
    std::lock_guard lock(mutex_);
    open_.erase(c);
}

std::size_t OpenConnections::size() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

void OpenConnections::move_all() {
    std::vector<std::shared_ptr<Movable>> all;
    {
        std::lock_guard lock(mutex_);
        moving_ = true;
        for (auto& [key, weak] : open_)
            if (auto c = weak.lock()) all.push_back(std::move(c));
    }
    for (auto& c : all) c->move();  // unlocked: a connection may close, and remove itself, at once
}

}  // namespace hub
