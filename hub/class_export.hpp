// A class's download for its teacher: one zip with a recording per session and the values the
// students last had in their panels.
//
//   values.csv                    a row per session: name, program, its file, then its values
//   cubic_bezier/Ana Pop.rec      the session's stored lines, exactly, then its held run line if one
//                                 is held; replays like any recording
//   cubic_bezier/ana pop (2).rec  another student whose name differs only in case
//   bspline/Ana Pop.rec           the same student in the next program the teacher sent
//
// Recordings are read from the store a chunk at a time while the zip is written to a file, so a
// class of 200 students with 64 MiB sessions costs the hub about one chunk of memory, not the
// class: the caller serves the file (and removes it) rather than holding the zip in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store.hpp"

namespace hub {

// Failure to write the zip (one line). A failure of the store passes through as StoreError.
class ExportError : public std::runtime_error {
    using runtime_error::runtime_error;
};

// One session as the zip holds it.
struct ExportedSession {
    std::int64_t session = 0;
    std::string name, program;
    std::string file;  // its path in the zip: "cubic_bezier/Ana Pop.rec"
};

// Writes the class's zip to `zip_path`, through a temporary file beside it: the path holds either
// the whole zip or what it held before (nothing is left half-written when the store or the disk
// fails). The sessions are those stored when it starts, each with the lines stored then and the
// held run line stored then (the hub clears it in the transaction of the lines that settle it). Returns
// them in the order of values.csv. Throws ExportError or StoreError.
std::vector<ExportedSession> write_class_zip(Store& store, std::int64_t class_id,
                                             const std::filesystem::path& zip_path);

// A name typed by a student, or a program's, made into a file name's stem that every common
// system takes as it is: no control characters, none of / \ : * ? " < > |, no invisible format
// characters, no dots or blanks at either end (Windows drops them at the end; a leading dot hides
// a file), not a Windows device (CON, NUL, COM1, ...: "CON_"), at most kMaxStemChars characters
// and kMaxStemBytes bytes. Never empty: a name with nothing left becomes "unnamed".
constexpr std::size_t kMaxStemChars = 64;
constexpr std::size_t kMaxStemBytes = 128;
std::string safe_file_stem(std::string_view typed);

// The key under which two file names are the same file on a system that ignores case (Windows,
// macOS): letters of Latin, Greek, Cyrillic and Armenian scripts folded to lower case.
std::string file_name_key(std::string_view name);

// File names of one folder of the zip, each distinct from the others ignoring case: the second
// "Ana" is "Ana (2)", and a student who typed "Ana (2)" after that gets "Ana (2) (2)".
class FolderNames {
  public:
    // `stem` as safe_file_stem makes it; `extension` with its dot (".rec") or empty.
    std::string add(std::string_view stem, std::string_view extension);

  private:
    std::unordered_set<std::string> taken_;
};

// One CSV cell (RFC 4180): quoted when it holds a comma, a quote or a line break; text that a
// spreadsheet would run as a formula (beginning with = + - @, a tab or a carriage return) is
// prefixed with ' unless it is a plain number ("-0.25" stays a number); bytes that are not UTF-8
// become U+FFFD, as do control characters other than tab and line breaks.
std::string csv_cell(std::string_view text);

// values.csv: UTF-8 with a byte-order mark, lines ended by CRLF. A header line (name, program,
// file, then one column per value name, in the order first met; a point's or a noted value's
// further cells get "NAME (2)", "NAME (3)"), then a row per session in the order given, each
// from the panel's Copy text held in SessionRecord::values (NAME, cells..., note; tab-separated).
// `files` are the sessions' paths in the zip, one per session.
std::string values_csv(std::span<const SessionRecord> sessions, std::span<const std::string> files);

}  // namespace hub
