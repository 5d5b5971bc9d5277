// The class hub's messages: text on the WebSocket, parsed and formatted here, with no I/O.
//
// The first line of a message is its verb and fields, separated by spaces; a typed text (a
// student's name, a pause's reason) is quoted as a recording quotes a console line. lines,
// values and student-lines carry lines after the first, each ended by a line break. One parser
// reads both directions: every verb has one form. `format` writes what `parse` reads, for a
// message whose fields are valid (the hub formats only what it parsed or made itself).
// Pictures travel as binary messages and are not read here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hub {

// The student's side.
struct Join {  // join CODE PROGRAM "NAME"
    std::string code;  // normalised: upper case, no dash (K7Q2MD)
    std::string program;
    std::string name;
    bool operator==(const Join&) const = default;
};
struct Rejoin {  // rejoin CODE SID TOKEN
    std::string code;
    std::int64_t sid = 0;
    std::string token;
    bool operator==(const Rejoin&) const = default;
};
struct Lines {  // lines FIRST_SEQ, then the recording lines numbered from FIRST_SEQ
    std::int64_t first_seq = 0;
    std::vector<std::string> lines;
    bool operator==(const Lines&) const = default;
};
struct Hold {  // hold LINE: the held run line, verbatim after "hold "
    std::string line;
    bool operator==(const Hold&) const = default;
};
struct Values {  // values, then the values panel's rows (tab-separated)
    std::vector<std::string> rows;
    bool operator==(const Values&) const = default;
};
struct End {  // end
    bool operator==(const End&) const = default;
};

// The hub to a student.
struct Welcome {  // welcome SID TOKEN LAST_SEQ
    std::int64_t sid = 0;
    std::string token;
    std::int64_t last_seq = 0;
    bool operator==(const Welcome&) const = default;
};
struct Ack {  // ack SEQ
    std::int64_t seq = 0;
    bool operator==(const Ack&) const = default;
};
struct Watched {  // watched 1 / watched 0
    bool on = false;
    bool operator==(const Watched&) const = default;
};
struct FromSeed {
    std::uint32_t seed = 0;
    bool operator==(const FromSeed&) const = default;
};
struct FromLink {
    std::string id;
    bool operator==(const FromLink&) const = default;
};
using StartFrom = std::variant<FromSeed, FromLink>;
struct Start {  // start PROGRAM seed N / start PROGRAM link ID
    std::string program;
    StartFrom from;
    bool operator==(const Start&) const = default;
};

// Either way.
struct Pause {  // pause "REASON" (the teacher asks it; the hub tells the students)
    std::string reason;
    bool operator==(const Pause&) const = default;
};
struct Resume {  // resume
    bool operator==(const Resume&) const = default;
};
struct Refused {  // refused "REASON": then the hub closes
    std::string reason;
    bool operator==(const Refused&) const = default;
};

// The teacher's side.
struct Create {  // create
    bool operator==(const Create&) const = default;
};
struct Teach {  // teach ID KEY
    std::int64_t class_id = 0;
    std::string key;
    bool operator==(const Teach&) const = default;
};
struct Watch {  // watch SID FROM_SEQ
    std::int64_t sid = 0;
    std::int64_t from_seq = 0;
    bool operator==(const Watch&) const = default;
};
struct Unwatch {  // unwatch SID
    std::int64_t sid = 0;
    bool operator==(const Unwatch&) const = default;
};
struct Send {  // send PROGRAM seed N / send PROGRAM link ID
    std::string program;
    StartFrom from;
    bool operator==(const Send&) const = default;
};
struct EndClass {  // end-class
    bool operator==(const EndClass&) const = default;
};

// The hub to a teacher.
struct ClassInfo {  // class CODE KEY ID; class CODE - ID when the key is not given again
    std::string code;
    std::optional<std::string> key;
    std::int64_t class_id = 0;
    bool operator==(const ClassInfo&) const = default;
};
enum class StudentState { connected, offline, ended };
struct Student {  // student SID "NAME" PROGRAM STATE LAST_SEQ LAST_INPUT_MS
    std::int64_t sid = 0;
    std::string name;
    std::string program;
    StudentState state = StudentState::connected;
    std::int64_t last_seq = 0;
    std::int64_t last_input_ms = 0;
    bool operator==(const Student&) const = default;
};
struct StudentLines {  // student-lines SID FIRST_SEQ, then a watched student's lines
    std::int64_t sid = 0;
    std::int64_t first_seq = 0;
    std::vector<std::string> lines;
    bool operator==(const StudentLines&) const = default;
};
struct StudentHold {  // student-hold SID LINE
    std::int64_t sid = 0;
    std::string line;
    bool operator==(const StudentHold&) const = default;
};
struct Lagging {  // lagging: dropped from live lines; ask watch again
    bool operator==(const Lagging&) const = default;
};
// delayed 1 / delayed 0: lines of students on other nodes of the hub arrive late (the nodes'
// bus is gone) or on time again (it is back, what was missed read from the store).
struct Delayed {
    bool on = false;
    bool operator==(const Delayed&) const = default;
};
struct Move {  // move: this node stops; connect again, after a short random wait
    bool operator==(const Move&) const = default;
};

// The hub to a student or a teacher.
struct StoreDown {  // store-down "REASON": lines are not taken now; the page keeps and sends them later
    std::string reason;
    bool operator==(const StoreDown&) const = default;
};
struct StoreUp {  // store-up: lines are taken again; send everything not acknowledged
    bool operator==(const StoreUp&) const = default;
};

using Message = std::variant<Join, Rejoin, Lines, Hold, Values, End, Welcome, Ack, Watched, Start,
                             Pause, Resume, Refused, Create, Teach, Watch, Unwatch, Send,
                             EndClass, ClassInfo, Student, StudentLines, StudentHold, Lagging,
                             StoreDown, StoreUp, Delayed, Move>;

// Why a message was refused: one line in plain words that names the problem.
struct ParseError {
    std::string reason;
    bool operator==(const ParseError&) const = default;
};

std::variant<Message, ParseError> parse(std::string_view text);
std::string format(const Message& message);

// A class code as typed (any case, with or without the dash): its six symbols in upper case, or
// nothing and `error` names the fault.
std::optional<std::string> normalise_class_code(std::string_view typed, std::string& error);
// A normalised code as shown and sent: K7Q-2MD.
std::string display_class_code(std::string_view code);

}  // namespace hub
