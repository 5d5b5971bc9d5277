// Short links to recordings: what POST /r stores, what /r/ID finds, where it sends the browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "headless_process.hpp"
#include "limits.hpp"
#include "recording_links.hpp"
#include "run/run_settings.hpp"
#include "sqlite_store.hpp"

namespace fs = std::filesystem;

namespace {

std::string site_recording() {
    std::ifstream in(fs::path(DEMO_RECORDINGS_DIR) / "cubic_bezier_wave.rec", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class LinksTest : public ::testing::Test {
  protected:
    headless::TempFolder folder{"recording_links_test"};
    std::unique_ptr<hub::Store> store = hub::open_sqlite_store(fs::path(folder.path()) / "data");
    const std::string recording = site_recording();
};

TEST_F(LinksTest, ARecordingIsStoredUnderANewId) {
    ASSERT_FALSE(recording.empty());
    std::string error;
    const auto a = hub::store_recording_link(*store, recording, 1000, error);
    ASSERT_TRUE(a) << error;
    const auto b = hub::store_recording_link(*store, recording, 1000, error);
    ASSERT_TRUE(b) << error;
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(a->program, "cubic_bezier");
    const auto target = hub::parse_link_target("/r/" + a->id + ".rec");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->id, a->id);
    const auto stored = store->link(target->id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->first, "cubic_bezier");
    EXPECT_EQ(stored->second, recording);
    EXPECT_EQ(hub::replay_location(stored->first, a->id), "/cubic_bezier.html?replay=/r/" + a->id + ".rec");
}

TEST_F(LinksTest, WhatNoProgramReplaysIsRefused) {
    const std::string header = "# recorded session of cubic_bezier (\"C\"); replay\n";
    struct Case {
        std::string text;
        std::string error;  // the answer's line begins so
    };
    const Case cases[] = {
        {"", "it is not a recording"},
        {"400 300 0\n", "it is not a recording"},  // a script written by hand names no program
        {"# recorded session of Cubic_Bezier (\"C\"); replay\n400 300 0\n", "it is not a recording"},
        {"# recorded session of " + std::string(70, 'a') + " (\"C\")\n", "it is not a recording"},
        {"# recorded session of circle_fit (\"C\"); replay\n", "it is a recording of circle_fit, a program"},
        {header + "400 300\n", "the recording cannot be replayed: line 2"},
        {header + std::string(gfx::kMaxScriptBytes, '#'), "the recording is larger than 64 MiB"},
    };
    const auto known = [](std::string_view p) { return p == "cubic_bezier"; };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(hub::store_recording_link(*store, c.text, 1000, error, known)) << c.error;
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
}

// A store whose ids are taken for the first `taken` draws.
class CrowdedStore : public hub::Store {
  public:
    CrowdedStore(hub::Store& s, int taken) : s_(s), taken_(taken) {}
    int puts = 0;
    hub::ClassRecord create_class(std::string_view c, std::string_view k, std::int64_t t) override {
        return s_.create_class(c, k, t);
    }
    std::optional<hub::ClassRecord> find_class(std::string_view c) override { return s_.find_class(c); }
    std::optional<hub::ClassRecord> find_class_by_id(std::int64_t id) override { return s_.find_class_by_id(id); }
    std::vector<hub::ClassRecord> open_classes() override { return s_.open_classes(); }
    void end_class(std::int64_t id, std::int64_t t) override { s_.end_class(id, t); }
    hub::SessionRecord create_session(std::int64_t c, std::string_view n, std::string_view p,
                                      std::string_view r) override {
        return s_.create_session(c, n, p, r);
    }
    std::vector<hub::SessionRecord> sessions(std::int64_t c) override { return s_.sessions(c); }
    void append(std::span<const hub::StoredLine> l, std::span<const hub::SessionUpdate> u) override {
        s_.append(l, u);
    }
    std::string read_lines(std::int64_t s, std::int64_t f, std::size_t m) override { return s_.read_lines(s, f, m); }
    bool put_link(std::string_view i, std::string_view p, std::string_view t, std::int64_t n) override {
        return ++puts > taken_ && s_.put_link(i, p, t, n);
    }
    std::optional<std::pair<std::string, std::string>> link(std::string_view i) override { return s_.link(i); }
    std::size_t delete_before(std::int64_t c) override { return s_.delete_before(c); }

  private:
    hub::Store& s_;
    int taken_;
};

TEST_F(LinksTest, ATakenIdIsDrawnAgain) {
    CrowdedStore crowded(*store, 3);
    std::string error;
    const auto link = hub::store_recording_link(crowded, recording, 1000, error);
    ASSERT_TRUE(link) << error;
    EXPECT_EQ(crowded.puts, 4);
    EXPECT_TRUE(store->link(link->id));

    CrowdedStore full(*store, 1000);
    EXPECT_FALSE(hub::store_recording_link(full, recording, 1000, error));
    EXPECT_EQ(error, "no free link id after 32 draws");
}

TEST(LinkTarget, OnlyTheHubsIdsAreLinks) {
    struct Case {
        std::string target;
        std::optional<std::string> id;
        bool text;
    };
    const Case cases[] = {
        {"/r/K7Q2MDABCD", "K7Q2MDABCD", false},
        {"/r/K7Q2MDABCD.rec", "K7Q2MDABCD", true},
        {"/r/k7q2mdabcd", "K7Q2MDABCD", false},  // read in any case
        {"/r/K7Q2MDABC", std::nullopt, false},   // too short
        {"/r/K7Q2MDABCDE", std::nullopt, false},
        {"/r/K7Q2MDABC0", std::nullopt, false},  // 0 is no symbol of the alphabet
        {"/r/K7Q2MDABCI", std::nullopt, false},
        {"/r/../K7Q2MDAB", std::nullopt, false},
        {"/r/K7Q2MDABCD.txt", std::nullopt, false},
        {"/r/K7Q2MDABCD.rec.rec", std::nullopt, false},
        {"/x/K7Q2MDABCD", std::nullopt, false},
        {"/r/", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto t = hub::parse_link_target(c.target);
        ASSERT_EQ(t.has_value(), c.id.has_value()) << c.target;
        if (!t) continue;
        EXPECT_EQ(t->id, *c.id) << c.target;
        EXPECT_EQ(t->text, c.text) << c.target;
    }
}

TEST(ReplayLocation, OnlyWellFormedPartsReachTheHeader) {
    EXPECT_EQ(hub::replay_location("bezier_curve", "K7Q2MDABCD"), "/bezier_curve.html?replay=/r/K7Q2MDABCD.rec");
    EXPECT_FALSE(hub::replay_location("bezier_curve\r\nSet-Cookie: x", "K7Q2MDABCD"));
    EXPECT_FALSE(hub::replay_location("//evil.example/x", "K7Q2MDABCD"));
    EXPECT_FALSE(hub::replay_location("bezier_curve", "k7q2mdabcd"));  // stored ids are upper case
    EXPECT_FALSE(hub::replay_location("bezier_curve", "K7Q2MDABCD.rec"));
}

}  // namespace
