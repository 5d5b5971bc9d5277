// The bus over a NATS server (core NATS: at most once, no persistence; the store keeps what must
// last). The client reconnects by itself and subscribes again; news published while it is away
// waits in its buffer up to a bound and is dropped past it.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "bus.hpp"

namespace hub {

class BusError : public std::runtime_error {
    using runtime_error::runtime_error;
};

// The news of one class, on the client's delivery thread.
using BusHandler = std::function<void(std::int64_t class_id, BusMessage m)>;
// The bus went away (false) or is back (true), on one of the client's threads.
using BusStatusHandler = std::function<void(bool up)>;

// Connects to `url` (nats://HOST:PORT), trying again in the background while the server is not
// there. Throws BusError for a URL the client does not take.
std::unique_ptr<Bus> open_nats_bus(const std::string& url, BusHandler on_message, BusStatusHandler on_status);

}  // namespace hub
