// The hub's messages: every kind survives format then parse; every malformed form is refused
// with one line that names what is wrong.
#include "protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "limits.hpp"

namespace {

const std::string kKey(hub::kTeacherKeyChars, 'k');
const std::string kToken = "AbC-_0123456789xyzXYZ9";  // 22 base64url characters

struct RoundTrip {
    const char* what;
    hub::Message message;
};

class ProtocolRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(ProtocolRoundTrip, FormatThenParseGivesTheSameMessage) {
    const hub::Message& message = GetParam().message;
    const std::string text = hub::format(message);
    const auto parsed = hub::parse(text);
    const auto* error = std::get_if<hub::ParseError>(&parsed);
    ASSERT_EQ(error, nullptr) << text << "\n" << error->reason;
    EXPECT_EQ(std::get<hub::Message>(parsed), message) << text;
    // Only a message that carries lines spans more than one line of text.
    if (!std::holds_alternative<hub::Lines>(message) &&
        !std::holds_alternative<hub::Values>(message) &&
        !std::holds_alternative<hub::StudentLines>(message)) {
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ProtocolRoundTrip,
    testing::Values(
        RoundTrip{"join", hub::Join{"K7Q2MD", "bezier_curve", "Ana"}},
        RoundTrip{"join_quotes_backslashes",
                  hub::Join{"K7Q2MD", "bspline", "say \"hi\" \\ back\\"}},
        RoundTrip{"join_utf8_spaces", hub::Join{"ZZZ222", "regression", " Ștefan Ñúñez 李 "}},
        RoundTrip{"join_longest_name",
                  hub::Join{"K7Q2MD", "bspline", std::string(hub::kMaxNameChars - 1, 'a') + "é"}},
        RoundTrip{"join_html", hub::Join{"K7Q2MD", "bspline", "<script>alert(1)</script>"}},
        RoundTrip{"rejoin", hub::Rejoin{"ABCDEF", 12, kToken}},
        RoundTrip{"lines", hub::Lines{1, {"# bezier_curve 1", "412 230 1", "\tseed 7", ""}}},
        RoundTrip{"lines_at_the_limit", hub::Lines{hub::kMaxNumber, {"1 2 0"}}},
        RoundTrip{"hold", hub::Hold{"400 300 0 x35"}},
        RoundTrip{"values", hub::Values{{"x\t1.5", "y\t-2"}}},
        RoundTrip{"values_none", hub::Values{}},
        RoundTrip{"end", hub::End{}},
        RoundTrip{"welcome", hub::Welcome{3, kToken, 0}},
        RoundTrip{"ack", hub::Ack{hub::kMaxNumber}},
        RoundTrip{"watched_on", hub::Watched{true}},
        RoundTrip{"watched_off", hub::Watched{false}},
        RoundTrip{"start_seed", hub::Start{"circle_fit", hub::FromSeed{4294967295u}}},
        RoundTrip{"start_link", hub::Start{"circle_fit", hub::FromLink{"23456789AB"}}},
        RoundTrip{"pause", hub::Pause{"Eyes on the board, \"please\""}},
        RoundTrip{"pause_no_reason", hub::Pause{""}},
        RoundTrip{"resume", hub::Resume{}},
        RoundTrip{"refused", hub::Refused{"the class K7Q-2MD has ended"}},
        RoundTrip{"create", hub::Create{}},
        RoundTrip{"teach", hub::Teach{7, kKey}},
        RoundTrip{"watch", hub::Watch{5, 1}},
        RoundTrip{"unwatch", hub::Unwatch{5}},
        RoundTrip{"send_seed", hub::Send{"bezier_eight", hub::FromSeed{0}}},
        RoundTrip{"send_link", hub::Send{"bezier_eight", hub::FromLink{"ZZZZZZZZZZ"}}},
        RoundTrip{"end_class", hub::EndClass{}},
        RoundTrip{"class_with_key", hub::ClassInfo{"K7Q2MD", kKey, 1}},
        RoundTrip{"class_without_key", hub::ClassInfo{"K7Q2MD", std::nullopt, 1}},
        RoundTrip{"student", hub::Student{9, "O'Brien \\ \"Al\"", "bspline",
                                          hub::StudentState::offline, 120, 1765670400000}},
        RoundTrip{"student_ended",
                  hub::Student{9, "Zoë", "bspline", hub::StudentState::ended, 0, 0}},
        RoundTrip{"student_lines", hub::StudentLines{9, 40, {"1 2 0", "3 4 1"}}},
        RoundTrip{"student_hold", hub::StudentHold{9, "1 2 1 x3"}},
        RoundTrip{"lagging", hub::Lagging{}},
        RoundTrip{"store_down", hub::StoreDown{"the class hub's database is not reachable"}},
        RoundTrip{"store_up", hub::StoreUp{}},
        RoundTrip{"delayed_on", hub::Delayed{true}},
        RoundTrip{"delayed_off", hub::Delayed{false}},
        RoundTrip{"move", hub::Move{}}),
    [](const testing::TestParamInfo<RoundTrip>& p) { return std::string(p.param.what); });

// What students and pages really send, in the forms a person types.
TEST(Protocol, ReadsCodesInAnyCaseWithOrWithoutTheDash) {
    for (const char* text : {"join K7Q-2MD bspline \"A\"", "join k7q2md bspline \"A\"",
                             "join  k7q-2Md   bspline  \"A\""}) {
        const auto parsed = hub::parse(text);
        ASSERT_TRUE(std::holds_alternative<hub::Message>(parsed)) << text;
        EXPECT_EQ(std::get<hub::Join>(std::get<hub::Message>(parsed)).code, "K7Q2MD") << text;
    }
    EXPECT_EQ(hub::format(hub::Join{"K7Q2MD", "bspline", "A"}), "join K7Q-2MD bspline \"A\"");
}

TEST(Protocol, NamesAreQuotedAsConsoleLinesAre) {
    EXPECT_EQ(hub::format(hub::Join{"K7Q2MD", "bspline", "a\"b\\c é"}),
              "join K7Q-2MD bspline \"a\\\"b\\\\c \\xc3\\xa9\"");
}

TEST(Protocol, LinesKeepTabsAndEmptyLinesAndEndWithALineBreak) {
    const hub::Lines lines{3, {"a\tb", "", "c"}};
    EXPECT_EQ(hub::format(lines), "lines 3\na\tb\n\nc\n");
}

struct Refusal {
    const char* what;
    std::string text;
    const char* names;  // a piece of the reason that names the problem
};

class ProtocolRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ProtocolRefusal, IsOneLineThatNamesTheProblem) {
    const auto parsed = hub::parse(GetParam().text);
    const auto* error = std::get_if<hub::ParseError>(&parsed);
    ASSERT_NE(error, nullptr) << hub::format(std::get<hub::Message>(parsed));
    EXPECT_FALSE(error->reason.empty());
    EXPECT_EQ(error->reason.find('\n'), std::string::npos) << error->reason;
    EXPECT_EQ(error->reason.find('\r'), std::string::npos) << error->reason;
    EXPECT_LT(error->reason.size(), 200u) << error->reason;
    EXPECT_NE(error->reason.find(GetParam().names), std::string::npos) << error->reason;
}

const std::string kBigName(hub::kMaxNameChars + 1, 'a');
const std::string kTooLong = "lines 1\n" + std::string(hub::kMaxMessageBytes, 'x');

std::string many_lines(std::size_t count) {
    std::string text = "lines 1\n";
    for (std::size_t i = 0; i < count; ++i) text += "1 2 0\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    EveryFault, ProtocolRefusal,
    testing::Values(
        Refusal{"empty", "", "empty"},
        Refusal{"unknown_verb", "shout \"hi\"", "does not know the message \"shout\""},
        Refusal{"unknown_verb_shown_short", "x" + std::string(5000, 'y'), "..."},
        Refusal{"verb_case", "JOIN K7Q-2MD bspline \"A\"", "\"JOIN\""},
        Refusal{"missing_name", "join K7Q-2MD bspline", "lacks its NAME"},
        Refusal{"missing_seq", "ack", "lacks its SEQ"},
        Refusal{"missing_hold_line", "hold", "lacks its LINE"},
        Refusal{"missing_student_hold_line", "student-hold 4", "lacks its LINE"},
        Refusal{"extra_field", "end now", "more fields"},
        Refusal{"bad_code_symbol", "join K7O-2MD bspline \"A\"", "\"O\""},
        Refusal{"bad_code_length", "join K7Q-2M bspline \"A\"", "6 symbols, not 5"},
        Refusal{"bad_code_too_long", "rejoin K7Q-2MDD 1 " + kToken, "6 symbols"},
        Refusal{"bad_code_byte", "join K7Q-2M\xc3\xa9 bspline \"A\"", "\\xc3"},
        Refusal{"number_overflow", "ack 99999999999999999999999", "over its limit"},
        Refusal{"number_past_javascript", "ack 9007199254740992", "over its limit"},
        Refusal{"seed_overflow", "send bspline seed 4294967296", "over its limit of 4294967295"},
        Refusal{"negative", "watch -1 1", "not a whole number"},
        Refusal{"plus_sign", "ack +5", "not a whole number"},
        Refusal{"zero_session", "unwatch 0", "at least 1"},
        Refusal{"lines_numbers_overflow",
                "lines " + std::to_string(hub::kMaxNumber) + "\na\nb\n", "over their limit"},
        Refusal{"too_long", kTooLong, "longer than 64 KiB"},
        Refusal{"too_many_lines", many_lines(hub::kMaxMessageLines + 1), "at most 4096 lines"},
        Refusal{"no_lines", "lines 4\n", "no line"},
        Refusal{"last_line_unended", "lines 4\na\nb", "no line break"},
        Refusal{"control_in_line", "lines 4\na\nb\x01\n", "line 2 of the lines"},
        Refusal{"carriage_return_in_line", "lines 4\nb\r\n", "0x0d"},
        Refusal{"control_in_first_line", "hold 1 2\x1b 0", "control character (0x1b)"},
        Refusal{"one_line_message_with_more", "ack 4\nack 5", "one line"},
        Refusal{"control_in_name", "join K7Q-2MD bspline \"a\\x07b\"", "control character"},
        Refusal{"bidi_override_in_name", "join K7Q-2MD bspline \"a\\xe2\\x80\\xaeb\"",
                "control character (U+202e)"},
        Refusal{"name_not_utf8", "join K7Q-2MD bspline \"\\xc3\\x28\"", "not UTF-8"},
        Refusal{"name_overlong_utf8", "join K7Q-2MD bspline \"\\xc0\\xaf\"", "not UTF-8"},
        Refusal{"name_too_long", "join K7Q-2MD bspline \"" + kBigName + "\"", "longer than 40"},
        Refusal{"name_blank", "join K7Q-2MD bspline \"  \"", "name is empty"},
        Refusal{"name_unquoted", "join K7Q-2MD bspline Ana", "is a quoted text"},
        Refusal{"name_unclosed", "join K7Q-2MD bspline \"Ana", "ends with a quote"},
        Refusal{"name_bad_escape", "join K7Q-2MD bspline \"A\\n\"", "escapes only"},
        Refusal{"quote_glued", "join K7Q-2MD bspline \"A\"x", "followed by a space"},
        Refusal{"code_quoted", "join \"K7Q-2MD\" bspline \"A\"", "is a word"},
        Refusal{"bad_program", "join K7Q-2MD ../etc \"A\"", "not a program's name"},
        Refusal{"bad_token", "rejoin K7Q-2MD 1 short", "resume token"},
        Refusal{"bad_key", "teach 1 " + std::string(hub::kTeacherKeyChars, '!'), "teacher key"},
        Refusal{"bad_start", "start bspline file x", "seed N or link ID"},
        Refusal{"bad_link", "send bspline link 0000000000", "not a link's id"},
        Refusal{"bad_watched", "watched yes", "1 or 0"},
        Refusal{"bad_delayed", "delayed 2", "delayed is 1 or 0"},
        Refusal{"move_with_a_word", "move now", "move"},
        Refusal{"bad_state", "student 1 \"A\" bspline asleep 0 0", "connected, offline or ended"},
        Refusal{"reason_too_long", "refused \"" + std::string(hub::kMaxReasonChars + 1, 'r') + "\"",
                "longer than 200"},
        Refusal{"store_down_without_reason", "store-down", "store-down \"REASON\""},
        Refusal{"store_up_with_a_field", "store-up now", "more fields than store-up"}),
    [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.what); });

TEST(Protocol, TakesAMessageOfExactlyTheLimit) {
    std::string text = "lines 1\n";
    const std::size_t line = hub::kMaxMessageBytes - text.size() - 1;
    text += std::string(line, 'x') + "\n";
    ASSERT_EQ(text.size(), hub::kMaxMessageBytes);
    const auto parsed = hub::parse(text);
    ASSERT_TRUE(std::holds_alternative<hub::Message>(parsed))
        << std::get<hub::ParseError>(parsed).reason;
    EXPECT_EQ(hub::format(std::get<hub::Message>(parsed)), text);
    EXPECT_TRUE(std::holds_alternative<hub::Message>(hub::parse(many_lines(hub::kMaxMessageLines))));
}

}  // namespace
