/*
 * Reads and writes the hub's text messages: a first line of a verb and its fields, then, for
 * lines, values and student-lines only, a body of lines that each end in a line break. parse
 * checks the size and the first line's bytes, splits off the verb, and hands the rest to
 * parse_fields. parse_fields splits the fields into tokens and checks each one through Fields,
 * whose methods fill its error and return nothing on a refusal. Every refusal becomes a ParseError
 * with a one-line reason naming the field. format visits a Message with Formatter and writes each
 * kind back in the form parse reads, with class codes normalised on reading and hyphenated on
 * writing.
 */
#include "protocol.hpp"

#include <charconv>
#include <cstddef>
#include <span>
#include <system_error>

#include "input/console_line.hpp"
#include "limits.hpp"

namespace hub {
namespace {

using Result = std::variant<Message, ParseError>;

// Lets each branch of parse_fields return a refusal as a Result, through the variant's conversion.
ParseError fail(std::string reason) {
    return ParseError{std::move(reason)};
}

// A piece of the input quoted for a reason: short, and with every byte outside printable ASCII
// escaped, so that a reason stays one line whatever it echoes.
std::string shown(std::string_view text) {
    // A longer text is cut to its first 24 bytes and marked, so a 30-byte word shows as 24 quoted
    // bytes followed by "...".
    constexpr std::size_t kShown = 24;
    if (text.size() <= kShown) return gfx::quote_text(text);
    return gfx::quote_text(text.substr(0, kShown)) + "...";
}

// Writes two lowercase hex digits after 0x, so 0x1B becomes "0x1b". The text check drops the "0x"
// to build a U+ code point.
std::string hex_byte(unsigned char b) {
    constexpr char kHex[] = "0123456789abcdef";
    return std::string("0x") + kHex[b >> 4] + kHex[b & 0xF];
}

// Tab is the one byte below 0x20 let through. A carriage return (0x0D) is refused, so a body sent
// with CRLF line ends fails.
bool control(unsigned char b) {
    return (b < 0x20 && b != '\t') || b == 0x7F;
}

// Records whether a field came from a quoted text, so plain and text can each demand their kind: a
// quoted "5" is not a number, and a bare word is not a name.
struct Token {
    std::string text;
    bool quoted = false;
};

// The fields of a first line after its verb: words between spaces, or quoted texts.
std::optional<std::vector<Token>> tokens(std::string_view s, std::string& error) {
    // An empty or all-space rest gives an empty vector, which count then reports as lacking the
    // first field.
    std::vector<Token> out;
    while (true) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        if (s.empty()) return out;
        if (s.front() == '"') {
            // The loop relies on unquote_text leaving s just past the closing quote; the check
            // after it looks at the byte that follows.
            auto text = gfx::unquote_text(s, "a quoted text", error);
            if (!text) return std::nullopt;
            // Refuses a quote glued to a word, such as "a"b, so every quoted text is a field of
            // its own.
            if (!s.empty() && s.front() != ' ') {
                error = "a quoted text is followed by a space or the end of the line";
                return std::nullopt;
            }
            out.push_back({std::move(*text), true});
            continue;
        }
        // find gives npos for the last word, and min clamps it to the end of s.
        const std::size_t end = std::min(s.find(' '), s.size());
        out.push_back({std::string(s.substr(0, end)), false});
        s.remove_prefix(end);
    }
}

// The checks of the fields, each naming the field (`what`) in its reason.
struct Fields {
    // verb and form only feed the reasons; error holds the reason of the first check that failed,
    // and parse_fields returns it through fail.
    std::string_view verb;
    std::string_view form;  // "join CODE PROGRAM \"NAME\""
    std::vector<Token> tokens;
    std::string error;

    // With two tokens against three names, names[2] is named, as in "join lacks its NAME (the form
    // is ...)". Too many tokens gives one reason without saying which one is extra.
    bool count(std::span<const std::string_view> names) {
        if (tokens.size() < names.size()) {
            error = std::string(verb) + " lacks its " + std::string(names[tokens.size()]) +
                    " (the form is " + std::string(form) + ")";
            return false;
        }
        if (tokens.size() > names.size()) {
            error = std::string(verb) + " has more fields than " + std::string(form);
            return false;
        }
        return true;
    }

    // Indexes tokens without a bound check, so callers run count first. The pointer stays valid
    // only while tokens is unchanged.
    const Token* plain(std::size_t i, std::string_view what) {
        if (tokens[i].quoted) {
            error = "the " + std::string(what) + " of " + std::string(verb) +
                    " is a word, not a quoted text";
            return nullptr;
        }
        return &tokens[i];
    }

    // Reads into an unsigned type, which from_chars refuses for a leading sign, so "-5" and "+5"
    // are not whole numbers. Leading zeros are accepted: "007" is 7. A value beyond 64 bits and
    // one above kMaxNumber get the same reason.
    std::optional<std::int64_t> number(std::size_t i, std::string_view what, std::int64_t least) {
        const Token* t = plain(i, what);
        if (!t) return std::nullopt;
        const std::string& s = t->text;
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        if (ec == std::errc::result_out_of_range) {
            error = "the " + std::string(what) + " " + shown(s) + " is over its limit of " +
                    std::to_string(kMaxNumber);
            return std::nullopt;
        }
        if (ec != std::errc() || end != s.data() + s.size() || s.empty() || s.front() == '-') {
            error = "the " + std::string(what) + " " + shown(s) + " is not a whole number";
            return std::nullopt;
        }
        if (value > static_cast<std::uint64_t>(kMaxNumber)) {
            error = "the " + std::string(what) + " " + shown(s) + " is over its limit of " +
                    std::to_string(kMaxNumber);
            return std::nullopt;
        }
        // least is 1 for sessions, classes and first line numbers and 0 for last or acknowledged
        // numbers, so a session "0" gets "the session is at least 1, not 0".
        if (static_cast<std::int64_t>(value) < least) {
            error = "the " + std::string(what) + " is at least " + std::to_string(least) +
                    ", not " + s;
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }

    // Takes the full 32-bit range, 0 to 4294967295, with no lower bound. A minus sign is refused
    // by from_chars itself.
    std::optional<std::uint32_t> seed(std::size_t i) {
        const Token* t = plain(i, "seed");
        if (!t) return std::nullopt;
        const std::string& s = t->text;
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        if (ec == std::errc::result_out_of_range) {
            error = "the seed " + shown(s) + " is over its limit of 4294967295";
            return std::nullopt;
        }
        if (ec != std::errc() || end != s.data() + s.size() || s.empty()) {
            error = "the seed " + shown(s) + " is not a whole number";
            return std::nullopt;
        }
        return value;
    }

    // normalise_class_code writes its own reason into error when it refuses.
    std::optional<std::string> code(std::size_t i) {
        const Token* t = plain(i, "class code");
        if (!t) return std::nullopt;
        return normalise_class_code(t->text, error);
    }

    // A lowercase letter first, then lowercase letters, digits or _, at most kMaxProgramNameBytes:
    // "sine_2" passes, and "2d" and "Sine" fail.
    std::optional<std::string> program(std::size_t i) {
        const Token* t = plain(i, "program");
        if (!t) return std::nullopt;
        const std::string& s = t->text;
        bool ok = !s.empty() && s.size() <= kMaxProgramNameBytes && s.front() >= 'a' &&
                  s.front() <= 'z';
        for (const char c : s) {
            ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
        }
        if (!ok) {
            error = "the program " + shown(s) + " is not a program's name";
            return std::nullopt;
        }
        return s;
    }

    // A teacher key or a resume token: base64url of its exact length.
    std::optional<std::string> secret(std::size_t i, std::string_view what, std::size_t length) {
        const Token* t = plain(i, what);
        if (!t) return std::nullopt;
        const std::string& s = t->text;
        bool ok = s.size() == length;
        for (const char c : s) {
            ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_');
        }
        if (!ok) {
            error = "the " + std::string(what) + " is not one the hub gives (" +
                    std::to_string(length) + " letters, digits, - or _)";
            return std::nullopt;
        }
        return s;
    }

    // Lowercase letters are raised to uppercase before the alphabet check. The symbols are checked
    // before the length, so a bad symbol is reported even in an id of the wrong length.
    std::optional<std::string> link_id(std::size_t i) {
        const Token* t = plain(i, "link");
        if (!t) return std::nullopt;
        std::string id;
        for (const char c : t->text) {
            const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            if (kCodeAlphabet.find(u) == std::string_view::npos) {
                error = "the link " + shown(t->text) + " is not a link's id";
                return std::nullopt;
            }
            id += u;
        }
        if (id.size() != kLinkIdSymbols) {
            error = "a link's id has " + std::to_string(kLinkIdSymbols) + " symbols, not " +
                    std::to_string(id.size());
            return std::nullopt;
        }
        return id;
    }

    // A typed text: UTF-8, printable, at most `max_chars` characters.
    std::optional<std::string> text(std::size_t i, std::string_view what, std::size_t max_chars,
                                    bool may_be_empty) {
        if (!tokens[i].quoted) {
            error = "the " + std::string(what) + " of " + std::string(verb) +
                    " is a quoted text (\"...\")";
            return std::nullopt;
        }
        const std::string& s = tokens[i].text;
        std::size_t chars = 0;
        bool blank = true;
        for (std::size_t k = 0; k < s.size();) {
            const auto b = static_cast<unsigned char>(s[k]);
            // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is
            // 3, 11110xxx is 4. A stray continuation byte or 0xF8 and above gives 0, which is
            // refused below.
            std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3
                                         : (b >> 3) == 0x1E ? 4 : 0;
            // A sequence cut short by the end of the text counts as invalid.
            if (n == 0 || k + n > s.size()) n = 0;
            std::uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
            // Folds six bits per continuation byte: "é" is C3 A9, so cp = 0x03 << 6 | 0x29 = 0xE9.
            // A byte that is not 10xxxxxx sets n to 0, which ends the loop.
            for (std::size_t j = 1; n != 0 && j < n; ++j) {
                const auto c = static_cast<unsigned char>(s[k + j]);
                if ((c & 0xC0) != 0x80) n = 0;
                cp = (cp << 6) | (c & 0x3Fu);
            }
            // A sequence longer than its code point needs is refused: C0 80 decodes to 0 with n ==
            // 2.
            const bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) ||
                                  (n == 4 && cp < 0x10000);
            // Code points past U+10FFFF, such as F4 90 80 80, and UTF-16 surrogates are refused as
            // not UTF-8.
            if (n == 0 || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                error = "the " + std::string(what) + " is not UTF-8 text";
                return std::nullopt;
            }
            // Control characters, and the invisible ones that reorder or hide what a teacher
            // reads (bidirectional overrides, zero-width marks).
            if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
                (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2069) ||
                cp == 0xFEFF) {
                // Every refused code point is at most U+FEFF, so four hex digits from its two low
                // bytes name it: U+202E shows as "U+202e".
                error = "the " + std::string(what) + " has a control character (U+" +
                        hex_byte(static_cast<unsigned char>(cp >> 8)).substr(2) +
                        hex_byte(static_cast<unsigned char>(cp & 0xFF)).substr(2) + ")";
                return std::nullopt;
            }
            // Only spaces count as blank, so "   " and "" are both empty when an empty text is not
            // allowed.
            if (cp != ' ') blank = false;
            ++chars;
            k += n;
        }
        if (blank && !may_be_empty) {
            error = "the " + std::string(what) + " is empty";
            return std::nullopt;
        }
        // The limit counts code points: "Ștefan" is 6 characters but 7 bytes.
        if (chars > max_chars) {
            error = "the " + std::string(what) + " is longer than " + std::to_string(max_chars) +
                    " characters";
            return std::nullopt;
        }
        return s;
    }

    // Reads two tokens, i and i + 1, so the caller's count must cover both: start and send count
    // three names.
    std::optional<StartFrom> start_from(std::size_t i) {
        const Token* kind = plain(i, "starting point");
        if (!kind) return std::nullopt;
        if (kind->text == "seed") {
            auto n = seed(i + 1);
            if (!n) return std::nullopt;
            return StartFrom{FromSeed{*n}};
        }
        if (kind->text == "link") {
            auto id = link_id(i + 1);
            if (!id) return std::nullopt;
            return StartFrom{FromLink{std::move(*id)}};
        }
        error = "a starting point is seed N or link ID, not " + shown(kind->text);
        return std::nullopt;
    }
};

// The lines after the first, each ended by a line break (the last one too: so the text that
// `format` writes is the text read, and never longer than the limit that let it in).
std::optional<std::vector<std::string>> body_lines(std::optional<std::string_view> body,
                                                   std::string_view what, std::string& error) {
    // A message with no line break has no body and gives zero lines. So does one that ends right
    // after its first line's break, because the loop never runs.
    std::vector<std::string> out;
    if (!body) return out;
    std::string_view s = *body;
    // The check on the final byte lets remove_prefix(end + 1) below always step over a real line
    // break.
    if (!s.empty() && s.back() != '\n') {
        error = "the last of the " + std::string(what) + " has no line break at its end";
        return std::nullopt;
    }
    while (!s.empty()) {
        // Checked before adding a line, so exactly kMaxMessageLines lines are accepted. Empty
        // lines count too: "a\n\n" is two lines, "a" and "".
        if (out.size() == kMaxMessageLines) {
            error = "a message carries at most " + std::to_string(kMaxMessageLines) + " " +
                    std::string(what);
            return std::nullopt;
        }
        const std::size_t end = std::min(s.find('\n'), s.size());
        const std::string_view line = s.substr(0, end);
        for (const char c : line) {
            if (control(static_cast<unsigned char>(c))) {
                error = "line " + std::to_string(out.size() + 1) + " of the " + std::string(what) +
                        " has a control character (" + hex_byte(static_cast<unsigned char>(c)) +
                        ")";
                return std::nullopt;
            }
        }
        out.emplace_back(line);
        s.remove_prefix(end + 1);
    }
    return out;
}

// A held line: verbatim, not empty (the first line's control characters are already refused).
std::optional<std::string> held_line(std::string_view rest, std::string_view verb,
                                     std::string& error) {
    // rest is not split into tokens, so its spaces and quotes are kept as sent: "hold  x" holds "
    // x", and "hold " holds nothing and is refused.
    if (rest.empty()) {
        error = std::string(verb) + " lacks its LINE";
        return std::nullopt;
    }
    return std::string(rest);
}

Result parse_fields(std::string_view verb, std::string_view rest,
                    std::optional<std::string_view> body) {
    // Any other verb is refused once a line break follows its first line, even with an empty body:
    // "end\n" fails.
    const bool has_body = verb == "lines" || verb == "values" || verb == "student-lines";
    if (body && !has_body) {
        return fail("the " + std::string(verb) + " message is one line");
    }
    std::string error;
    if (verb == "hold" || verb == "student-hold") {
        if (verb == "hold") {
            auto line = held_line(rest, verb, error);
            if (!line) return fail(error);
            return Message{Hold{std::move(*line)}};
        }
        // The SID is the first word, checked as a one-token Fields so it gets the same number
        // checks. "student-hold 7" leaves an empty rest and lacks its LINE, and an empty SID is
        // not a whole number.
        const std::size_t space = std::min(rest.find(' '), rest.size());
        Fields f{verb, "student-hold SID LINE", {{std::string(rest.substr(0, space)), false}}, {}};
        auto sid = f.number(0, "session", 1);
        if (!sid) return fail(f.error);
        auto line = held_line(rest.substr(std::min(space + 1, rest.size())), verb, error);
        if (!line) return fail(error);
        return Message{StudentHold{*sid, std::move(*line)}};
    }

    // From here the rest is split into tokens. Each verb sets its form before count and checks its
    // fields in order, returning the first reason.
    auto toks = tokens(rest, error);
    if (!toks) return fail(error);
    Fields f{verb, "", std::move(*toks), {}};
    using N = std::string_view;

    if (verb == "join") {
        f.form = "join CODE PROGRAM \"NAME\"";
        constexpr N names[] = {"CODE", "PROGRAM", "NAME"};
        if (!f.count(names)) return fail(f.error);
        auto code = f.code(0);
        if (!code) return fail(f.error);
        auto program = f.program(1);
        if (!program) return fail(f.error);
        auto name = f.text(2, "name", kMaxNameChars, false);
        if (!name) return fail(f.error);
        return Message{Join{std::move(*code), std::move(*program), std::move(*name)}};
    }
    if (verb == "rejoin") {
        f.form = "rejoin CODE SID TOKEN";
        constexpr N names[] = {"CODE", "SID", "TOKEN"};
        if (!f.count(names)) return fail(f.error);
        auto code = f.code(0);
        if (!code) return fail(f.error);
        auto sid = f.number(1, "session", 1);
        if (!sid) return fail(f.error);
        auto token = f.secret(2, "resume token", kResumeTokenChars);
        if (!token) return fail(f.error);
        return Message{Rejoin{std::move(*code), *sid, std::move(*token)}};
    }
    if (verb == "lines" || verb == "student-lines") {
        const bool student = verb == "student-lines";
        f.form = student ? "student-lines SID FIRST_SEQ" : "lines FIRST_SEQ";
        constexpr N lines_names[] = {"FIRST_SEQ"};
        constexpr N student_names[] = {"SID", "FIRST_SEQ"};
        // lines has only FIRST_SEQ. student-lines first takes a session, which moves FIRST_SEQ to
        // token 1.
        if (!(student ? f.count(student_names) : f.count(lines_names))) return fail(f.error);
        std::int64_t sid = 0;
        if (student) {
            auto n = f.number(0, "session", 1);
            if (!n) return fail(f.error);
            sid = *n;
        }
        auto first = f.number(student ? 1 : 0, "first line's number", 1);
        if (!first) return fail(f.error);
        auto lines = body_lines(body, "lines", error);
        if (!lines) return fail(error);
        // lines and student-lines need at least one line, while values below accepts zero rows.
        if (lines->empty()) return fail("the " + std::string(verb) + " message carries no line");
        // The last line's number is first + size - 1 and must stay within kMaxNumber. It is
        // written as a subtraction so nothing overflows: with kMaxNumber - first = 2, four lines
        // give 3 > 2 and are refused.
        if (static_cast<std::int64_t>(lines->size()) - 1 > kMaxNumber - *first) {
            return fail("the lines' numbers go over their limit of " + std::to_string(kMaxNumber));
        }
        if (student) return Message{StudentLines{sid, *first, std::move(*lines)}};
        return Message{Lines{*first, std::move(*lines)}};
    }
    if (verb == "values") {
        f.form = "values";
        // An empty list of names refuses any field at all, with "has more fields than values".
        if (!f.count({})) return fail(f.error);
        auto rows = body_lines(body, "rows", error);
        if (!rows) return fail(error);
        return Message{Values{std::move(*rows)}};
    }
    if (verb == "welcome") {
        f.form = "welcome SID TOKEN LAST_SEQ";
        constexpr N names[] = {"SID", "TOKEN", "LAST_SEQ"};
        if (!f.count(names)) return fail(f.error);
        auto sid = f.number(0, "session", 1);
        if (!sid) return fail(f.error);
        auto token = f.secret(1, "resume token", kResumeTokenChars);
        if (!token) return fail(f.error);
        auto last = f.number(2, "last line's number", 0);
        if (!last) return fail(f.error);
        return Message{Welcome{*sid, std::move(*token), *last}};
    }
    if (verb == "ack") {
        f.form = "ack SEQ";
        constexpr N names[] = {"SEQ"};
        if (!f.count(names)) return fail(f.error);
        auto seq = f.number(0, "line's number", 0);
        if (!seq) return fail(f.error);
        return Message{Ack{*seq}};
    }
    if (verb == "watched" || verb == "delayed") {
        const bool watched = verb == "watched";
        f.form = watched ? "watched 1 or watched 0" : "delayed 1 or delayed 0";
        constexpr N names[] = {"1 or 0"};
        if (!f.count(names)) return fail(f.error);
        const Token* t = f.plain(0, "1 or 0");
        if (!t) return fail(f.error);
        // Only the exact words "0" and "1" are accepted; "01" and "true" are refused.
        if (t->text != "0" && t->text != "1") return fail(std::string(verb) + " is 1 or 0, not " + shown(t->text));
        if (watched) return Message{Watched{t->text == "1"}};
        return Message{Delayed{t->text == "1"}};
    }
    if (verb == "start" || verb == "send") {
        const bool start = verb == "start";
        f.form = start ? "start PROGRAM seed N or start PROGRAM link ID"
                       : "send PROGRAM seed N or send PROGRAM link ID";
        constexpr N names[] = {"PROGRAM", "seed or link", "N or ID"};
        if (!f.count(names)) return fail(f.error);
        auto program = f.program(0);
        if (!program) return fail(f.error);
        auto from = f.start_from(1);
        if (!from) return fail(f.error);
        if (start) return Message{Start{std::move(*program), std::move(*from)}};
        return Message{Send{std::move(*program), std::move(*from)}};
    }
    if (verb == "pause" || verb == "refused" || verb == "store-down") {
        const bool pause = verb == "pause";
        f.form = pause ? "pause \"REASON\"" : verb == "refused" ? "refused \"REASON\"" : "store-down \"REASON\"";
        constexpr N names[] = {"REASON"};
        if (!f.count(names)) return fail(f.error);
        // Only pause may carry an empty or blank reason; refused and store-down need words.
        auto reason = f.text(0, "reason", kMaxReasonChars, pause);
        if (!reason) return fail(f.error);
        if (pause) return Message{Pause{std::move(*reason)}};
        if (verb == "store-down") return Message{StoreDown{std::move(*reason)}};
        return Message{Refused{std::move(*reason)}};
    }
    if (verb == "teach") {
        f.form = "teach ID KEY";
        constexpr N names[] = {"ID", "KEY"};
        if (!f.count(names)) return fail(f.error);
        auto id = f.number(0, "class", 1);
        if (!id) return fail(f.error);
        auto key = f.secret(1, "teacher key", kTeacherKeyChars);
        if (!key) return fail(f.error);
        return Message{Teach{*id, std::move(*key)}};
    }
    if (verb == "watch") {
        f.form = "watch SID FROM_SEQ";
        constexpr N names[] = {"SID", "FROM_SEQ"};
        if (!f.count(names)) return fail(f.error);
        auto sid = f.number(0, "session", 1);
        if (!sid) return fail(f.error);
        auto from = f.number(1, "first line's number", 1);
        if (!from) return fail(f.error);
        return Message{Watch{*sid, *from}};
    }
    if (verb == "unwatch") {
        f.form = "unwatch SID";
        constexpr N names[] = {"SID"};
        if (!f.count(names)) return fail(f.error);
        auto sid = f.number(0, "session", 1);
        if (!sid) return fail(f.error);
        return Message{Unwatch{*sid}};
    }
    if (verb == "class") {
        f.form = "class CODE KEY ID";
        constexpr N names[] = {"CODE", "KEY", "ID"};
        if (!f.count(names)) return fail(f.error);
        auto code = f.code(0);
        if (!code) return fail(f.error);
        std::optional<std::string> key;
        // A bare "-" means no teacher key. A quoted "-" goes to secret and fails its length, and
        // Formatter writes "-" back for a missing key.
        if (f.tokens[1].quoted || f.tokens[1].text != "-") {
            key = f.secret(1, "teacher key", kTeacherKeyChars);
            if (!key) return fail(f.error);
        }
        auto id = f.number(2, "class", 1);
        if (!id) return fail(f.error);
        return Message{ClassInfo{std::move(*code), std::move(key), *id}};
    }
    if (verb == "student") {
        f.form = "student SID \"NAME\" PROGRAM STATE LAST_SEQ LAST_INPUT_MS";
        constexpr N names[] = {"SID", "NAME", "PROGRAM", "STATE", "LAST_SEQ", "LAST_INPUT_MS"};
        if (!f.count(names)) return fail(f.error);
        auto sid = f.number(0, "session", 1);
        if (!sid) return fail(f.error);
        auto name = f.text(1, "name", kMaxNameChars, false);
        if (!name) return fail(f.error);
        auto program = f.program(2);
        if (!program) return fail(f.error);
        const Token* state = f.plain(3, "state");
        if (!state) return fail(f.error);
        // Set in every branch that goes on, and the final branch returns a refusal.
        StudentState st{};
        if (state->text == "connected") {
            st = StudentState::connected;
        } else if (state->text == "offline") {
            st = StudentState::offline;
        } else if (state->text == "ended") {
            st = StudentState::ended;
        } else {
            return fail("a student's state is connected, offline or ended, not " +
                        shown(state->text));
        }
        auto last = f.number(4, "last line's number", 0);
        if (!last) return fail(f.error);
        auto input = f.number(5, "time of the last input", 0);
        if (!input) return fail(f.error);
        return Message{Student{*sid, std::move(*name), std::move(*program), st, *last, *input}};
    }
    // Verbs without fields, matched in this table after all the verbs with fields. A match returns
    // a copy of its empty message once count finds no tokens.
    struct Bare {
        std::string_view verb;
        Message message;
    };
    const Bare bare[] = {{"end", End{}},           {"resume", Resume{}}, {"create", Create{}},
                         {"end-class", EndClass{}}, {"lagging", Lagging{}},  {"store-up", StoreUp{}},
                         {"move", Move{}}};
    for (const Bare& b : bare) {
        if (verb != b.verb) continue;
        f.form = b.verb;
        if (!f.count({})) return fail(f.error);
        return b.message;
    }
    // At this point the verb has no space and no control byte, and shown cuts a long one.
    return fail("the hub does not know the message " + shown(verb));
}

// Numbers go out in decimal with no sign or padding, which number() in Fields reads back.
std::string number(std::int64_t n) {
    return std::to_string(n);
}

// Writes "seed N" or "link ID", the two forms start_from reads.
std::string start_from_text(const StartFrom& from) {
    if (const auto* s = std::get_if<FromSeed>(&from)) return "seed " + std::to_string(s->seed);
    return "link " + std::get<FromLink>(from).id;
}

// Ends every line, the last too, as body_lines demands. With no rows, values becomes "values\n",
// which parse reads back as zero rows.
std::string with_lines(std::string first, const std::vector<std::string>& lines) {
    first += '\n';
    for (const std::string& line : lines) {
        first += line;
        first += '\n';
    }
    return first;
}

// std::visit needs an overload for every alternative of Message, so a new kind of message does not
// compile until it is written here.
struct Formatter {
    std::string operator()(const Join& m) const {
        // The class code goes out hyphenated and comes back through normalise_class_code, which
        // skips the hyphen. The name is quoted so tokens reads it as one field.
        return "join " + display_class_code(m.code) + " " + m.program + " " +
               gfx::quote_text(m.name);
    }
    std::string operator()(const Rejoin& m) const {
        return "rejoin " + display_class_code(m.code) + " " + number(m.sid) + " " + m.token;
    }
    std::string operator()(const Lines& m) const {
        return with_lines("lines " + number(m.first_seq), m.lines);
    }
    // One space, then the line as held, the text that held_line takes back verbatim.
    std::string operator()(const Hold& m) const { return "hold " + m.line; }
    std::string operator()(const Values& m) const { return with_lines("values", m.rows); }
    std::string operator()(const End&) const { return "end"; }
    std::string operator()(const Welcome& m) const {
        return "welcome " + number(m.sid) + " " + m.token + " " + number(m.last_seq);
    }
    std::string operator()(const Ack& m) const { return "ack " + number(m.seq); }
    std::string operator()(const Watched& m) const { return m.on ? "watched 1" : "watched 0"; }
    std::string operator()(const Start& m) const {
        return "start " + m.program + " " + start_from_text(m.from);
    }
    std::string operator()(const Pause& m) const { return "pause " + gfx::quote_text(m.reason); }
    std::string operator()(const Resume&) const { return "resume"; }
    std::string operator()(const Refused& m) const {
        return "refused " + gfx::quote_text(m.reason);
    }
    std::string operator()(const Create&) const { return "create"; }
    std::string operator()(const Teach& m) const {
        return "teach " + number(m.class_id) + " " + m.key;
    }
    std::string operator()(const Watch& m) const {
        return "watch " + number(m.sid) + " " + number(m.from_seq);
    }
    std::string operator()(const Unwatch& m) const { return "unwatch " + number(m.sid); }
    std::string operator()(const Send& m) const {
        return "send " + m.program + " " + start_from_text(m.from);
    }
    std::string operator()(const EndClass&) const { return "end-class"; }
    std::string operator()(const ClassInfo& m) const {
        return "class " + display_class_code(m.code) + " " + m.key.value_or("-") + " " +
               number(m.class_id);
    }
    std::string operator()(const Student& m) const {
        // Writes the same three state words that parse_fields accepts for a student.
        const char* state = m.state == StudentState::connected ? "connected"
                            : m.state == StudentState::offline ? "offline"
                                                               : "ended";
        return "student " + number(m.sid) + " " + gfx::quote_text(m.name) + " " + m.program +
               " " + state + " " + number(m.last_seq) + " " + number(m.last_input_ms);
    }
    std::string operator()(const StudentLines& m) const {
        return with_lines("student-lines " + number(m.sid) + " " + number(m.first_seq), m.lines);
    }
    std::string operator()(const StudentHold& m) const {
        return "student-hold " + number(m.sid) + " " + m.line;
    }
    std::string operator()(const Lagging&) const { return "lagging"; }
    std::string operator()(const StoreDown& m) const { return "store-down " + gfx::quote_text(m.reason); }
    std::string operator()(const StoreUp&) const { return "store-up"; }
    std::string operator()(const Delayed& m) const { return m.on ? "delayed 1" : "delayed 0"; }
    std::string operator()(const Move&) const { return "move"; }
};

}  // namespace

// A hyphen is skipped wherever it stands and lowercase is raised to uppercase. The first symbol
// outside kCodeAlphabet is named before any count, and one symbol past kClassCodeSymbols is
// refused at once.
std::optional<std::string> normalise_class_code(std::string_view typed, std::string& error) {
    std::string code;
    for (const char c : typed) {
        if (c == '-') continue;
        const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (kCodeAlphabet.find(u) == std::string_view::npos) {
            // A single non-ASCII byte is shown through quote_text, so the reason stays one line of
            // printable ASCII.
            error = "the class code has " + shown(std::string_view(&c, 1)) +
                    ", which is not one of its symbols (2 to 9 and A to Z without I, L and O)";
            return std::nullopt;
        }
        if (code.size() == kClassCodeSymbols) {
            error = "a class code has " + std::to_string(kClassCodeSymbols) + " symbols, not more";
            return std::nullopt;
        }
        code += u;
    }
    if (code.size() != kClassCodeSymbols) {
        error = "a class code has " + std::to_string(kClassCodeSymbols) + " symbols, not " +
                std::to_string(code.size());
        return std::nullopt;
    }
    return code;
}

// Splits at half the length, rounded down: "ABCDEF" gives "ABC-DEF", and a seven-symbol code gives
// 3 and 4 symbols, as in "ABC-DEFG".
std::string display_class_code(std::string_view code) {
    const std::size_t half = code.size() / 2;
    return std::string(code.substr(0, half)) + "-" + std::string(code.substr(half));
}

std::variant<Message, ParseError> parse(std::string_view text) {
    // The size is checked before any scanning. The limit is named in whole KiB by integer
    // division.
    if (text.size() > kMaxMessageBytes) {
        return fail("the message is longer than " + std::to_string(kMaxMessageBytes / 1024) +
                    " KiB");
    }
    // The first line runs to the first line break, or to the end when there is none, which leaves
    // no body.
    const std::size_t newline = text.find('\n');
    const std::string_view head = text.substr(0, newline);
    std::optional<std::string_view> body;
    if (newline != std::string_view::npos) body = text.substr(newline + 1);
    // Control bytes are checked before emptiness, so a lone "\r" reports its byte rather than an
    // empty message.
    for (const char c : head) {
        if (control(static_cast<unsigned char>(c))) {
            return fail("the message's first line has a control character (" +
                        hex_byte(static_cast<unsigned char>(c)) + ")");
        }
    }
    if (head.empty()) return fail("the message is empty");
    // A first line of one word, such as "end", gets an empty rest, because min clamps the start
    // past the end.
    const std::size_t space = std::min(head.find(' '), head.size());
    const std::string_view verb = head.substr(0, space);
    if (verb.empty()) return fail("the message begins with a space");
    return parse_fields(verb, head.substr(std::min(space + 1, head.size())), body);
}

// Writes no line break after a one-line message; only messages with a body end in one.
std::string format(const Message& message) {
    return std::visit(Formatter{}, message);
}

}  // namespace hub
