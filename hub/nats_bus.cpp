#include "nats_bus.hpp"

#include "messages.hpp"

#include <nats/nats.h>

#include <cstdio>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace hub {
namespace {

// The client's own buffer while the server is away: what a lesson's nodes publish in seconds.
constexpr int kReconnectBufferBytes = 16 * 1024 * 1024;
constexpr std::int64_t kReconnectWaitMs = 500;

std::string draw_node_name() {
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 16; ++i) name += kHex[device() % 16];
    return name;
}

void check(natsStatus s, const char* what) {
    if (s != NATS_OK) throw BusError(std::string("the bus: ") + what + ": " + natsStatus_GetText(s));
}

class NatsBus final : public Bus {
  public:
    NatsBus(const std::string& url, BusHandler on_message, BusStatusHandler on_status)
        : node_(draw_node_name()), on_message_(std::move(on_message)), on_status_(std::move(on_status)) {
        try {
            check(natsOptions_Create(&options_), "options");
            check(natsOptions_SetURL(options_, url.c_str()), "the URL");
            // One delivery thread for every class's subscription, not one each; a class's news
            // still arrives in the order it was published.
            check(natsOptions_UseGlobalMessageDelivery(options_, true), "delivery");
            check(natsOptions_SetNoEcho(options_, true), "no echo");  // a node's own news is not news to it
            check(natsOptions_SetMaxReconnect(options_, -1), "reconnecting");
            check(natsOptions_SetReconnectWait(options_, kReconnectWaitMs), "reconnecting");
            check(natsOptions_SetReconnectBufSize(options_, kReconnectBufferBytes), "the buffer");
            check(natsOptions_SetDisconnectedCB(options_, &NatsBus::disconnected, this), "callbacks");
            check(natsOptions_SetReconnectedCB(options_, &NatsBus::reconnected, this), "callbacks");
            check(natsOptions_SetRetryOnFailedConnect(options_, true, &NatsBus::reconnected, this), "callbacks");
            const natsStatus s = natsConnection_Connect(&connection_, options_);
            if (s == NATS_NOT_YET_CONNECTED)
                std::fprintf(stderr, hub::tr(N_("demos-hub: the bus at %s is not there yet; trying again\n")), url.c_str());
            else
                check(s, "connecting");
        } catch (...) {
            close();
            throw;
        }
    }

    ~NatsBus() override { close(); }

    const std::string& node() const override { return node_; }

    void publish(std::int64_t class_id, const BusMessage& m) override {
        const std::string data = encode_bus(m);
        const std::string subject = bus_subject(class_id);
        // Fails while the client's buffer is full with the server away: the store has the lines,
        // and the nodes read them from it when the bus is back.
        natsConnection_Publish(connection_, subject.c_str(), data.data(), static_cast<int>(data.size()));
    }

    void subscribe(std::int64_t class_id) override {
        std::lock_guard lock(mutex_);
        if (subscriptions_.count(class_id)) return;
        natsSubscription* sub = nullptr;
        const std::string subject = bus_subject(class_id);
        const natsStatus s = natsConnection_Subscribe(&sub, connection_, subject.c_str(), &NatsBus::message, this);
        if (s != NATS_OK) {
            std::fprintf(stderr, "demos-hub: the bus: subscribing to %s: %s\n", subject.c_str(), natsStatus_GetText(s));
            return;
        }
        subscriptions_[class_id] = sub;
    }

    void unsubscribe(std::int64_t class_id) override {
        std::lock_guard lock(mutex_);
        auto it = subscriptions_.find(class_id);
        if (it == subscriptions_.end()) return;
        natsSubscription_Unsubscribe(it->second);
        // Destroyed at the end: this may run on the subscription's own delivery.
        retired_.push_back(it->second);
        subscriptions_.erase(it);
    }

  private:
    static void message(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
        auto* self = static_cast<NatsBus*>(closure);
        const auto id = bus_subject_class(natsMsg_GetSubject(msg));
        auto m = decode_bus(std::string_view(natsMsg_GetData(msg), static_cast<std::size_t>(natsMsg_GetDataLength(msg))));
        natsMsg_Destroy(msg);
        if (id && m) self->on_message_(*id, std::move(*m));
    }
    static void disconnected(natsConnection*, void* closure) {
        auto* self = static_cast<NatsBus*>(closure);
        if (!self->closing_) self->on_status_(false);
    }
    static void reconnected(natsConnection*, void* closure) {
        auto* self = static_cast<NatsBus*>(closure);
        if (!self->closing_) self->on_status_(true);
    }

    void close() {
        closing_ = true;
        {
            std::lock_guard lock(mutex_);
            for (auto& [id, sub] : subscriptions_) retired_.push_back(sub);
            subscriptions_.clear();
        }
        if (connection_) natsConnection_Close(connection_);
        for (auto* sub : retired_) natsSubscription_Destroy(sub);
        retired_.clear();
        if (connection_) natsConnection_Destroy(connection_);
        connection_ = nullptr;
        if (options_) natsOptions_Destroy(options_);
        options_ = nullptr;
        // The library's threads end here, before the handlers they call are gone.
        nats_CloseAndWait(5000);
    }

    const std::string node_;
    const BusHandler on_message_;
    const BusStatusHandler on_status_;
    natsOptions* options_ = nullptr;
    natsConnection* connection_ = nullptr;
    std::atomic<bool> closing_{false};
    std::mutex mutex_;
    std::map<std::int64_t, natsSubscription*> subscriptions_;
    std::vector<natsSubscription*> retired_;
};

}  // namespace

std::unique_ptr<Bus> open_nats_bus(const std::string& url, BusHandler on_message, BusStatusHandler on_status) {
    return std::make_unique<NatsBus>(url, std::move(on_message), std::move(on_status));
}

}  // namespace hub
