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

// A student's pace. A drag makes 60 lines a second and the page sends 20 messages; a message may
// carry up to kMaxMessageLines at once (a resend after a reconnect), after which the lines come
// back at the rate. Going over is refused, not queued: a queue would let one page slow the hub.
constexpr double kMaxLinesPerSecond = 200;
constexpr double kMaxMessagesPerSecond = 100;
// Lines a connection may have handed to the store and not yet acknowledged: past it the hub
// stops reading from it until acks come back.
constexpr std::size_t kMaxUnackedLines = 4096;
// A picture of the canvas (PNG), and how often one may come.
constexpr std::size_t kMaxPictureBytes = 256 * 1024;
constexpr double kMaxPicturesPerSecond = 1;
// Students in one class (sessions, a rejoin keeps its place) and classes open on one hub.
constexpr std::size_t kMaxStudentsPerClass = 200;
constexpr std::size_t kMaxOpenClasses = 100;
// Joins and teacher logins from one address: this many a minute, then refused for a minute.
constexpr int kJoinAttemptsPerMinute = 10;
constexpr int kJoinBlockSeconds = 60;
// Recordings posted for short links (POST /r) from one address, a minute: each may be 64 MiB to
// check and store.
constexpr int kLinkPostsPerMinute = 10;
// Connections one address may hold open when --per-address is not given: a lab behind one NAT
// shares a private address, a public one is one machine.
constexpr std::uint32_t kPerAddressPrivate = 300;
constexpr std::uint32_t kPerAddressPublic = 20;
// What may wait in a connection's outgoing queue: a teacher past it is sent `lagging` and dropped
// from live lines; a student past it is closed (it stopped reading).
constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
// An HTTP request's head and body (the site is only read; POST /r takes a recording's size).
constexpr std::size_t kMaxHttpBodyBytes = 8 * 1024;
// Stored lines read for a teacher catching up, per read: whole lines, and room left in a message
// for its first line (`student-lines SID FIRST_SEQ`).
constexpr std::size_t kReplayChunkBytes = kMaxMessageBytes - 64;

// Class codes and link ids: symbols easy to read aloud and to type (no 0/O, no 1/I/L).
constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kClassCodeSymbols = 6;  // shown K7Q-2MD
constexpr std::size_t kLinkIdSymbols = 10;
// A teacher key (32 random bytes) and a session's resume token (16), in base64url unpadded.
constexpr std::size_t kTeacherKeyChars = 43;
constexpr std::size_t kResumeTokenChars = 22;

}  // namespace hub
