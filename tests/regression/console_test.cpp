// The console dialogue: the menu and prompt bytes and the way a reply becomes a number.
#include "console.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

#include "expected_console.hpp"

namespace {

using regression_test::kMenu;
using regression_test::kPrompt;

struct Dialogue {
    regression::Answers answers;
    std::string written;
    bool failed = false;
};

Dialogue talk(const std::string& typed) {
    std::istringstream in(typed);
    std::ostringstream out;
    regression::Console console{&in, &out};
    Dialogue d;
    d.answers = regression::ask_model_and_count(console);
    d.written = out.str();
    d.failed = console.failed;
    return d;
}

TEST(Console, WritesTheMenuThenThePromptWithoutLineBreak) {
    const Dialogue d = talk("1\n25\n");
    EXPECT_EQ(d.written, std::string(kMenu) + kPrompt);
    EXPECT_EQ(d.answers.model, 1);
    EXPECT_EQ(d.answers.count, 25);
    EXPECT_FALSE(d.failed);
}

TEST(Console, ReadsTheTwoReplies) {
    struct Case {
        const char* typed;
        std::int32_t model;
        std::int32_t count;
    };
    const Case cases[] = {
        {" 3\n 40\n", 3, 40},
        {"+2 junk\n7\n", 2, 7},  // the rest of the line goes
        {"5 9\n12\n", 5, 12},    // a second number on the line too
        {"-7\n-3\n", -7, -3},
        {"\t\n\n  4\r\n\n\n\x01 30 x y\n", 4, 30},  // blank lines and control characters
        {"4\t10\n", 4, 0},                          // the tab ends the number, the line goes
        {"0007\n+0\n", 7, 0},
        {"2147483647\n-2147483648\n", 2147483647, -2147483647 - 1},
        {"1\n", 1, 0},  // the end of input gives 0
        {"1", 1, 0},    // a reply cut off by the end of input still counts
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const Dialogue d = talk(c.typed);
        EXPECT_EQ(d.answers.model, c.model);
        EXPECT_EQ(d.answers.count, c.count);
        EXPECT_FALSE(d.failed);
        // The end of input is no error: the prompt is still written.
        EXPECT_EQ(d.written, std::string(kMenu) + kPrompt);
    }
}

TEST(Console, AModelReplyThatIsNoWholeNumberSilencesTheConsole) {
    // The choice becomes 0, the prompt is not written and the count is not read.
    for (const char* typed : {"abc\n5\n", "12abc\n5\n", "-\n5\n", "+\n5\n", "--5\n5\n", "0x10\n5\n",
                              "3.5\n5\n", "2147483648\n5\n", "-2147483649\n5\n", "4294967296\n5\n",
                              "99999999999999999999999999999999\n5\n", "\xc8\n5\n"}) {
        SCOPED_TRACE(typed);
        const Dialogue d = talk(typed);
        EXPECT_EQ(d.answers.model, 0);
        EXPECT_EQ(d.answers.count, 0);
        EXPECT_TRUE(d.failed);
        EXPECT_EQ(d.written, kMenu);
    }
}

TEST(Console, ACountReplyThatIsNoWholeNumberGivesZero) {
    const Dialogue d = talk("4\nmany\n");
    EXPECT_EQ(d.answers.model, 4);
    EXPECT_EQ(d.answers.count, 0);
    EXPECT_TRUE(d.failed);
    EXPECT_EQ(d.written, std::string(kMenu) + kPrompt);
}

// An input that begins with `start` and then repeats `pattern`, as /dev/zero or `yes` give
// it, ending only after 16 MiB: the reader must stop long before.
class EndlessInput : public std::streambuf {
  public:
    EndlessInput(std::string start, const std::string& pattern) : start_(std::move(start)) {
        while (chunk_.size() < 4096) chunk_ += pattern;
    }
    std::size_t given() const { return given_; }

  protected:
    int_type underflow() override {
        std::string& next = given_ == 0 && !start_.empty() ? start_ : chunk_;
        if (given_ >= (std::size_t{16} << 20)) return traits_type::eof();
        given_ += next.size();
        setg(next.data(), next.data(), next.data() + next.size());
        return traits_type::to_int_type(next[0]);
    }

  private:
    std::string start_;
    std::string chunk_;
    std::size_t given_ = 0;
};

TEST(Console, AnInputWithoutEndIsNoReply) {
    const struct {
        const char* name;
        std::string start;
        std::string pattern;
    } cases[] = {
        {"/dev/zero", "", std::string(1, '\0')},
        {"empty lines without end", "", "\n"},
        {"a number without end", "", "1"},
        {"a line without end after the number", "1 ", "x"},
    };
    for (const auto& c : cases) {
        EndlessInput endless(c.start, c.pattern);
        std::istream in(&endless);
        regression::Console console{&in, nullptr};
        EXPECT_EQ(regression::read_integer(console), 0) << c.name;
        EXPECT_TRUE(console.failed) << c.name;
        EXPECT_LE(endless.given(), std::size_t{128} << 10) << c.name << ": read on";
    }
    // A reply after blank lines that stay within the limit still counts.
    std::istringstream in(std::string(60 << 10, '\n') + "7\n");
    regression::Console console{&in, nullptr};
    EXPECT_EQ(regression::read_integer(console), 7);
    EXPECT_FALSE(console.failed);
}

TEST(Console, NothingIsReadOrWrittenInTheErrorState) {
    std::istringstream in("x\n17\n");
    std::ostringstream out;
    regression::Console console{&in, &out};
    EXPECT_EQ(regression::read_integer(console), 0);
    ASSERT_TRUE(console.failed);
    EXPECT_EQ(regression::read_integer(console), 0);
    regression::write_text(console, "seen?");
    EXPECT_EQ(out.str(), "");
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "17");  // left unread
}

}  // namespace
