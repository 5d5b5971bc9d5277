// The class hub's limits, each in one place. Going over one is refused with one line in plain
// words that names it; the README lists them for the teacher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hub {

// A WebSocket message, text or picture, before anything in it is read.
constexpr std::size_t kMaxMessageBytes = 64 * 1024;
// The lines after a message's first line (a lines message's recording lines, a values message's
// rows): as many as a connection may leave unacknowledged.
constexpr std::size_t kMaxMessageLines = 4096;
// Lines and session updates handed to the store's writer and not yet completed, all connections
// together: past it the writer refuses more and connections stop reading until acks come back.
// A thousand students at 60 lines a second fill it only if the disk stalls for about 4 s.
constexpr std::size_t kMaxPendingLines = 256 * 1024;
// A student's name, in characters (Unicode code points), printable.
constexpr std::size_t kMaxNameChars = 40;
// The reason of a pause or a refusal, in characters: one line on a student's page.
constexpr std::size_t kMaxReasonChars = 200;
// A program's name (bezier_curve): lower-case letters, digits and underscores.
constexpr std::size_t kMaxProgramNameBytes = 40;
// Sessions, classes, sequence numbers and times: whole numbers a page's JavaScript holds exactly.
constexpr std::int64_t kMaxNumber = (std::int64_t{1} << 53) - 1;

// Class codes and link ids: symbols easy to read aloud and to type (no 0/O, no 1/I/L).
constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kClassCodeSymbols = 6;  // shown K7Q-2MD
constexpr std::size_t kLinkIdSymbols = 10;
// A teacher key (32 random bytes) and a session's resume token (16), in base64url unpadded.
constexpr std::size_t kTeacherKeyChars = 43;
constexpr std::size_t kResumeTokenChars = 22;

}  // namespace hub
