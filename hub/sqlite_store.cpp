#include "sqlite_store.hpp"

#include <sqlite3.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>

namespace hub {
namespace {

// How long a statement waits for another connection's lock before it fails.
constexpr int kBusyMs = 5000;

// Whether the failure is the file's or the disk's rather than the statement's: then the same
// call may succeed later (the disk has room again, the file is writable again, the lock is free).
bool unavailable(int code) {
    switch (code & 0xff) {
        case SQLITE_BUSY: case SQLITE_LOCKED: case SQLITE_NOMEM: case SQLITE_READONLY: case SQLITE_IOERR:
        case SQLITE_FULL: case SQLITE_CANTOPEN: case SQLITE_PROTOCOL:
            return true;
        default:
            return false;
    }
}

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    const std::string message = "the hub's store: " + std::string(what) + ": " + sqlite3_errmsg(db);
    if (unavailable(sqlite3_extended_errcode(db))) throw StoreUnavailable(message);
    throw StoreError(message);
}

// A prepared statement, made once and reused for the store's life.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
            fail(db, std::string("preparing ") + sql);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }

    sqlite3_stmt* get() const { return stmt_; }
    sqlite3* db() const { return db_; }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// One use of a statement: binds, steps, reads; reset and unbound when it ends, so that the text
// bound without a copy (SQLITE_STATIC) is never read after its owner is gone.
class Use {
  public:
    explicit Use(const Statement& s) : s_(s.get()), db_(s.db()) {}
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }

    Use& text(int i, std::string_view v) {
        // An empty view may have no data pointer, and a null pointer would bind SQL NULL.
        check(sqlite3_bind_text64(s_, i, v.empty() ? "" : v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8));
        return *this;
    }
    Use& blob(int i, std::string_view v) {
        check(v.empty() ? sqlite3_bind_zeroblob(s_, i, 0)
                        : sqlite3_bind_blob64(s_, i, v.data(), v.size(), SQLITE_STATIC));
        return *this;
    }
    Use& integer(int i, std::int64_t v) {
        check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Use& null(int i) {
        check(sqlite3_bind_null(s_, i));
        return *this;
    }

    // True with a row, false when done; a failure throws with `what`.
    bool step(std::string_view what) {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, what);
    }
    void run(std::string_view what) {
        while (step(what)) {
        }
    }

    std::int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
    bool is_null(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    std::string bytes(int col) const {
        // Blob first, then its length: the length of the value as it is read.
        const void* p = sqlite3_column_blob(s_, col);
        int n = sqlite3_column_bytes(s_, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
    }

  private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(db_, "binding a value");
    }
    sqlite3_stmt* s_;
    sqlite3* db_;
};

// The schema, one step per version: step i brings a database of version i to version i + 1.
constexpr const char* kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE classes(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, key_hash BLOB NOT NULL,"
    " created_ms INTEGER NOT NULL, ended_ms INTEGER);"
    "CREATE INDEX classes_ended ON classes(ended_ms);"
    "CREATE TABLE sessions(id INTEGER PRIMARY KEY,"
    " class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL, program TEXT NOT NULL, resume_hash BLOB NOT NULL,"
    " last_seq INTEGER NOT NULL DEFAULT 0, last_input_ms INTEGER NOT NULL DEFAULT 0,"
    " hold TEXT NOT NULL DEFAULT '', values_text TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX sessions_class ON sessions(class_id);"
    "CREATE TABLE lines(session INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL, text TEXT NOT NULL, PRIMARY KEY(session, seq)) WITHOUT ROWID;"
    "CREATE TABLE links(id TEXT PRIMARY KEY, program TEXT NOT NULL, text TEXT NOT NULL,"
    " created_ms INTEGER NOT NULL);"
    "CREATE INDEX links_created ON links(created_ms);",
};
static_assert(std::size(kMigrations) == kSqliteSchemaVersion);

// A path as SQLite and the messages take it: UTF-8. On Windows string() would give the ANSI code
// page, which cannot hold every name a user's folder may have.
std::string utf8_path(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

void make_folder(const std::filesystem::path& dir) {
    const std::string shown = utf8_path(dir);
    std::error_code ec;
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        std::filesystem::create_directories(dir.parent_path(), ec);
        if (ec) throw StoreError("cannot make the hub's data folder " + shown + ": " + ec.message());
    }
#ifdef _WIN32
    // Under the user's %LOCALAPPDATA% by default, whose access list already keeps others out.
    // Unlike mkdir's EEXIST, a file of that name is an error here: left to the check below, so
    // that it is named as on Linux.
    std::filesystem::create_directory(dir, ec);
    if (ec && !std::filesystem::exists(dir))
        throw StoreError("cannot make the hub's data folder " + shown + ": " + ec.message());
#else
    // Made with its mode at once: the sessions in it are the students', no one else's.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw StoreError("cannot make the hub's data folder " + shown + ": " + std::strerror(errno));
#endif
    if (!std::filesystem::is_directory(dir, ec))
        throw StoreError("the hub's data folder " + shown + " is not a folder");
}

class SqliteStore final : public Store {
  public:
    explicit SqliteStore(const std::filesystem::path& dir) : db_(open(dir)) {
        try {
            configure(dir);
            prepare();
        } catch (...) {
            statements_.clear();
            sqlite3_close_v2(db_);
            throw;
        }
    }
    ~SqliteStore() override {
        statements_.clear();
        sqlite3_close_v2(db_);
    }

    ClassRecord create_class(std::string_view code, std::string_view key_hash, std::int64_t now_ms) override {
        Use u(*insert_class_);
        u.text(1, code).blob(2, key_hash).integer(3, now_ms).run("creating a class");
        return ClassRecord{sqlite3_last_insert_rowid(db_), std::string(code), std::string(key_hash), now_ms, {}};
    }

    std::optional<ClassRecord> find_class(std::string_view code) override {
        Use u(*find_class_);
        if (!u.text(1, code).step("finding a class")) return std::nullopt;
        ClassRecord c{u.integer(0), u.bytes(1), u.bytes(2), u.integer(3), {}};
        if (!u.is_null(4)) c.ended_ms = u.integer(4);
        return c;
    }

    std::optional<ClassRecord> find_class_by_id(std::int64_t class_id) override {
        Use u(*find_class_by_id_);
        if (!u.integer(1, class_id).step("finding a class")) return std::nullopt;
        ClassRecord c{u.integer(0), u.bytes(1), u.bytes(2), u.integer(3), {}};
        if (!u.is_null(4)) c.ended_ms = u.integer(4);
        return c;
    }

    std::vector<ClassRecord> open_classes() override {
        std::vector<ClassRecord> out;
        Use u(*open_classes_);
        while (u.step("reading the open classes"))
            out.push_back(ClassRecord{u.integer(0), u.bytes(1), u.bytes(2), u.integer(3), {}});
        return out;
    }

    void end_class(std::int64_t class_id, std::int64_t now_ms) override {
        {
            Use u(*end_class_);
            u.integer(1, class_id).integer(2, now_ms).run("ending a class");
        }
        if (sqlite3_changes(db_) == 0) {
            Use u(*class_exists_);
            if (!u.integer(1, class_id).step("ending a class"))
                throw StoreError("the hub's store: ending a class: no class " + std::to_string(class_id));
        }
    }

    SessionRecord create_session(std::int64_t class_id, std::string_view name, std::string_view program,
                                 std::string_view resume_hash) override {
        Use u(*insert_session_);
        u.integer(1, class_id).text(2, name).text(3, program).blob(4, resume_hash).run("creating a session");
        SessionRecord s;
        s.id = sqlite3_last_insert_rowid(db_);
        s.class_id = class_id;
        s.name = name;
        s.program = program;
        s.resume_hash = resume_hash;
        return s;
    }

    std::vector<SessionRecord> sessions(std::int64_t class_id) override {
        std::vector<SessionRecord> out;
        Use u(*sessions_);
        u.integer(1, class_id);
        while (u.step("reading sessions"))
            out.push_back(SessionRecord{u.integer(0), u.integer(1), u.bytes(2), u.bytes(3), u.bytes(4),
                                        u.integer(5), u.integer(6), u.bytes(7), u.bytes(8)});
        return out;
    }

    void append(std::span<const StoredLine> lines, std::span<const SessionUpdate> updates) override {
        if (lines.empty() && updates.empty()) return;
        Transaction t(*this);
        std::map<std::int64_t, std::int64_t> last;  // session -> its highest seq in the batch
        for (const StoredLine& l : lines) {
            if (l.text.find('\n') != std::string::npos)
                throw StoreError("the hub's store: line " + std::to_string(l.seq) + " of session " +
                                 std::to_string(l.session) + " holds a newline");
            Use u(*insert_line_);
            u.integer(1, l.session).integer(2, l.seq).text(3, l.text);
            int rc = sqlite3_step(insert_line_->get());
            if (rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
                // The same text is the same line written again (a retried commit): taken as stored.
                Use same(*line_text_);
                same.integer(1, l.session).integer(2, l.seq);
                if (!same.step("reading a stored line") || same.bytes(0) != l.text)
                    throw StoreError("the hub's store: line " + std::to_string(l.seq) + " of session " +
                                     std::to_string(l.session) + " is stored already with other text");
            } else if (rc != SQLITE_DONE) {
                fail(db_, "storing a line of session " + std::to_string(l.session));
            }
            auto [it, fresh] = last.emplace(l.session, l.seq);
            if (!fresh && l.seq > it->second) it->second = l.seq;
        }
        for (auto [session, seq] : last) {
            Use u(*raise_last_seq_);
            u.integer(1, session).integer(2, seq).run("storing a session's last line");
        }
        for (const SessionUpdate& s : updates) {
            Use u(*update_session_);
            u.integer(1, s.session);
            if (s.hold) u.text(2, *s.hold); else u.null(2);
            if (s.values) u.text(3, *s.values); else u.null(3);
            if (s.last_input_ms) u.integer(4, *s.last_input_ms); else u.null(4);
            u.run("updating a session");
            if (sqlite3_changes(db_) == 0)
                throw StoreError("the hub's store: updating a session: no session " + std::to_string(s.session));
        }
        t.commit();
    }

    std::string read_lines(std::int64_t session, std::int64_t from_seq, std::size_t max_bytes) override {
        std::string out;
        Use u(*read_lines_);
        u.integer(1, session).integer(2, from_seq);
        while (u.step("reading lines")) {
            std::string line = u.bytes(0);
            if (out.size() + line.size() + 1 > max_bytes) {
                if (out.empty())
                    throw StoreError("the hub's store: line " + std::to_string(u.integer(1)) + " of session " +
                                     std::to_string(session) + " is longer than " + std::to_string(max_bytes) +
                                     " bytes");
                break;
            }
            out += line;
            out += '\n';
        }
        return out;
    }

    bool put_link(std::string_view id, std::string_view program, std::string_view text,
                  std::int64_t now_ms) override {
        Use u(*insert_link_);
        u.text(1, id).text(2, program).text(3, text).integer(4, now_ms).run("storing a link");
        return sqlite3_changes(db_) == 1;
    }

    std::optional<std::pair<std::string, std::string>> link(std::string_view id) override {
        Use u(*find_link_);
        if (!u.text(1, id).step("reading a link")) return std::nullopt;
        return std::pair{u.bytes(0), u.bytes(1)};
    }

    std::size_t delete_before(std::int64_t cutoff_ms) override {
        std::size_t gone = 0;
        {
            Transaction t(*this);
            {
                Use u(*delete_classes_);
                u.integer(1, cutoff_ms).run("deleting old classes");
            }
            gone += static_cast<std::size_t>(sqlite3_changes(db_));
            {
                Use u(*delete_links_);
                u.integer(1, cutoff_ms).run("deleting old links");
            }
            gone += static_cast<std::size_t>(sqlite3_changes(db_));
            t.commit();
        }
        // Give the freed pages back to the file system; what is deleted is committed already.
        if (gone > 0) exec("PRAGMA incremental_vacuum", "returning freed space");
        return gone;
    }

  private:
    // BEGIN IMMEDIATE: the write lock at once, so that a second writer waits (busy_timeout)
    // instead of failing at its first write. Rolled back unless committed.
    class Transaction {
      public:
        explicit Transaction(SqliteStore& s) : s_(s) { Use(*s_.begin_).run("beginning a transaction"); }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit() {
            Use(*s_.commit_).run("committing");
            done_ = true;
        }
        ~Transaction() {
            if (!done_ && !sqlite3_get_autocommit(s_.db_)) {
                sqlite3_stmt* r = s_.rollback_->get();
                sqlite3_step(r);
                sqlite3_reset(r);
            }
        }

      private:
        SqliteStore& s_;
        bool done_ = false;
    };

    static sqlite3* open(const std::filesystem::path& dir) {
        make_folder(dir);
        const std::string file = utf8_path(dir / "hub.sqlite");
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(file.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                                     SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close_v2(db);
            throw StoreError("the hub's store: cannot open " + file + ": " + why);
        }
        sqlite3_extended_result_codes(db, 1);
        return db;
    }

    void exec(const char* sql, std::string_view what) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw StoreError("the hub's store: " + std::string(what) + ": " + why);
        }
    }

    int user_version() {
        Statement s(db_, "PRAGMA user_version");
        Use u(s);
        return u.step("reading the schema's version") ? static_cast<int>(u.integer(0)) : 0;
    }

    void refuse_newer(const std::filesystem::path& dir, int version) {
        if (version > kSqliteSchemaVersion)
            throw StoreError("the hub's data in " + utf8_path(dir) + " is of version " + std::to_string(version) +
                             ", newer than this hub knows (" + std::to_string(kSqliteSchemaVersion) +
                             "): use a newer hub");
    }

    // Turning the log on needs the file alone. A hub opening a new file at the same moment as
    // another can be told SQLITE_BUSY at once: SQLite calls no busy handler where two readers
    // would each wait for the other. So it is tried again, for as long as the busy timeout.
    void turn_on_wal(const std::filesystem::path& dir) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMs);
        for (int tries = 1;; ++tries) {
            try {
                Statement s(db_, "PRAGMA journal_mode = WAL");
                Use u(s);
                if (!u.step("turning on WAL") || u.bytes(0) != "wal")
                    throw StoreError("the hub's store: " + utf8_path(dir) + " does not take a write-ahead log");
                return;
            } catch (const StoreUnavailable&) {
                if ((sqlite3_extended_errcode(db_) & 0xff) != SQLITE_BUSY ||
                    std::chrono::steady_clock::now() >= give_up)
                    throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5 * tries, 50)));
        }
    }

    void configure(const std::filesystem::path& dir) {
        sqlite3_busy_timeout(db_, kBusyMs);
        exec("PRAGMA foreign_keys = ON", "turning on foreign keys");
        int version = user_version();
        refuse_newer(dir, version);
        // Only takes before the first table: lets delete_before give space back.
        if (version == 0) exec("PRAGMA auto_vacuum = INCREMENTAL", "setting auto_vacuum");
        turn_on_wal(dir);
        exec("PRAGMA synchronous = FULL", "setting synchronous");
        // Every commit rewrites the last page of each student's lines. A checkpoint every 8192
        // pages (the log up to 32 MiB, not 4) copies each such page to the database once for
        // many commits, and a cache of 16 MiB (not 2) keeps them all: at 200 students the writer
        // read 4 MB/s instead of 27 and wrote 56 instead of 75.
        exec("PRAGMA wal_autocheckpoint = 8192", "setting the checkpoint's interval");
        exec("PRAGMA cache_size = -16384", "setting the cache's size");
        if (version == kSqliteSchemaVersion) return;

        exec("BEGIN IMMEDIATE", "beginning the schema's update");
        try {
            version = user_version();  // another hub may have updated it meanwhile
            refuse_newer(dir, version);
            for (int v = version; v < kSqliteSchemaVersion; ++v)
                exec(kMigrations[v], "updating the schema");
            // A number of ours, not a value from outside: PRAGMA takes no parameters.
            exec(("PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion)).c_str(),
                 "updating the schema");
            exec("COMMIT", "updating the schema");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    Statement* make(const char* sql) { return statements_.emplace_back(std::make_unique<Statement>(db_, sql)).get(); }

    void prepare() {
        begin_ = make("BEGIN IMMEDIATE");
        commit_ = make("COMMIT");
        rollback_ = make("ROLLBACK");
        insert_class_ = make("INSERT INTO classes(code, key_hash, created_ms) VALUES(?1, ?2, ?3)");
        find_class_ = make("SELECT id, code, key_hash, created_ms, ended_ms FROM classes WHERE code = ?1");
        find_class_by_id_ = make("SELECT id, code, key_hash, created_ms, ended_ms FROM classes WHERE id = ?1");
        open_classes_ = make("SELECT id, code, key_hash, created_ms FROM classes WHERE ended_ms IS NULL ORDER BY id");
        end_class_ = make("UPDATE classes SET ended_ms = ?2 WHERE id = ?1 AND ended_ms IS NULL");
        class_exists_ = make("SELECT 1 FROM classes WHERE id = ?1");
        insert_session_ = make("INSERT INTO sessions(class_id, name, program, resume_hash) VALUES(?1, ?2, ?3, ?4)");
        sessions_ = make("SELECT id, class_id, name, program, resume_hash, last_seq, last_input_ms, hold,"
                         " values_text FROM sessions WHERE class_id = ?1 ORDER BY id");
        insert_line_ = make("INSERT INTO lines(session, seq, text) VALUES(?1, ?2, ?3)");
        line_text_ = make("SELECT text FROM lines WHERE session = ?1 AND seq = ?2");
        raise_last_seq_ = make("UPDATE sessions SET last_seq = max(last_seq, ?2) WHERE id = ?1");
        update_session_ = make("UPDATE sessions SET hold = coalesce(?2, hold), values_text = coalesce(?3, values_text),"
                               " last_input_ms = coalesce(?4, last_input_ms) WHERE id = ?1");
        read_lines_ = make("SELECT text, seq FROM lines WHERE session = ?1 AND seq >= ?2 ORDER BY seq");
        insert_link_ = make("INSERT INTO links(id, program, text, created_ms) VALUES(?1, ?2, ?3, ?4)"
                            " ON CONFLICT(id) DO NOTHING");
        find_link_ = make("SELECT program, text FROM links WHERE id = ?1");
        delete_classes_ = make("DELETE FROM classes WHERE ended_ms IS NOT NULL AND ended_ms < ?1");
        delete_links_ = make("DELETE FROM links WHERE created_ms < ?1");
    }

    sqlite3* db_;
    std::vector<std::unique_ptr<Statement>> statements_;
    Statement *begin_{}, *commit_{}, *rollback_{}, *insert_class_{}, *find_class_{}, *find_class_by_id_{}, *open_classes_{}, *end_class_{},
        *class_exists_{}, *insert_session_{}, *sessions_{}, *insert_line_{}, *line_text_{}, *raise_last_seq_{},
        *update_session_{}, *read_lines_{}, *insert_link_{}, *find_link_{}, *delete_classes_{},
        *delete_links_{};
};

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::filesystem::path& dir) {
    return std::make_unique<SqliteStore>(dir);
}

}  // namespace hub
