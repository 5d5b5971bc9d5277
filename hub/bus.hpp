// The hub's nodes share their classes through a message bus: each node publishes what its own
// connections produce for a class, and hears what the others publish for the classes it holds.
// The store stays the one record of lines; the bus only carries news, and may lose some (a
// node fills a gap from the store). No network here: the NATS client is in nats_bus.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hub {

// One piece of news about a class. `kind` and what the numbers and the body mean:
//   student SID             body: the roster line (`student SID "NAME" PROGRAM STATE ...`)
//   lines SID FIRST INPUT   body: durable lines FIRST..., each ended by '\n'; INPUT the time of input
//   hold SID                body: the held run line, durable
//   picture SID             body: the canvas's PNG
//   watched SID ON          ON 1: a teacher on the sending node watches the student, 0: none does
//   pause, resume, send     body: the message the students get (`pause "R"`, `resume`, `start ...`)
//   end                     body: the reason the students are refused with
//   alive                   body: the students connected to the sending node, their SIDs
//                           separated by spaces (every few seconds: a node gone quiet is gone)
struct BusMessage {
    std::string node{};  // who sent it: a name drawn by each node at its start
    std::string kind{};
    std::int64_t sid = 0, a = 0, b = 0;
    std::string body{};
    bool operator==(const BusMessage&) const = default;
};

// The subject a class's news goes on: the one place that names them.
std::string bus_subject(std::int64_t class_id);
// The class a subject names, or none.
std::optional<std::int64_t> bus_subject_class(std::string_view subject);

// `NODE KIND SID A B` and a line break, then the body as it is.
std::string encode_bus(const BusMessage& m);
// None for anything else (a node of another version, a stray publisher).
std::optional<BusMessage> decode_bus(std::string_view data);

// A node's connection to the bus, as the classes use it: from any thread.
class Bus {
  public:
    virtual ~Bus() = default;
    virtual const std::string& node() const = 0;
    // Lost quietly while the bus is away: the store has what matters.
    virtual void publish(std::int64_t class_id, const BusMessage& m) = 0;
    virtual void subscribe(std::int64_t class_id) = 0;
    virtual void unsubscribe(std::int64_t class_id) = 0;
};

}  // namespace hub
