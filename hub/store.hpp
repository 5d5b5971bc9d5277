// The hub's store: classes, their students' sessions, the sessions' lines and the short links.
// One interface so that the hub and its tests do not care which database is behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hub {

struct ClassRecord {
    std::int64_t id = 0;
    std::string code;
    std::string key_hash;
    std::int64_t created_ms = 0;
    std::optional<std::int64_t> ended_ms;  // none while the class runs
};

struct SessionRecord {
    std::int64_t id = 0;
    std::int64_t class_id = 0;
    std::string name, program, resume_hash;
    std::int64_t last_seq = 0;  // the highest line stored, 0 before the first
    std::int64_t last_input_ms = 0;
    std::string hold, values;
};

// One recording line of a session. The text has no newline: read_lines joins lines with one.
struct StoredLine {
    std::int64_t session = 0, seq = 0;
    std::string text;
};

// What changed in a session beside its lines; a field left empty keeps its stored value.
struct SessionUpdate {
    std::int64_t session = 0;
    std::optional<std::string> hold, values;
    std::optional<std::int64_t> last_input_ms;
};

class StoreError : public std::runtime_error {
    using runtime_error::runtime_error;
};

// The store could not be reached or could not write (a lost connection, a server stopped, a disk
// full or read-only): nothing of the call was done, and the same call may succeed later. Any
// other StoreError is the call's own fault (a line stored already with other text, an unknown
// session) and fails again however often it is tried.
class StoreUnavailable : public StoreError {
    using StoreError::StoreError;
};

// Every method may throw StoreError, with one line that says what failed. A Store is one
// connection: use it from one thread at a time (the hub's writer has one, its reader another).
class Store {
  public:
    virtual ~Store() = default;

    virtual ClassRecord create_class(std::string_view code, std::string_view key_hash,
                                     std::int64_t now_ms) = 0;
    virtual std::optional<ClassRecord> find_class(std::string_view code) = 0;
    // The class by its id, ended or not (a teacher downloads a class after ending it).
    virtual std::optional<ClassRecord> find_class_by_id(std::int64_t class_id) = 0;
    // The classes not ended, by id: what a restarted hub serves again.
    virtual std::vector<ClassRecord> open_classes() = 0;
    // Ending an ended class keeps its first end; an unknown class throws.
    virtual void end_class(std::int64_t class_id, std::int64_t now_ms) = 0;

    virtual SessionRecord create_session(std::int64_t class_id, std::string_view name,
                                         std::string_view program, std::string_view resume_hash) = 0;
    virtual std::vector<SessionRecord> sessions(std::int64_t class_id) = 0;  // by id

    // One transaction: all lines and updates, or none and it throws. A line stored already (the
    // same session and seq) with the same text is taken as stored, so that a batch whose commit
    // was answered by a lost connection can be written again; with other text it fails the
    // whole batch, as a line of an unknown session, a line holding a newline and an update of an
    // unknown session do. A session's last_seq becomes the highest seq of its lines.
    virtual void append(std::span<const StoredLine> lines, std::span<const SessionUpdate> updates) = 0;

    // The session's lines from `from_seq` on, in order, each ended by '\n': as many whole lines
    // as fit in `max_bytes` (empty past the end). A first line longer than max_bytes throws, so
    // that an empty answer always means there is nothing more.
    virtual std::string read_lines(std::int64_t session, std::int64_t from_seq, std::size_t max_bytes) = 0;

    // A short link's recording. False when the id is taken (draw another), the stored link kept.
    virtual bool put_link(std::string_view id, std::string_view program, std::string_view text,
                          std::int64_t now_ms) = 0;
    virtual std::optional<std::pair<std::string, std::string>> link(std::string_view id) = 0;  // program, text

    // Retention: the classes ended before the cutoff, with their sessions and lines, and the
    // links made before it. Returns how many classes and links went.
    virtual std::size_t delete_before(std::int64_t cutoff_ms) = 0;
};

}  // namespace hub
