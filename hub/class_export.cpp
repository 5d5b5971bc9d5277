#include "class_export.hpp"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
#include <unordered_map>

#include "outputs/device_names.hpp"
#include "utf8.hpp"

namespace hub {
namespace {

// ---- UTF-8 ----

struct CodePoint {
    char32_t value = 0;
    std::size_t size = 1;  // bytes taken
    bool valid = false;    // false: one byte that begins no code point
};

// Strict: no overlong forms, no surrogates, nothing past U+10FFFF.
CodePoint decode(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return {b, 1, true};
    std::size_t n = 0;
    char32_t cp = 0, least = 0;
    if ((b & 0xE0) == 0xC0) {
        n = 2, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, cp = b & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (i + n > s.size()) return {};
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, n, true};
}

constexpr char32_t kReplacement = 0xFFFD;

// ---- file names ----

bool control(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Characters that show nothing: direction overrides and marks, zero-width joiners and spaces,
// the soft hyphen, the byte-order mark. A name could hide behind them ("Ana" and "A\u200Bna").
bool invisible(char32_t cp) {
    return cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x206F) || cp == 0xFEFF;
}

// Refused by Windows in a name, or a folder separator somewhere.
bool reserved(char32_t cp) {
    return cp == '/' || cp == '\\' || cp == ':' || cp == '*' || cp == '?' || cp == '"' || cp == '<' ||
           cp == '>' || cp == '|';
}

void trim_ends(std::string& s) {
    const auto edge = [](char c) { return c == ' ' || c == '.'; };
    std::size_t b = 0, e = s.size();
    while (b < e && edge(s[b])) ++b;
    while (e > b && edge(s[e - 1])) --e;
    s = s.substr(b, e - b);
}

// Even code points upper case, the next one its lower case (or the other way round).
char32_t pair_lower(char32_t cp, bool upper_even) {
    return ((cp % 2 == 0) == upper_even) ? cp + 1 : cp;
}

// Lower case for the scripts a school's names come in. Over-folding is harmless (a name gets a
// number it did not need); missing a pair would let one student's file replace another's.
char32_t fold(char32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
    if (cp == 0x130 || cp == 0x131) return 'i';  // Turkish dotted and dotless i
    if (cp == 0x17F) return 's';                  // long s
    if (cp == 0x178) return 0xFF;
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) return pair_lower(cp, true);
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return pair_lower(cp, false);
    if (cp >= 0x1CD && cp <= 0x1DC) return pair_lower(cp, false);
    if ((cp >= 0x1DE && cp <= 0x1EF) || (cp >= 0x1F8 && cp <= 0x21F) || (cp >= 0x222 && cp <= 0x233))
        return pair_lower(cp, true);  // Romanian Ș ș Ț ț among them
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 32;
    if (cp == 0x386) return 0x3AC;
    if (cp >= 0x388 && cp <= 0x38A) return cp + 37;
    if (cp == 0x38C) return 0x3CC;
    if (cp == 0x38E || cp == 0x38F) return cp + 63;
    if (cp == 0x3C2) return 0x3C3;  // final sigma
    if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
    if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
    if ((cp >= 0x460 && cp <= 0x481) || (cp >= 0x48A && cp <= 0x4BF) || (cp >= 0x4D0 && cp <= 0x52F))
        return pair_lower(cp, true);
    if (cp >= 0x4C1 && cp <= 0x4CE) return pair_lower(cp, false);
    if (cp >= 0x531 && cp <= 0x556) return cp + 48;
    if ((cp >= 0x1E00 && cp <= 0x1E95) || (cp >= 0x1EA0 && cp <= 0x1EFF)) return pair_lower(cp, true);
    if (cp >= 0xFF21 && cp <= 0xFF3A) return cp + 32;  // full-width Latin
    return cp;
}

// Cuts at a code point's start so that at most `chars` characters and `bytes` bytes stay.
void cut(std::string& s, std::size_t chars, std::size_t bytes) {
    std::size_t i = 0, n = 0;
    while (i < s.size() && n < chars) {
        const std::size_t size = decode(s, i).size;
        if (i + size > bytes) break;
        i += size;
        ++n;
    }
    s.resize(i);
}

// ---- values.csv ----

// A number as the panel's Copy text gives one (to_chars' shortest form): -?D+(.D+)?(e[+-]?D+)?
bool plain_number(std::string_view s) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

std::vector<std::string_view> split(std::string_view s, char by) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = s.find(by, from);
        out.push_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return out;
        from = at + 1;
    }
}

// The panel's rows: each NAME then its cells (a value, a point's two numbers, a text) and note.
std::vector<std::vector<std::string_view>> value_rows(std::string_view copy_text) {
    std::vector<std::vector<std::string_view>> rows;
    for (std::string_view line : split(copy_text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        rows.push_back(split(line, '\t'));
    }
    return rows;
}

void append_csv_line(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        out += csv_cell(cells[i]);
    }
    out += "\r\n";
}

// ---- the zip ----

// How much of a session is read from the store at once: the export's memory, whatever the class.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// A session's recording, fed to libzip from the store while it writes the entry. libzip is C: an
// exception must not cross it, so a failure is kept and thrown again once zip_close returns.
class SessionSource {
  public:
    SessionSource(Store& store, const SessionRecord& s, std::exception_ptr& failure)
        : store_(store), session_(s.id), last_seq_(s.last_seq), failure_(failure) {
        zip_error_init(&error_);
        // A held run is the frames the student's program is in the middle of: the hub clears it
        // when lines come, so a stored one follows every stored line and ends the recording
        // (played once). Without a first line there is nothing it could follow.
        if (!s.hold.empty() && s.last_seq >= 1) held_ = s.hold + "\n";
    }
    SessionSource(const SessionSource&) = delete;
    SessionSource& operator=(const SessionSource&) = delete;
    ~SessionSource() { zip_error_fini(&error_); }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<SessionSource*>(self)->command(data, len, cmd);
    }

  private:
    zip_int64_t command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                next_seq_ = 1;
                chunk_.clear();
                used_ = 0;
                return 0;
            case ZIP_SOURCE_READ:
                return read(static_cast<char*>(data), len);
            case ZIP_SOURCE_CLOSE:
                std::string().swap(chunk_);
                used_ = 0;
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
                if (st == nullptr || !measure()) return -1;
                zip_stat_init(st);
                st->size = size_;
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, len);
            case ZIP_SOURCE_FREE:
                return 0;  // owned by write_class_zip
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                      ZIP_SOURCE_SUPPORTS, -1);
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    // The entry's size, known before its data: without it libzip marks the entry as one that
    // may pass 4 GiB (ZIP64, version 4.5 to extract), which older unzippers refuse. One more pass
    // over the store, a chunk at a time.
    bool measure() {
        if (measured_) return true;
        try {
            std::uint64_t size = 0;
            std::string chunk;
            for (std::int64_t next = 1; next <= last_seq_;) size += next_lines(chunk, next);
            size_ = size;
            measured_ = true;
            return true;
        } catch (...) {
            return failed();
        }
    }

    zip_int64_t read(char* out, zip_uint64_t len) {
        try {
            while (used_ == chunk_.size() && next_seq_ <= last_seq_) {
                next_lines(chunk_, next_seq_);
                used_ = 0;
            }
        } catch (...) {
            failed();
            return -1;
        }
        const std::size_t n = std::min<std::size_t>(len, chunk_.size() - used_);
        std::copy_n(chunk_.data() + used_, n, out);
        used_ += n;
        if (used_ == chunk_.size() && next_seq_ > last_seq_) {
            // All given. libzip may close its sources only when the whole zip is written: a
            // chunk kept until then by every session would add up to the class.
            // Swapped, not assigned: assigning an empty string keeps the buffer.
            std::string().swap(chunk_);
            used_ = 0;
        }
        return static_cast<zip_int64_t>(n);
    }

    bool failed() {
        if (!failure_) failure_ = std::current_exception();
        zip_error_set(&error_, ZIP_ER_READ, 0);
        return false;
    }

    // The lines from `next` on, up to the last one stored when the export began (lines added
    // while it runs belong to a later download); `next` moves past them. Sessions are numbered
    // from 1 without gaps: the hub refuses a gap.
    std::size_t next_lines(std::string& chunk, std::int64_t& next) {
        chunk = store_.read_lines(session_, next, kChunkBytes);
        if (chunk.empty()) {  // fewer lines than last_seq says: all there are
            next = last_seq_ + 1;
        } else {
            std::size_t end = 0;
            while (end < chunk.size() && next <= last_seq_) {
                const std::size_t line_end = chunk.find('\n', end);  // read_lines ends each with one
                end = line_end == std::string::npos ? chunk.size() : line_end + 1;
                ++next;
            }
            chunk.resize(end);
        }
        if (next > last_seq_) chunk += held_;  // the last chunk
        return chunk.size();
    }

    Store& store_;
    std::int64_t session_, last_seq_;
    std::string held_;  // the held run line with its newline, or empty
    std::exception_ptr& failure_;
    zip_error_t error_;
    std::int64_t next_seq_ = 1;
    std::string chunk_;
    std::size_t used_ = 0;
    bool measured_ = false;
    std::uint64_t size_ = 0;
};

// Deflate's fastest level: a recording's lines repeat so much that it still keeps about a third
// (random mouse paths; real ones less), at several times the speed of the default level 9, which
// a lesson's gigabytes on a school's server would wait for in minutes.
constexpr zip_uint32_t kDeflateLevel = 1;

// A time a zip entry can show (DOS times start in 1980): the session's last input, else now.
std::time_t entry_time(std::int64_t ms) {
    constexpr std::int64_t k1981 = 347155200;  // a day past 1980 in every time zone
    const std::int64_t s = ms / 1000;
    return s >= k1981 ? static_cast<std::time_t>(s) : std::time(nullptr);
}

class Zip {
  public:
    explicit Zip(const std::filesystem::path& path) : shown_(path.string()) {
        int code = 0;
        za_ = zip_open(shown_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (za_ == nullptr) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            std::string why = zip_error_strerror(&e);
            zip_error_fini(&e);
            throw ExportError("cannot write the class's zip " + shown_ + ": " + why);
        }
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    ~Zip() {
        if (za_ != nullptr) zip_discard(za_);  // nothing written, the temporary file removed
    }

    // Takes the source whatever happens.
    void add(const std::string& name, zip_source_t* source, std::time_t mtime) {
        if (source == nullptr) fail("adding " + name);
        const zip_int64_t i = zip_file_add(za_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (i < 0) {
            zip_source_free(source);
            fail("adding " + name);
        }
        const auto index = static_cast<zip_uint64_t>(i);
        if (zip_set_file_compression(za_, index, ZIP_CM_DEFLATE, kDeflateLevel) != 0) fail("compressing " + name);
        if (zip_file_set_mtime(za_, index, mtime, 0) != 0) fail("dating " + name);
        // rw-r--r--: extracted files the teacher may open, not run.
        if (zip_file_set_external_attributes(za_, index, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0)
            fail("setting the mode of " + name);
    }

    zip_t* get() { return za_; }

    // Writes it all: the sources are read now. `failure` is a source's own, thrown first.
    void close(const std::exception_ptr& failure) {
        if (zip_close(za_) == 0) {
            za_ = nullptr;
            return;
        }
        if (failure) std::rethrow_exception(failure);
        fail("writing");
    }

  private:
    [[noreturn]] void fail(const std::string& what) {
        throw ExportError("cannot write the class's zip " + shown_ + ": " + what + ": " + zip_strerror(za_));
    }

    std::string shown_;
    zip_t* za_ = nullptr;
};

}  // namespace

std::string safe_file_stem(std::string_view typed) {
    std::string out;
    for (std::size_t i = 0; i < typed.size();) {
        const CodePoint c = decode(typed, i);
        i += c.size;
        if (!c.valid || control(c.value) || reserved(c.value)) {
            out += '_';
        } else if (!invisible(c.value)) {
            append_utf8(out, c.value);
        }
    }
    trim_ends(out);
    cut(out, kMaxStemChars, kMaxStemBytes);
    trim_ends(out);  // the cut may end on a blank
    if (out.empty()) return "unnamed";
    // CON, NUL, COM1 ... with any extension are devices on Windows: "CON_", "nul_.x".
    if (!gfx::windows_device_name(out).empty()) {
        std::size_t base = out.find('.');
        if (base == std::string::npos) base = out.size();
        while (base > 0 && out[base - 1] == ' ') --base;
        // Appended piece by piece: GCC 12 at -O3 rejects an insert here with a false -Wrestrict
        // warning (as values.cpp found).
        std::string fixed;
        fixed.append(out, 0, base);
        fixed += '_';
        fixed.append(out, base);
        out = std::move(fixed);
        cut(out, kMaxStemChars, kMaxStemBytes);
    }
    return out;
}

std::string file_name_key(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const CodePoint c = decode(name, i);
        if (c.valid) {
            append_utf8(out, fold(c.value));
        } else {
            out += name[i];
        }
        i += c.size;
    }
    return out;
}

std::string FolderNames::add(std::string_view stem, std::string_view extension) {
    std::string name = std::string(stem) + std::string(extension);
    for (int n = 2; !taken_.insert(file_name_key(name)).second; ++n)
        name = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
    return name;
}

std::string csv_cell(std::string_view text) {
    std::string cell;
    if (!text.empty() && !plain_number(text)) {
        const char c = text.front();
        if (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') cell += '\'';
    }
    bool quote = false;
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint c = decode(text, i);
        i += c.size;
        if (!c.valid || (control(c.value) && c.value != '\t' && c.value != '\n' && c.value != '\r')) {
            append_utf8(cell, kReplacement);
            continue;
        }
        if (c.value == '"') {
            cell += "\"\"";
            quote = true;
            continue;
        }
        quote = quote || c.value == ',' || c.value == '\n' || c.value == '\r';
        append_utf8(cell, c.value);
    }
    return quote ? '"' + cell + '"' : cell;
}

std::string values_csv(std::span<const SessionRecord> sessions, std::span<const std::string> files) {
    // The columns: every value name in the order first met, as wide as its widest row.
    struct Column {
        std::string name;
        std::size_t width = 1;
        std::size_t first = 0;  // its first cell's place among the value cells
    };
    std::vector<Column> columns;
    std::unordered_map<std::string, std::size_t> by_name;
    std::vector<std::vector<std::vector<std::string_view>>> rows;
    rows.reserve(sessions.size());
    for (const SessionRecord& s : sessions) {
        rows.push_back(value_rows(s.values));
        for (const auto& r : rows.back()) {
            auto [it, fresh] = by_name.emplace(std::string(r[0]), columns.size());
            if (fresh) columns.push_back({std::string(r[0])});
            Column& c = columns[it->second];
            c.width = std::max(c.width, r.size() - 1);
        }
    }
    std::size_t cells = 0;
    for (Column& c : columns) {
        c.first = cells;
        cells += c.width;
    }

    std::string out = "\xEF\xBB\xBF";  // spreadsheets then read the names' letters as UTF-8
    std::vector<std::string> line{"name", "program", "file"};
    for (const Column& c : columns) {
        line.push_back(c.name);
        for (std::size_t k = 2; k <= c.width; ++k) line.push_back(c.name + " (" + std::to_string(k) + ")");
    }
    append_csv_line(out, line);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        line.assign(3 + cells, std::string());
        line[0] = sessions[i].name;
        line[1] = sessions[i].program;
        if (i < files.size()) line[2] = files[i];
        std::vector<bool> filled(columns.size(), false);
        for (const auto& r : rows[i]) {
            const std::size_t col = by_name.at(std::string(r[0]));
            if (filled[col]) continue;  // a name twice in one panel: the first row stands
            filled[col] = true;
            for (std::size_t k = 1; k < r.size(); ++k) line[3 + columns[col].first + k - 1] = r[k];
        }
        append_csv_line(out, line);
    }
    return out;
}

std::vector<ExportedSession> write_class_zip(Store& store, std::int64_t class_id,
                                             const std::filesystem::path& zip_path) {
    std::vector<SessionRecord> sessions = store.sessions(class_id);
    // A program's sessions together, programs in the order the class first used them.
    std::unordered_map<std::string, std::size_t> program_rank;
    for (const SessionRecord& s : sessions) program_rank.emplace(s.program, program_rank.size());
    std::stable_sort(sessions.begin(), sessions.end(), [&](const SessionRecord& a, const SessionRecord& b) {
        return program_rank.at(a.program) < program_rank.at(b.program);
    });

    FolderNames top;
    const std::string csv_name = top.add("values", ".csv");
    struct Folder {
        std::string name;
        FolderNames files;
    };
    std::map<std::string, Folder> folders;  // by program
    std::vector<ExportedSession> exported;
    std::vector<std::string> files;
    std::time_t newest = 0;
    for (const SessionRecord& s : sessions) {
        auto [it, fresh] = folders.try_emplace(s.program);
        if (fresh) it->second.name = top.add(safe_file_stem(s.program), "");
        std::string file = it->second.name + "/" + it->second.files.add(safe_file_stem(s.name), ".rec");
        files.push_back(file);
        exported.push_back({s.id, s.name, s.program, std::move(file)});
        newest = std::max(newest, entry_time(s.last_input_ms));
    }
    const std::string csv = values_csv(sessions, files);

    std::exception_ptr failure;
    std::vector<std::unique_ptr<SessionSource>> sources;
    Zip zip(zip_path);
    zip.add(csv_name, zip_source_buffer(zip.get(), csv.data(), csv.size(), 0),
            newest != 0 ? newest : std::time(nullptr));
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        sources.push_back(std::make_unique<SessionSource>(store, sessions[i], failure));
        zip.add(exported[i].file, zip_source_function(zip.get(), &SessionSource::callback, sources.back().get()),
                entry_time(sessions[i].last_input_ms));
    }
    zip.close(failure);
    return exported;
}

}  // namespace hub
