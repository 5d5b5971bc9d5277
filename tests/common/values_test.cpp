// The values beside the picture, in process over the headless backend: how a number is shown,
// which publications reach GFX_VALUES (a change only, marked with its frame), rows that are
// hidden and shown again, and the rows the browser's panel gets.
#include "outputs/values.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <limits>
#include <string>

#include "gfx/gfx.hpp"
#include "run_headless.hpp"

namespace {

using demo_test::read_file;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ShownNumber, EachValueWithItsDigits) {
    const struct {
        double v;
        gfx::Digits digits;
        const char* shown;
    } cases[] = {
        {412, gfx::decimals(0), "412"},
        {399.5, gfx::decimals(1), "399.5"},
        {0.15349, gfx::decimals(3), "0.153"},
        {1, gfx::decimals(3), "1.000"},
        {-0.0001, gfx::decimals(3), "0.000"},  // rounds to zero: no minus sign
        {-0.0, gfx::decimals(0), "0"},
        {-12.5, gfx::decimals(1), "-12.5"},
        {7.6, gfx::decimals(-2), "8"},  // fewer than none: none
        {-0.273412345, gfx::significant(6), "-0.273412"},
        {301.2345678, gfx::significant(6), "301.235"},
        {1.234567e-5, gfx::significant(6), "1.23457e-05"},
        {0.5, gfx::significant(0), "0.5"},  // at least one significant digit
        {1e20, gfx::decimals(1), "1e+20"},  // past 10^15 the digits are noise
        {-3e300, gfx::decimals(0), "-3e+300"},
        {kNaN, gfx::decimals(2), "nan"},
        {kInf, gfx::significant(6), "inf"},
        {-kInf, gfx::decimals(0), "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gfx::shown_number(c.v, c.digits), c.shown)
            << c.v << " with " << c.digits.count << (c.digits.significant ? " significant" : "");
    }
}

TEST(ShownValue, ATextAValueAndAPoint) {
    gfx::ValueRow text{"centre", {}, 0, {}, "collinear: no circle"};
    gfx::ValueRow value{"t", {0.1534, 0}, 1, gfx::decimals(3), ""};
    gfx::ValueRow point{"P3", {412, 229.96}, 2, gfx::decimals(1), "dragged"};
    EXPECT_EQ(gfx::shown_value(text), "collinear: no circle");
    EXPECT_EQ(gfx::shown_value(value), "0.153");
    EXPECT_EQ(gfx::shown_value(point), "(412.0, 230.0)");
}

// One program's run: the headless backend with a long script, its values in a file.
class Values : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new demo_test::TempFolder("values_test");
        const std::string script = folder_->path() + "/script.txt";
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("10 20 0 x1000\n", f);
        fclose(f);
        path_ = folder_->path() + "/values.txt";
        setenv("GFX_BACKEND", "headless", 1);
        setenv("GFX_SCRIPT", script.c_str(), 1);
        setenv("GFX_VALUES", path_.c_str(), 1);
        unsetenv("GFX_TRACE");
        gfx::open_window(gfx::Driver::kPalette256, gfx::Mode::k800x600, "TEST");
    }

    // What the file gained since the last call.
    static std::string written() {
        gfx::values_flush();
        const std::string all = read_file(path_);
        const std::string news = all.substr(seen_);
        seen_ = all.size();
        return news;
    }

    // A frame begins, as at the program's read of the mouse; returns its number.
    static std::uint64_t next_frame() {
        gfx::mouse_x();
        return ++frame_;
    }

    static std::string page_line(const std::string& name) {
        const std::string text = gfx::values_page_text();
        const std::size_t at = text.find(name + '\t');
        if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return "";
        return text.substr(at, text.find('\n', at) - at);
    }

    static inline demo_test::TempFolder* folder_ = nullptr;
    static inline std::string path_;
    static inline std::size_t seen_ = 0;
    static inline std::uint64_t frame_ = 0;
};

TEST_F(Values, OnlyAChangeIsWrittenAndItsFrameMarkedOnce) {
    next_frame();
    const std::string f = std::to_string(next_frame());
    written();
    gfx::show_value("n", 7, gfx::decimals(0));
    gfx::show_value("n", 7, gfx::decimals(0));  // the same again: nothing
    gfx::show_point("P0", {412, 230.5}, gfx::decimals(0), "dragged");
    gfx::show_text("model", "y=b0+b1*x");
    EXPECT_EQ(written(), "frame " + f +
                             "\nvalue \"n\" 7\nvalue \"P0\" 412 230.5 \"dragged\"\n"
                             "value \"model\" \"y=b0+b1*x\"\n");

    const std::string g = std::to_string(next_frame());
    gfx::show_value("n", 7, gfx::decimals(0));
    gfx::show_point("P0", {412, 230.5}, gfx::decimals(0), "dragged");
    gfx::show_text("model", "y=b0+b1*x");
    EXPECT_EQ(written(), "") << "a frame without a change leaves no line, not even its number";

    gfx::show_point("P0", {412, 230.5}, gfx::decimals(0));  // the note goes
    gfx::show_value("n", 7, gfx::decimals(2));              // shown otherwise
    gfx::show_value("n", 0.1 + 0.2, gfx::decimals(2));      // a new value, shown the same
    EXPECT_EQ(written(), "frame " + g +
                             "\nvalue \"P0\" 412 230.5\nvalue \"n\" 7\n"
                             "value \"n\" 0.30000000000000004\n");
}

// Each line reaches the system as it is made, not only at a flush: a process killed outright
// (SIGKILL, Windows' "End process") keeps every value it wrote.
TEST_F(Values, EachLineIsInTheFileAsSoonAsItIsMade) {
    written();
    const std::string f = std::to_string(next_frame());
    gfx::show_point("kept", {412, 230}, gfx::decimals(0), "dragged");
    const std::string all = read_file(path_);
    EXPECT_EQ(all.substr(seen_), "frame " + f + "\nvalue \"kept\" 412 230 \"dragged\"\n");
    written();
}

TEST_F(Values, AHiddenRowComesBackInItsPlace) {
    const std::string e = std::to_string(next_frame());
    written();
    gfx::show_value("first", 1, gfx::decimals(0));
    gfx::show_value("middle", 2, gfx::decimals(0));
    gfx::show_value("last", 3, gfx::decimals(0));
    gfx::hide_value("middle");
    gfx::hide_value("middle");   // hidden already: nothing
    gfx::hide_value("unknown");  // never shown: nothing
    EXPECT_EQ(page_line("middle"), "");
    const std::string f = std::to_string(next_frame());
    gfx::show_value("middle", 2, gfx::decimals(0));  // the same value, but shown again
    EXPECT_EQ(written(), "frame " + e +
                             "\nvalue \"first\" 1\nvalue \"middle\" 2\nvalue \"last\" 3\n"
                             "hide \"middle\"\nframe " +
                             f + "\nvalue \"middle\" 2\n");
    const std::string text = gfx::values_page_text();
    EXPECT_LT(text.find("first\t"), text.find("middle\t"));
    EXPECT_LT(text.find("middle\t"), text.find("last\t"));
}

TEST_F(Values, ThePanelGetsWhatIsShownAndTheFullNumbers) {
    const std::uint64_t before = gfx::values_version();
    gfx::show_point("panel point", {0.1, 230}, gfx::decimals(1), "dragged");
    gfx::show_value("panel value", 1.0 / 3, gfx::significant(3));
    gfx::show_text("panel\ttext", "no\tcircle\n");  // tabs and line breaks are the format's
    gfx::show_point("panel P", 12, {1, 2}, gfx::decimals(0));  // named with its number
    EXPECT_EQ(page_line("panel point"), "panel point\t(0.1, 230.0)\tdragged\t0.1\t230");
    EXPECT_EQ(page_line("panel value"), "panel value\t0.333\t\t0.3333333333333333");
    EXPECT_EQ(page_line("panel text"), "panel text\tno circle \t\tno circle ");
    EXPECT_EQ(page_line("panel P12"), "panel P12\t(1, 2)\t\t1\t2");
    EXPECT_EQ(gfx::values_version(), before + 4);
    gfx::show_value("panel value", 1.0 / 3, gfx::significant(3));
    gfx::show_point("panel P", 12, {1, 2}, gfx::decimals(0));
    EXPECT_EQ(gfx::values_version(), before + 4) << "no change, no new version for the page";
}

TEST_F(Values, TextsAreQuotedAsTheTraceQuotesThem) {
    next_frame();
    written();
    gfx::show_text("say \"\\\"", "\xe9t\xc3\xa9");
    EXPECT_EQ(written(), "frame " + std::to_string(frame_) +
                             "\nvalue \"say \\\"\\\\\\\"\" \"\\xe9t\\xc3\\xa9\"\n");
}

}  // namespace
