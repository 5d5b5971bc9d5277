// The hub's store: every Store behind one set of cases (a fixture over store factories: SQLite
// in a folder, PostgreSQL in a database of a throwaway server), then what is each one's own (the
// schema's version, the folder, the write-ahead log; the URL, the connection).
#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.hpp"
#include "sqlite_store.hpp"
#ifdef DEMOS_HUB_POSTGRES
#include <libpq-fe.h>

#include "postgres_cluster.hpp"
#include "postgres_store.hpp"
#endif

namespace fs = std::filesystem;
using hub::SessionUpdate;
using hub::Store;
using hub::StoredLine;
using hub::StoreError;

namespace {

// A fresh folder per test, removed after it (the tests' shared one), named as a path.
struct TempDir {
    headless::TempFolder folder{"store_test"};
    const fs::path path{folder.path()};
};

// A store's new, empty place (a folder, a database), and the store there: opening the same place
// again gives the same data.
struct StoreFactory {
    std::string name;
    std::function<std::string(const fs::path& tmp)> place;
    std::function<std::unique_ptr<Store>(const std::string& place)> open;
};
void PrintTo(const StoreFactory& f, std::ostream* os) { *os << f.name; }

fs::path utf8_path(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

const StoreFactory kSqlite{
    "sqlite",
    [](const fs::path& tmp) {
        const std::u8string name = (tmp / "data").u8string();
        return std::string(name.begin(), name.end());
    },
    [](const std::string& place) { return hub::open_sqlite_store(utf8_path(place)); }};

#ifdef DEMOS_HUB_POSTGRES
// One server for the whole run, started at its first use; every test has a database of its own.
test_support::PostgresCluster& cluster() {
    static test_support::PostgresCluster c;
    return c;
}

// A raw connection to the cluster: to make databases, to plant what the store must refuse and
// to look at the data from outside.
struct RawPg {
    PGconn* conn;
    explicit RawPg(const std::string& url) : conn(PQconnectdb(url.c_str())) {
        if (PQstatus(conn) != CONNECTION_OK) {
            std::string why = PQerrorMessage(conn);
            PQfinish(conn);
            throw std::runtime_error("cannot connect: " + why);
        }
    }
    RawPg(const RawPg&) = delete;
    RawPg& operator=(const RawPg&) = delete;
    ~RawPg() { PQfinish(conn); }
    // The first column of the first row, as text ("" when there is none).
    std::string one(const std::string& sql) {
        PGresult* r = PQexec(conn, sql.c_str());
        const auto st = PQresultStatus(r);
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
            std::string why = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(sql + ": " + why);
        }
        std::string out = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        return out;
    }
};

std::string new_database() {
    static int made = 0;
    const std::string name = "store_" + std::to_string(++made);
    RawPg(cluster().url()).one("CREATE DATABASE " + name);
    return cluster().url(name);
}

const StoreFactory kPostgres{"postgres", [](const fs::path&) { return new_database(); },
                             [](const std::string& url) { return hub::open_postgres_store(url); }};
#endif

class StoreTest : public ::testing::TestWithParam<StoreFactory> {
  protected:
    std::unique_ptr<Store> open() { return GetParam().open(place_); }
    void reopen() {
        store.reset();
        store = open();
    }

    TempDir dir_;
    std::string place_ = GetParam().place(dir_.path);
    std::unique_ptr<Store> store = open();
};

std::vector<StoredLine> numbered(std::int64_t session, std::int64_t first, std::int64_t last) {
    std::vector<StoredLine> out;
    for (std::int64_t s = first; s <= last; ++s)
        out.push_back({session, s, "line " + std::to_string(s)});
    return out;
}

std::string joined(std::int64_t first, std::int64_t last) {
    std::string out;
    for (std::int64_t s = first; s <= last; ++s) out += "line " + std::to_string(s) + "\n";
    return out;
}

TEST_P(StoreTest, ClassesAndSessionsRoundTrip) {
    auto a = store->create_class("K7Q2MD", "hash-a", 1000);
    auto b = store->create_class("ABCDEF", "hash-b", 2000);
    EXPECT_NE(a.id, b.id);
    auto found = store->find_class("K7Q2MD");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, a.id);
    EXPECT_EQ(found->key_hash, "hash-a");
    EXPECT_EQ(found->created_ms, 1000);
    EXPECT_FALSE(found->ended_ms);
    EXPECT_FALSE(store->find_class("k7q2md"));  // codes are matched as stored
    EXPECT_THROW(store->create_class("K7Q2MD", "other", 3000), StoreError);

    auto open = store->open_classes();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].code, "K7Q2MD");
    EXPECT_EQ(open[0].key_hash, "hash-a");
    EXPECT_EQ(open[1].id, b.id);

    store->end_class(a.id, 5000);
    store->end_class(a.id, 9000);  // the first end stands
    open = store->open_classes();
    ASSERT_EQ(open.size(), 1u);  // an ended class is not served again
    EXPECT_EQ(open[0].id, b.id);
    EXPECT_EQ(store->find_class("K7Q2MD")->ended_ms, 5000);
    EXPECT_THROW(store->end_class(b.id + 100, 1), StoreError);

    // By id, ended or not: what the class's download checks its key against.
    auto by_id = store->find_class_by_id(a.id);
    ASSERT_TRUE(by_id);
    EXPECT_EQ(by_id->code, "K7Q2MD");
    EXPECT_EQ(by_id->key_hash, "hash-a");
    EXPECT_EQ(by_id->created_ms, 1000);
    EXPECT_EQ(by_id->ended_ms, 5000);
    by_id = store->find_class_by_id(b.id);
    ASSERT_TRUE(by_id);
    EXPECT_EQ(by_id->code, "ABCDEF");
    EXPECT_FALSE(by_id->ended_ms);
    EXPECT_FALSE(store->find_class_by_id(b.id + 100));
    EXPECT_FALSE(store->find_class_by_id(0));

    auto s1 = store->create_session(a.id, "Ana", "bezier_curve", "r1");
    auto s2 = store->create_session(a.id, "Bogdan", "bspline", "r2");
    store->create_session(b.id, "Other class", "bspline", "r3");
    EXPECT_THROW(store->create_session(b.id + 100, "Nobody", "bspline", "r"), StoreError);
    auto list = store->sessions(a.id);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, s1.id);
    EXPECT_EQ(list[1].id, s2.id);
    EXPECT_EQ(list[1].name, "Bogdan");
    EXPECT_EQ(list[1].program, "bspline");
    EXPECT_EQ(list[1].resume_hash, "r2");
    EXPECT_EQ(list[1].class_id, a.id);
    EXPECT_EQ(list[1].last_seq, 0);
    EXPECT_TRUE(store->sessions(b.id + 100).empty());
}

TEST_P(StoreTest, AppendStoresLinesAndUpdatesTogether) {
    auto c = store->create_class("AAAAAA", "h", 0);
    auto s1 = store->create_session(c.id, "Ana", "bspline", "r");
    auto s2 = store->create_session(c.id, "Dan", "bspline", "r");
    auto lines = numbered(s1.id, 1, 3);
    auto more = numbered(s2.id, 1, 2);
    lines.insert(lines.end(), more.begin(), more.end());
    std::vector<SessionUpdate> updates{{s1.id, "400 300 0 x35", "a\t1\n", 777}};
    store->append(lines, updates);

    EXPECT_EQ(store->read_lines(s1.id, 1, 1 << 20), joined(1, 3));
    EXPECT_EQ(store->read_lines(s2.id, 1, 1 << 20), joined(1, 2));
    auto list = store->sessions(c.id);
    EXPECT_EQ(list[0].last_seq, 3);
    EXPECT_EQ(list[0].hold, "400 300 0 x35");
    EXPECT_EQ(list[0].values, "a\t1\n");
    EXPECT_EQ(list[0].last_input_ms, 777);
    EXPECT_EQ(list[1].last_seq, 2);

    // An update names only what changed; lines alone leave the rest as it was.
    std::vector<SessionUpdate> hold_only{{s1.id, "", {}, {}}};
    store->append(numbered(s1.id, 4, 4), hold_only);
    list = store->sessions(c.id);
    EXPECT_EQ(list[0].last_seq, 4);
    EXPECT_EQ(list[0].hold, "");
    EXPECT_EQ(list[0].values, "a\t1\n");
    EXPECT_EQ(list[0].last_input_ms, 777);
}

TEST_P(StoreTest, AFailingBatchStoresNothingOfIt) {
    auto c = store->create_class("AAAAAA", "h", 0);
    auto s = store->create_session(c.id, "Ana", "bspline", "r");
    store->append(numbered(s.id, 1, 2), std::vector<SessionUpdate>{{s.id, "held", "v", 5}});
    const std::int64_t unknown = s.id + 100;

    struct Case {
        const char* what;
        std::vector<StoredLine> lines;
        std::vector<SessionUpdate> updates;
    };
    // Long batches: a store may send a batch in parts, and the part that fails may come late or
    // early.
    auto many_then_old = numbered(s.id, 3, 1000);
    many_then_old.push_back({s.id, 2, "again"});
    auto old_then_many = numbered(s.id, 3, 1000);
    old_then_many.insert(old_then_many.begin() + 1, {s.id, 1, "again"});
    const std::vector<Case> cases = {
        {"a line stored already, after new ones", {{s.id, 3, "new"}, {s.id, 2, "again"}}, {}},
        {"a line stored already, after a thousand new ones", many_then_old, {}},
        {"a line stored already, before a thousand new ones", old_then_many, {{s.id, "changed", "w", 9}}},
        {"the same line twice in the batch with other text", {{s.id, 3, "new"}, {s.id, 3, "other"}}, {}},
        {"a line of an unknown session", {{s.id, 3, "new"}, {unknown, 1, "x"}}, {}},
        {"a line holding a newline", {{s.id, 3, "new"}, {s.id, 4, "two\nlines"}}, {}},
        {"an update of an unknown session", {{s.id, 3, "new"}}, {{s.id, "changed", "w", 9}, {unknown, "x", {}, {}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The batch's own fault: it would fail again, so it is no StoreUnavailable.
        try {
            store->append(k.lines, k.updates);
            ADD_FAILURE() << "stored";
        } catch (const hub::StoreUnavailable& e) {
            ADD_FAILURE() << "taken for an unavailable store: " << e.what();
        } catch (const StoreError&) {
        }
        EXPECT_EQ(store->read_lines(s.id, 1, 1 << 20), joined(1, 2));
        auto rec = store->sessions(c.id).at(0);
        EXPECT_EQ(rec.last_seq, 2);
        EXPECT_EQ(rec.hold, "held");
        EXPECT_EQ(rec.values, "v");
        EXPECT_EQ(rec.last_input_ms, 5);
    }
    // And the store goes on.
    store->append(numbered(s.id, 3, 3), {});
    EXPECT_EQ(store->read_lines(s.id, 1, 1 << 20), joined(1, 3));
}

// A batch written again after its commit's answer was lost: the lines stored already with the same
// text are taken as stored and the rest of the batch goes in; one line with other text fails
// the batch whole.
TEST_P(StoreTest, ALineStoredAlreadyWithTheSameTextIsTakenAsStored) {
    auto c = store->create_class("AAAAAA", "h", 0);
    auto s = store->create_session(c.id, "Ana", "bspline", "r");
    auto t = store->create_session(c.id, "Ben", "bspline", "r");
    store->append(numbered(s.id, 1, 3), std::vector<SessionUpdate>{{s.id, "held", "v", 5}});

    // Again, with more lines, another session's and an update.
    auto again = numbered(s.id, 2, 5);
    auto other = numbered(t.id, 1, 2);
    again.insert(again.end(), other.begin(), other.end());
    store->append(again, std::vector<SessionUpdate>{{s.id, "", {}, 8}});
    EXPECT_EQ(store->read_lines(s.id, 1, 1 << 20), joined(1, 5));
    EXPECT_EQ(store->read_lines(t.id, 1, 1 << 20), joined(1, 2));
    auto recs = store->sessions(c.id);
    EXPECT_EQ(recs.at(0).last_seq, 5);
    EXPECT_EQ(recs.at(0).last_input_ms, 8);
    EXPECT_EQ(recs.at(1).last_seq, 2);

    // All of it stored already: nothing changes, last_seq is not lowered.
    store->append(numbered(s.id, 1, 2), {});
    EXPECT_EQ(store->sessions(c.id).at(0).last_seq, 5);
    // The same line twice in one batch.
    store->append(std::vector<StoredLine>{{s.id, 6, "six"}, {s.id, 6, "six"}}, {});

    // Other text for a stored line, even by one byte at its end: the batch fails whole.
    auto changed = numbered(s.id, 7, 8);
    changed.push_back({s.id, 3, joined(3, 3).substr(0, joined(3, 3).size() - 1) + " "});
    EXPECT_THROW(store->append(changed, {}), StoreError);
    EXPECT_EQ(store->read_lines(s.id, 1, 1 << 20), joined(1, 5) + "six\n");
    EXPECT_EQ(store->sessions(c.id).at(0).last_seq, 6);
}

TEST_P(StoreTest, ReadLinesGivesWholeLinesWithinTheLimit) {
    auto c = store->create_class("AAAAAA", "h", 0);
    auto s = store->create_session(c.id, "Ana", "bspline", "r");
    store->append(numbered(s.id, 1, 12), {});  // "line 1\n" is 7 bytes, "line 10\n" 8
    struct Case {
        std::int64_t from;
        std::size_t max;
        std::string want;
    };
    const std::vector<Case> cases = {
        {1, 7, joined(1, 1)},      {1, 13, joined(1, 1)},  {1, 14, joined(1, 2)},
        {1, 1 << 20, joined(1, 12)}, {9, 14, joined(9, 9)},  {9, 15, joined(9, 10)},
        {12, 8, joined(12, 12)},   {13, 100, ""},          {0, 7, joined(1, 1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("from " + std::to_string(k.from) + " within " + std::to_string(k.max));
        EXPECT_EQ(store->read_lines(s.id, k.from, k.max), k.want);
    }
    // A line that cannot fit is an error, not an empty answer that would read as the end.
    EXPECT_THROW(store->read_lines(s.id, 10, 7), StoreError);
    EXPECT_EQ(store->read_lines(s.id + 100, 1, 100), "");
}

TEST_P(StoreTest, TextIsStoredExactlyAsGiven) {
    using namespace std::string_literals;
    const std::vector<std::string> texts = {
        "O'Brien \"the\" `best`",
        "Robert'); DROP TABLE sessions; --",
        "' OR 1=1 --",
        "Ștefan Țăranu 学生 🙂",
        "a\0b"s,
        "",
        "back\\slash %s %n ?1 :name",
        "\xff\xfe not UTF-8",
    };
    auto c = store->create_class("'; DELETE FROM classes; --", std::string("\0\xff key"s), 0);
    std::vector<std::int64_t> ids;
    std::vector<StoredLine> lines;
    for (const std::string& t : texts) {
        auto s = store->create_session(c.id, t, t, t);
        ids.push_back(s.id);
        lines.push_back({s.id, 1, t});
    }
    std::vector<SessionUpdate> updates;
    for (std::size_t i = 0; i < texts.size(); ++i) updates.push_back({ids[i], texts[i], texts[i], {}});
    store->append(lines, updates);
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_TRUE(store->put_link("L" + std::to_string(i), texts[i], texts[i], 0));

    reopen();
    auto found = store->find_class("'; DELETE FROM classes; --");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->key_hash, std::string("\0\xff key"s));
    auto list = store->sessions(c.id);
    ASSERT_EQ(list.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].name, texts[i]);
        EXPECT_EQ(list[i].program, texts[i]);
        EXPECT_EQ(list[i].resume_hash, texts[i]);
        EXPECT_EQ(list[i].hold, texts[i]);
        EXPECT_EQ(list[i].values, texts[i]);
        EXPECT_EQ(store->read_lines(ids[i], 1, 1 << 20), texts[i] + "\n");
        auto l = store->link("L" + std::to_string(i));
        ASSERT_TRUE(l);
        EXPECT_EQ(l->first, texts[i]);
        EXPECT_EQ(l->second, texts[i]);
    }
}

TEST_P(StoreTest, LinksKeepTheirFirstRecording) {
    EXPECT_TRUE(store->put_link("ABCDEFGHJK", "bspline", "first", 10));
    EXPECT_FALSE(store->put_link("ABCDEFGHJK", "bezier_curve", "second", 20));
    EXPECT_EQ(store->link("ABCDEFGHJK"), (std::pair<std::string, std::string>("bspline", "first")));
    EXPECT_FALSE(store->link("ZZZZZZZZZZ"));
}

TEST_P(StoreTest, ReopeningKeepsEverything) {
    auto c = store->create_class("AAAAAA", "h", 10);
    auto s = store->create_session(c.id, "Ana", "bspline", "r");
    store->append(numbered(s.id, 1, 100), std::vector<SessionUpdate>{{s.id, "held", "vals", 42}});
    store->end_class(c.id, 50);
    store->put_link("LINK", "bspline", "text", 60);

    reopen();
    auto found = store->find_class("AAAAAA");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ended_ms, 50);
    auto list = store->sessions(c.id);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].last_seq, 100);
    EXPECT_EQ(list[0].hold, "held");
    EXPECT_EQ(list[0].values, "vals");
    EXPECT_EQ(list[0].last_input_ms, 42);
    EXPECT_EQ(store->read_lines(s.id, 1, 1 << 20), joined(1, 100));
    EXPECT_TRUE(store->link("LINK"));
    // Ids go on from where they were: a new session is not given an old one's number.
    EXPECT_GT(store->create_session(c.id, "Dan", "bspline", "r").id, s.id);
}

#ifndef _WIN32
// Every batch whose append returned is there after the writer is killed outright.
TEST_P(StoreTest, AKilledWriterLosesNoCommittedBatch) {
    store.reset();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::close(fds[0]);
        try {
            auto w = open();
            auto c = w->create_class("KILLED", "h", 0);
            auto s = w->create_session(c.id, "Ana", "bspline", "r");
            for (std::int64_t seq = 1;; seq += 10) {
                w->append(numbered(s.id, seq, seq + 9), {});
                std::int64_t done = seq + 9;
                if (::write(fds[1], &done, sizeof done) != sizeof done) ::_exit(1);
            }
        } catch (...) {
            ::_exit(1);
        }
    }
    ::close(fds[1]);
    std::int64_t acked = 0, got = 0;
    while (acked < 300 && ::read(fds[0], &got, sizeof got) == sizeof got) acked = got;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fds[0]);
    ASSERT_GE(acked, 300) << "the writer stopped early";

    store = open();
    auto c = store->find_class("KILLED");
    ASSERT_TRUE(c);
    auto s = store->sessions(c->id).at(0);
    ASSERT_GE(s.last_seq, acked);
    EXPECT_EQ(store->read_lines(s.id, 1, 1 << 24), joined(1, s.last_seq));
}
#endif

TEST_P(StoreTest, DeleteBeforeRemovesWhatIsOldAndAllOfIt) {
    const std::int64_t cutoff = 1000;
    auto old_class = store->create_class("OLD111", "h", 0);
    auto at_cutoff = store->create_class("EDGE22", "h", 0);
    auto running = store->create_class("RUN333", "h", 0);  // made long ago, never ended
    auto recent = store->create_class("NEW444", "h", 0);
    store->end_class(old_class.id, cutoff - 1);
    store->end_class(at_cutoff.id, cutoff);
    store->end_class(recent.id, cutoff + 500);
    std::vector<std::int64_t> sessions;
    for (auto id : {old_class.id, at_cutoff.id, running.id, recent.id}) {
        auto s = store->create_session(id, "Ana", "bspline", "r");
        store->append(numbered(s.id, 1, 5), {});
        sessions.push_back(s.id);
    }
    store->put_link("OLDLINK", "bspline", "x", cutoff - 1);
    store->put_link("EDGELINK", "bspline", "x", cutoff);

    EXPECT_EQ(store->delete_before(cutoff), 2u);  // the old class and the old link
    EXPECT_FALSE(store->find_class("OLD111"));
    EXPECT_TRUE(store->sessions(old_class.id).empty());
    EXPECT_EQ(store->read_lines(sessions[0], 1, 1 << 20), "");  // its lines went with it
    EXPECT_FALSE(store->link("OLDLINK"));
    for (const char* code : {"EDGE22", "RUN333", "NEW444"}) EXPECT_TRUE(store->find_class(code)) << code;
    for (std::size_t i = 1; i < sessions.size(); ++i)
        EXPECT_EQ(store->read_lines(sessions[i], 1, 1 << 20), joined(1, 5));
    EXPECT_TRUE(store->link("EDGELINK"));
    EXPECT_EQ(store->delete_before(cutoff), 0u);

    // A deleted class's code can be used again.
    store->create_class("OLD111", "h", cutoff);
}

// Hubs started at once against a new place: one makes the schema, the others wait and find it.
// Several rounds, since who meets whom where (SQLite turning its log on) is down to timing.
TEST_P(StoreTest, HubsStartingTogetherShareOneSchema) {
    for (int round = 0; round < 8; ++round) {
        const std::string fresh = GetParam().place(dir_.path / ("fresh" + std::to_string(round)));
        std::vector<std::string> errors(6);
        {
            std::vector<std::jthread> hubs;
            for (auto& error : errors)
                hubs.emplace_back([&] {
                    try {
                        GetParam().open(fresh)->open_classes();
                    } catch (const std::exception& e) {
                        error = e.what();
                    }
                });
        }
        for (const auto& e : errors) EXPECT_EQ(e, "") << "round " << round;
        auto s = GetParam().open(fresh);
        s->create_class("AAAAAA", "h", 0);
        EXPECT_EQ(s->open_classes().size(), 1u);
    }
}

#ifdef DEMOS_HUB_POSTGRES
const std::vector<StoreFactory> kStores{kSqlite, kPostgres};
#else
const std::vector<StoreFactory> kStores{kSqlite};
#endif
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::ValuesIn(kStores),
                         [](const ::testing::TestParamInfo<StoreFactory>& p) { return p.param.name; });

// --- SQLite's own ---

// A raw connection to plant what the store must refuse or to look at the file from outside.
struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const fs::path& file) {
        const std::u8string name = file.u8string();  // SQLite takes UTF-8 names on every system
        if (sqlite3_open(std::string(name.begin(), name.end()).c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("open failed");
        sqlite3_busy_timeout(db, 5000);
    }
    ~RawDb() { sqlite3_close(db); }
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(why);
        }
    }
    std::string one(const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        std::string out;
        if (sqlite3_step(s) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    }
};

void expect_refused_in_one_line(const fs::path& dir, const std::string& words) {
    try {
        hub::open_sqlite_store(dir);
        ADD_FAILURE() << dir << " was opened";
    } catch (const StoreError& e) {
        std::string what = e.what();
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        EXPECT_NE(what.find(words), std::string::npos) << what;
    }
}

TEST(SqliteStore, TheFileIsSetUpAsTheHubNeedsIt) {
    TempDir tmp;
    // A user's folder may be named in any script: on Windows that is past the ANSI code page.
    const fs::path dir = tmp.path / u8"Ștefan 教室" / "b";
    hub::open_sqlite_store(dir);
    ASSERT_TRUE(fs::is_regular_file(dir / "hub.sqlite"));
#ifndef _WIN32
    struct stat st{};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
    RawDb raw(dir / "hub.sqlite");
    EXPECT_EQ(raw.one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.one("PRAGMA user_version"), std::to_string(hub::kSqliteSchemaVersion));
    EXPECT_EQ(raw.one("PRAGMA auto_vacuum"), "2");  // incremental
}

TEST(SqliteStore, ANewerDatabaseIsRefusedAndLeftAlone) {
    TempDir tmp;
    hub::open_sqlite_store(tmp.path)->create_class("AAAAAA", "h", 0);
    {
        RawDb raw(tmp.path / "hub.sqlite");
        raw.exec(("PRAGMA user_version = " + std::to_string(hub::kSqliteSchemaVersion + 1)).c_str());
    }
    expect_refused_in_one_line(tmp.path, "newer than this hub knows");
    RawDb raw(tmp.path / "hub.sqlite");
    EXPECT_EQ(raw.one("PRAGMA user_version"), std::to_string(hub::kSqliteSchemaVersion + 1));
    EXPECT_EQ(raw.one("SELECT code FROM classes"), "AAAAAA");
}

TEST(SqliteStore, AFolderThatCannotBeMadeIsRefused) {
    TempDir tmp;
    std::ofstream(tmp.path / "file") << "not a folder";
    expect_refused_in_one_line(tmp.path / "file", "is not a folder");
    expect_refused_in_one_line(tmp.path / "file" / "hub", "cannot make the hub's data folder");
    fs::create_directory(tmp.path / "notdb");
    std::ofstream(tmp.path / "notdb" / "hub.sqlite") << std::string(4096, 'x');
    expect_refused_in_one_line(tmp.path / "notdb", "the hub's store");
}

// The write-ahead log: a reader in the middle of a read does not hold up a commit, and keeps
// seeing what it began with.
TEST(SqliteStore, AReaderDoesNotHoldUpTheWriter) {
    TempDir tmp;
    auto writer = hub::open_sqlite_store(tmp.path);
    auto c = writer->create_class("AAAAAA", "h", 0);
    auto s = writer->create_session(c.id, "Ana", "bspline", "r");
    writer->append(numbered(s.id, 1, 2), {});
    auto reader = hub::open_sqlite_store(tmp.path);

    RawDb raw(tmp.path / "hub.sqlite");
    sqlite3_busy_timeout(raw.db, 0);
    raw.exec("BEGIN");
    EXPECT_EQ(raw.one("SELECT count(*) FROM lines"), "2");  // the read has begun
    writer->append(numbered(s.id, 3, 4), {});               // with a rollback journal: busy
    EXPECT_EQ(raw.one("SELECT count(*) FROM lines"), "2");
    EXPECT_EQ(reader->read_lines(s.id, 1, 1 << 20), joined(1, 4));
    raw.exec("COMMIT");
    EXPECT_EQ(raw.one("SELECT count(*) FROM lines"), "4");
}

// Another writer holding the file past the busy wait: the store is unavailable for now (the
// batch is kept and tried again), not the batch at fault; once the file is free it goes in.
TEST(SqliteStore, AFileHeldByAnotherWriterIsUnavailableForNow) {
    TempDir tmp;
    auto store = hub::open_sqlite_store(tmp.path);
    auto c = store->create_class("AAAAAA", "h", 0);
    auto s = store->create_session(c.id, "Ana", "bspline", "r");
    RawDb raw(tmp.path / "hub.sqlite");
    raw.exec("BEGIN IMMEDIATE");
    EXPECT_THROW(store->append(numbered(s.id, 1, 2), {}), hub::StoreUnavailable);
    raw.exec("ROLLBACK");
    store->append(numbered(s.id, 1, 2), {});
    EXPECT_EQ(store->read_lines(s.id, 1, 1 << 20), joined(1, 2));
}

// A database the first version of the hub wrote (its schema as that hub made it, frozen here)
// opens with everything in it, and its ids go on.
TEST(SqliteStore, ADatabaseOfTheFirstVersionKeepsItsData) {
    TempDir tmp;
    {
        RawDb raw(tmp.path / "hub.sqlite");
        raw.exec("PRAGMA auto_vacuum = INCREMENTAL;"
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
                 "CREATE INDEX links_created ON links(created_ms);"
                 "INSERT INTO classes VALUES(7, 'OLDONE', 'h', 10, NULL);"
                 "INSERT INTO sessions VALUES(9, 7, 'Ana', 'bspline', 'r', 2, 55, 'held', 'v');"
                 "INSERT INTO lines VALUES(9, 1, 'line 1'), (9, 2, 'line 2');"
                 "INSERT INTO links VALUES('LINK', 'bspline', 'text', 20);"
                 "PRAGMA user_version = 1;");
    }
    auto store = hub::open_sqlite_store(tmp.path);
    auto open = store->open_classes();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].id, 7);
    EXPECT_EQ(open[0].code, "OLDONE");
    auto list = store->sessions(7);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].last_seq, 2);
    EXPECT_EQ(list[0].hold, "held");
    EXPECT_EQ(store->read_lines(9, 1, 1 << 20), joined(1, 2));
    EXPECT_EQ(store->link("LINK"), (std::pair<std::string, std::string>("bspline", "text")));
    store->append(numbered(9, 3, 3), {});
    EXPECT_GT(store->create_session(7, "Dan", "bspline", "r").id, 9);
    store.reset();
    EXPECT_EQ(RawDb(tmp.path / "hub.sqlite").one("PRAGMA user_version"), std::to_string(hub::kSqliteSchemaVersion));
}

#ifdef DEMOS_HUB_POSTGRES
// --- PostgreSQL's own ---

void expect_pg_refused_in_one_line(const std::string& url, const std::string& words,
                                   const std::string& never = "") {
    try {
        hub::open_postgres_store(url);
        ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        EXPECT_NE(what.find(words), std::string::npos) << what;
        if (!never.empty()) {
            EXPECT_EQ(what.find(never), std::string::npos) << what;
        }
    }
}

TEST(PostgresStore, TheSchemaHasItsVersion) {
    const std::string url = new_database();
    hub::open_postgres_store(url);
    RawPg raw(url);
    EXPECT_EQ(raw.one("SELECT version FROM schema_version"), std::to_string(hub::kPostgresSchemaVersion));
    EXPECT_EQ(raw.one("SELECT count(*) FROM schema_version"), "1");
}

TEST(PostgresStore, ANewerDatabaseIsRefusedAndLeftAlone) {
    const std::string url = new_database();
    hub::open_postgres_store(url)->create_class("AAAAAA", "h", 0);
    const std::string newer = std::to_string(hub::kPostgresSchemaVersion + 1);
    RawPg(url).one("UPDATE schema_version SET version = " + newer);
    expect_pg_refused_in_one_line(url, "newer than this hub knows");
    RawPg raw(url);
    EXPECT_EQ(raw.one("SELECT version FROM schema_version"), newer);
    EXPECT_EQ(raw.one("SELECT convert_from(code, 'UTF8') FROM classes"), "AAAAAA");
}

// The first version's schema, as that hub made it (frozen here), with data in it.
TEST(PostgresStore, ADatabaseOfTheFirstVersionKeepsItsData) {
    const std::string url = new_database();
    RawPg(url).one(
        "CREATE TABLE schema_version(version integer NOT NULL);"
        "INSERT INTO schema_version VALUES(1);"
        "CREATE TABLE classes(id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        " code bytea NOT NULL UNIQUE, key_hash bytea NOT NULL, created_ms bigint NOT NULL, ended_ms bigint);"
        "CREATE INDEX classes_ended ON classes(ended_ms);"
        "CREATE TABLE sessions(id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        " class_id bigint NOT NULL REFERENCES classes(id) ON DELETE CASCADE,"
        " name bytea NOT NULL, program bytea NOT NULL, resume_hash bytea NOT NULL,"
        " last_seq bigint NOT NULL DEFAULT 0, last_input_ms bigint NOT NULL DEFAULT 0,"
        " hold bytea NOT NULL DEFAULT '', values_text bytea NOT NULL DEFAULT '');"
        "CREATE INDEX sessions_class ON sessions(class_id);"
        "CREATE TABLE lines(session bigint NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,"
        " seq bigint NOT NULL, text bytea NOT NULL, PRIMARY KEY(session, seq));"
        "CREATE TABLE links(id bytea PRIMARY KEY, program bytea NOT NULL, text bytea NOT NULL,"
        " created_ms bigint NOT NULL);"
        "CREATE INDEX links_created ON links(created_ms);"
        "INSERT INTO classes(code, key_hash, created_ms) VALUES('OLDONE', 'h', 10);"
        "INSERT INTO sessions(class_id, name, program, resume_hash, last_seq, hold)"
        " VALUES(1, 'Ana', 'bspline', 'r', 2, 'held');"
        "INSERT INTO lines VALUES(1, 1, 'line 1'), (1, 2, 'line 2');"
        "INSERT INTO links VALUES('LINK', 'bspline', 'text', 20);");
    auto store = hub::open_postgres_store(url);
    auto open = store->open_classes();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].code, "OLDONE");
    auto list = store->sessions(open[0].id);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].last_seq, 2);
    EXPECT_EQ(list[0].hold, "held");
    EXPECT_EQ(store->read_lines(list[0].id, 1, 1 << 20), joined(1, 2));
    EXPECT_EQ(store->link("LINK"), (std::pair<std::string, std::string>("bspline", "text")));
    store->append(numbered(list[0].id, 3, 3), {});
    EXPECT_GT(store->create_session(open[0].id, "Dan", "bspline", "r").id, list[0].id);
    EXPECT_EQ(RawPg(url).one("SELECT version FROM schema_version"), std::to_string(hub::kPostgresSchemaVersion));
}

// What cannot be reached is said in one line, and never with the URL's password.
TEST(PostgresStore, AFailedConnectionNamesNoPassword) {
    const std::string base = cluster().url();  // postgresql://postgres@/postgres?host=...
    const std::string query = base.substr(base.find('?'));
    struct Case {
        const char* what;
        std::string url, words;
    };
    const std::vector<Case> cases = {
        {"no such database", "postgresql://postgres:Secret%21pw@/no_such_db" + query, "no_such_db"},
        {"no server there", "postgresql://postgres:Secret%21pw@/postgres?host=/nonexistent&port=5432",
         "cannot connect to PostgreSQL"},
        {"the password as a parameter", "postgresql://postgres@/no_such_db" + query + "&password=Secret%21pw",
         "no_such_db"},
        {"a URL libpq cannot read", "postgresql://postgres:Secret%zzpw@/postgres", "cannot be read"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        expect_pg_refused_in_one_line(k.url, k.words, "Secret");
    }
}

// The server ending an idle connection (a restart, an administrator) costs no call: the store
// finds it ended before using it and connects again, and nothing committed is lost. (One ended
// during a call fails that call whole, as StoreUnavailable.)
TEST(PostgresStore, AConnectionTheServerEndedIsMadeAgain) {
    const std::string url = new_database();
    auto store = hub::open_postgres_store(url);
    auto c = store->create_class("AAAAAA", "h", 0);
    auto s = store->create_session(c.id, "Ana", "bspline", "r");
    store->append(numbered(s.id, 1, 2), {});
    RawPg raw(url);
    const std::string others = "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()";
    EXPECT_EQ(raw.one("SELECT count(pg_terminate_backend(pid)) " + others), "1");
    // pg_terminate_backend only signals: the store's server process ends a moment later.
    for (int i = 0; i < 600 && raw.one("SELECT count(*) " + others) != "0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(raw.one("SELECT count(*) " + others), "0");
    EXPECT_EQ(store->open_classes().size(), 1u);
    store->append(numbered(s.id, 3, 4), {});
    EXPECT_EQ(store->read_lines(s.id, 1, 1 << 20), joined(1, 4));
    EXPECT_EQ(store->sessions(c.id).at(0).last_seq, 4);
}
#endif

}  // namespace
