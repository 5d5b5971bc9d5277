// What the headless backend reads: the script file (bounded), its numeric settings, and the
// names of its pictures.
#include "run/run_settings.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "run_headless.hpp"

namespace {

class ScriptFileTest : public ::testing::Test {
  protected:
    std::string file(const char* name, const std::string& text) {
        const std::string path = dir_ + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    demo_test::TempFolder folder_{"script_file"};
    const std::string dir_ = folder_.path();
};

TEST_F(ScriptFileTest, ReadsUpToTheLimitAndRefusesMore) {
    const auto exact = gfx::read_script_file(file("/exact.txt", "1 2 3\n"), 6);
    EXPECT_EQ(exact.error, "");
    EXPECT_EQ(exact.text, "1 2 3\n");

    const std::string over = file("/over.txt", "1 2 3\n4");
    const auto r = gfx::read_script_file(over, 6);
    EXPECT_EQ(r.error, "the script " + over + " is larger than 6 bytes");
    EXPECT_EQ(r.text, "");
}

TEST_F(ScriptFileTest, AFileWithoutEndStopsAtTheLimit) {
    const auto r = gfx::read_script_file("/dev/zero", std::size_t{1} << 20);
    EXPECT_EQ(r.error, "the script /dev/zero is larger than 1 MiB");
    EXPECT_EQ(gfx::kMaxScriptBytes, std::size_t{64} << 20);
}

TEST_F(ScriptFileTest, AFolderOrAMissingFileIsAnErrorNamingTheCause) {
    EXPECT_EQ(gfx::read_script_file(dir_).error,
              "cannot read the script " + dir_ + ": Is a directory");
    EXPECT_EQ(gfx::read_script_file(dir_ + "/none.txt").error,
              "cannot read the script " + dir_ + "/none.txt: No such file or directory");
}

TEST(WholeNumber, DigitsOnlyWithinTheRange) {
    struct Case {
        const char* text;
        std::uint64_t max;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"0", UINT32_MAX, 0},
        {"4294967295", UINT32_MAX, 4294967295u},
        {"007", UINT32_MAX, 7},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX},
        {"4294967296", UINT32_MAX, std::nullopt},             // above the maximum
        {"18446744073709551616", UINT64_MAX, std::nullopt},   // beyond 64 bits
        {"-18446744073709551615", UINT32_MAX, std::nullopt},  // strtoul took this as 1
        {"-1", UINT32_MAX, std::nullopt},
        {"+1", UINT32_MAX, std::nullopt},
        {" 1", UINT32_MAX, std::nullopt},
        {"1 ", UINT32_MAX, std::nullopt},
        {"", UINT32_MAX, std::nullopt},
        {"0x10", UINT32_MAX, std::nullopt},
        {"1e3", UINT32_MAX, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gfx::parse_whole_number(c.text, c.max), c.value) << '"' << c.text << '"';
    }
}

TEST(PictureFrames, NumbersFromOneAndEnd) {
    const auto p = gfx::parse_picture_frames("1,5,,end,4294967297");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->frames, (std::set<std::uint64_t>{1, 5, 4294967297u}));
    EXPECT_TRUE(p->end);
    EXPECT_FALSE(gfx::parse_picture_frames("5")->end);
    for (const char* bad : {"0", "-1", "+1", "1, 2", "ende", "18446744073709551616"}) {
        EXPECT_FALSE(gfx::parse_picture_frames(bad)) << bad;
    }
}

TEST(FramePictureName, NeverWrapsPast32Bits) {
    EXPECT_EQ(gfx::frame_picture_name(1), "frame_00001.png");
    EXPECT_EQ(gfx::frame_picture_name(99999), "frame_99999.png");
    EXPECT_EQ(gfx::frame_picture_name(123456), "frame_123456.png");
    // With a 32-bit counter frame 2^32 + 1 was named frame_00001.png and overwrote its picture.
    EXPECT_EQ(gfx::frame_picture_name((std::uint64_t{1} << 32) + 1), "frame_4294967297.png");
    EXPECT_EQ(gfx::frame_picture_name(UINT64_MAX), "frame_18446744073709551615.png");
}

}  // namespace
