// The class's zip: file names safe on every system, values.csv as spreadsheets read it, and the
// zip itself, read back with libzip (and Debian's unzip) from a class stored in SQLite.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "class_export.hpp"
#include "headless_process.hpp"
#include "input/recording.hpp"
#include "outputs/device_names.hpp"
#include "sqlite_store.hpp"

namespace fs = std::filesystem;
using hub::SessionRecord;
using hub::Store;
using hub::StoredLine;

namespace {

// ---- names ----

struct StemCase {
    const char* typed;
    const char* stem;
};

TEST(SafeFileStem, MakesEveryNameAFileOnEverySystem) {
    const StemCase cases[] = {
        {"Ana Pop", "Ana Pop"},
        {"\xC8\x98tefan \xC8\x9Aurcanu", "\xC8\x98tefan \xC8\x9Aurcanu"},  // Ștefan Țurcanu
        // Windows' devices, whatever the case, extension or blanks before it.
        {"CON", "CON_"},
        {"con", "con_"},
        {"Nul.txt", "Nul_.txt"},
        {"aux .x", "aux_ .x"},
        {"COM1", "COM1_"},
        {"lpt9", "lpt9_"},
        {"COM\xC2\xB9", "COM\xC2\xB9_"},
        {"AUX  ", "AUX_"},
        {"CONSOLE", "CONSOLE"},
        {"COM10", "COM10"},
        // What a file system or Windows refuses, or reads as a path.
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"tab\there", "tab_here"},
        {"\x01x\x7F", "_x_"},
        {"a\xC2\x85z", "a_z"},  // a C1 control
        // Dots and blanks at the ends: Windows drops those at the end, a leading dot hides a file.
        {"Ana...", "Ana"},
        {"  Ana  ", "Ana"},
        {".hidden", "hidden"},
        {". . .", "unnamed"},
        {"..", "unnamed"},
        {"", "unnamed"},
        // Invisible characters go; bytes that are not UTF-8 become _.
        {"A\xE2\x80\x8Bna", "Ana"},
        {"\xE2\x80\xAE\xE2\x80\x8B", "unnamed"},
        {"\xFF\xFE" "ab", "__ab"},
        {"\xC0\xAF", "__"},  // an overlong '/'
        {"\xED\xA0\x80", "___"},  // a surrogate
        {"x\xE2\x82", "x__"},  // cut short
        {"///", "___"},
    };
    for (const auto& c : cases) {
        const std::string stem = hub::safe_file_stem(c.typed);
        EXPECT_EQ(stem, c.stem) << "typed: " << testing::PrintToString(std::string(c.typed));
        EXPECT_EQ(gfx::windows_device_name(stem + ".rec"), "") << stem;
    }
}

std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

TEST(SafeFileStem, LongNamesAreCutAtACharacter) {
    struct Case {
        std::string typed;
        std::size_t chars;
    };
    std::string romanian, emoji;
    for (int i = 0; i < 100; ++i) romanian += "\xC8\x99";  // ș, 2 bytes
    for (int i = 0; i < 100; ++i) emoji += "\xF0\x9F\x99\x82";  // 4 bytes
    const Case cases[] = {
        {std::string(300, 'x'), hub::kMaxStemChars},
        {romanian, hub::kMaxStemChars},
        {emoji, hub::kMaxStemBytes / 4},
        {std::string(63, 'x') + " yyyy", 63},  // the cut ends on a blank, which goes too
        {"con" + std::string(70, '.'), 4},  // con_ once the dots are gone
    };
    for (const auto& c : cases) {
        const std::string stem = hub::safe_file_stem(c.typed);
        EXPECT_EQ(code_points(stem), c.chars) << stem;
        EXPECT_LE(stem.size(), hub::kMaxStemBytes);
        EXPECT_EQ(hub::safe_file_stem(stem), stem) << "made safe twice";
    }
}

TEST(FolderNames, NamesEqualIgnoringCaseBecomeDistinctFiles) {
    hub::FolderNames names;
    const std::pair<const char*, const char*> added[] = {
        {"Ana", "Ana.rec"},
        {"Ana", "Ana (2).rec"},
        {"ana", "ana (3).rec"},
        {"ANA", "ANA (4).rec"},
        {"Ana (2)", "Ana (2) (2).rec"},  // typed so: not the second Ana's file
        {"\xC8\x98tefan", "\xC8\x98tefan.rec"},               // Ștefan
        {"\xC8\x99TEFAN", "\xC8\x99TEFAN (2).rec"},           // șTEFAN
        {"\xC5\x9E" "tefan", "\xC5\x9E" "tefan.rec"},         // Ştefan, with a cedilla: another letter
        {"\xC3\x89LODIE", "\xC3\x89LODIE.rec"},               // ÉLODIE
        {"\xC3\xA9lodie", "\xC3\xA9lodie (2).rec"},           // élodie
        {"\xD0\x94\xD0\x98\xD0\x9C\xD0\x90", "\xD0\x94\xD0\x98\xD0\x9C\xD0\x90.rec"},  // ДИМА
        {"\xD0\xB4\xD0\xB8\xD0\xBC\xD0\xB0", "\xD0\xB4\xD0\xB8\xD0\xBC\xD0\xB0 (2).rec"},  // дима
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91.rec"},  // ΣΟΦΙΑ
        {"\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1 (2).rec"},  // σοφια
        {"\xC4\xB0pek", "\xC4\xB0pek.rec"},  // İpek
        {"ipek", "ipek (2).rec"},
    };
    for (const auto& [stem, file] : added) EXPECT_EQ(names.add(stem, ".rec"), file) << stem;
}

// ---- values.csv ----

TEST(CsvCell, QuotesAndDisarmsFormulas) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"\xC8\x98tefan", "\xC8\x98tefan"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"a;b", "a;b"},
        // Numbers stay numbers, the minus of a negative one too.
        {"-5", "-5"},
        {"-0.25", "-0.25"},
        {"1e-05", "1e-05"},
        {"-1.5e+100", "-1.5e+100"},
        {"412", "412"},
        // Anything else a spreadsheet would run is text.
        {"=1+1", "'=1+1"},
        {"+5", "'+5"},
        {"-inf", "'-inf"},
        {"-", "'-"},
        {"-1.", "'-1."},
        {"--1", "'--1"},
        {"-1e", "'-1e"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=HYPERLINK(\"http://x\",\"a,b\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"a,b\"\")\""},
        {" =1", " =1"},
        // Not UTF-8, or a control a spreadsheet chokes on.
        {"a\xFF", "a\xEF\xBF\xBD"},
        {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& [text, cell] : cases) EXPECT_EQ(hub::csv_cell(text), cell) << testing::PrintToString(text);
}

SessionRecord session(std::string name, std::string program, std::string values) {
    SessionRecord s;
    s.name = std::move(name);
    s.program = std::move(program);
    s.values = std::move(values);
    return s;
}

TEST(ValuesCsv, ARowPerSessionAColumnPerValue) {
    const std::vector<SessionRecord> sessions{
        session("Ana", "regression", "points\t7\nP3\t412\t230\tdragged\nmodel\ty=b0+b1*x\n"),
        // Another order, a value the first lacks, a formula, a name with a comma, CRLF lines.
        session("Pop, Dan", "regression", "model\t=1+1\r\npoints\t-9\r\nr\t0.5\r\n"),
        session("=evil()", "bspline", ""),
        // A name twice in one panel: the first row stands; a point wider than any before.
        session("Ioana", "bspline", "points\t1\npoints\t2\nP3\t1\t2\t3\t4\n"),
    };
    const std::vector<std::string> files{"regression/Ana.rec", "regression/Pop, Dan.rec",
                                         "bspline/=evil().rec", "bspline/Ioana.rec"};
    const std::string expected =
        "\xEF\xBB\xBF"
        "name,program,file,points,P3,P3 (2),P3 (3),P3 (4),model,r\r\n"
        "Ana,regression,regression/Ana.rec,7,412,230,dragged,,y=b0+b1*x,\r\n"
        "\"Pop, Dan\",regression,\"regression/Pop, Dan.rec\",-9,,,,,'=1+1,0.5\r\n"
        "'=evil(),bspline,bspline/=evil().rec,,,,,,,\r\n"
        "Ioana,bspline,bspline/Ioana.rec,1,1,2,3,4,,\r\n";
    EXPECT_EQ(hub::values_csv(sessions, files), expected);
}

TEST(ValuesCsv, AClassWithoutStudentsHasItsHeader) {
    EXPECT_EQ(hub::values_csv({}, {}), "\xEF\xBB\xBFname,program,file\r\n");
}

// ---- the zip ----

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The zip's entries, read back with libzip: name -> contents.
std::map<std::string, std::string> read_zip(const fs::path& p) {
    int code = 0;
    zip_t* za = zip_open(p.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (za == nullptr) {
        ADD_FAILURE() << "libzip cannot open " << p << " (error " << code << ")";
        return {};
    }
    std::map<std::string, std::string> out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        EXPECT_EQ(zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st), 0);
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        EXPECT_NE(f, nullptr) << st.name;
        if (f == nullptr) continue;
        std::string data(st.size, '\0');
        EXPECT_EQ(zip_fread(f, data.data(), data.size()), static_cast<zip_int64_t>(st.size)) << st.name;
        zip_fclose(f);  // checks the CRC
        EXPECT_TRUE(out.emplace(st.name, std::move(data)).second) << "twice: " << st.name;
    }
    zip_close(za);
    return out;
}

// An entry as the central directory describes it.
struct Central {
    unsigned flags = 0, needed = 0, method = 0;
    std::uint32_t compressed = 0, size = 0;
};

// The central directory read by hand, where libzip would hide what other unzippers see: whether
// a name is flagged UTF-8 (bit 11; without it Windows reads the name in the console's code page
// and Ș comes out as junk), the version needed to extract (above 2.0, ZIP64, older unzippers
// refuse the entry) and the compression.
std::map<std::string, Central> central_directory(const std::string& z) {
    std::map<std::string, Central> out;
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(z[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(z[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) { return std::uint32_t{u16(at)} | std::uint32_t{u16(at + 2)} << 16; };
    for (std::size_t at = z.find("PK\x01\x02"); at != std::string::npos && at + 46 <= z.size();
         at = z.find("PK\x01\x02", at + 4)) {
        out[z.substr(at + 46, u16(at + 28))] = {u16(at + 8), u16(at + 6), u16(at + 10), u32(at + 20), u32(at + 24)};
    }
    return out;
}

bool ascii(const std::string& s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Debian's unzip checks what libzip wrote: its CRCs, its headers. 0 when all is well; -1 when
// unzip is not installed.
int unzip_test(const fs::path& p) {
    if (!fs::exists("/usr/bin/unzip")) return -1;
    const std::string cmd = "/usr/bin/unzip -tqq '" + p.string() + "' >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

struct Recording {
    std::string program, text;
};

// The recordings the site ships: real sessions of real programs.
std::vector<Recording> site_recordings() {
    std::vector<Recording> out;
    for (const auto& e : fs::directory_iterator(DEMO_RECORDINGS_DIR)) {
        if (e.path().extension() != ".rec") continue;
        const std::string text = file_text(e.path());
        const auto program = gfx::recorded_program(text);
        if (program) out.push_back({*program, text});
    }
    return out;
}

class ClassZipTest : public ::testing::Test {
  protected:
    // A session holding `text`'s lines, numbered from 1 as the hub stores them.
    SessionRecord add(const std::string& name, const std::string& program, const std::string& text,
                      const std::string& values = "") {
        const SessionRecord s = store->create_session(klass.id, name, program, "resume");
        std::vector<StoredLine> lines;
        std::int64_t seq = 0;
        for (std::string& l : lines_of(text)) lines.push_back({s.id, ++seq, std::move(l)});
        std::vector<hub::SessionUpdate> updates{{s.id, {}, values, 1'700'000'000'000}};
        store->append(lines, updates);
        return s;
    }

    headless::TempFolder folder{"class_export_test"};
    const fs::path dir{folder.path()};
    std::unique_ptr<Store> store = hub::open_sqlite_store(dir / "data");
    hub::ClassRecord klass = store->create_class("K7Q2MD", "hash", 1'700'000'000'000);
    const fs::path zip = dir / "class.zip";
};

TEST_F(ClassZipTest, EverySessionReplaysFromItsFile) {
    const auto recordings = site_recordings();
    ASSERT_FALSE(recordings.empty()) << "no recordings in " << DEMO_RECORDINGS_DIR;
    const std::string other =
        "# recorded session of bspline (\"B-SPLINE\"); replay with GFX_BACKEND=headless GFX_SCRIPT=<this file>\n"
        "# t=10\n400 300 0 x3\n# t=80\n410 300 1 : 32\n";
    // Names that become equal once safe, or equal ignoring case, and names no system takes.
    const char* names[] = {"Ana", "ana", "CON", "a/b", "a\\b", "", "\xE2\x80\xAE", "\xC8\x98tefan",
                           "\xC8\x99tefan", "values"};
    // Each session's text by its id; every recording the site ships among them.
    std::map<std::int64_t, std::string> expected_text;
    const Recording& first = recordings[0];
    for (const char* name : names) expected_text[add(name, first.program, first.text).id] = first.text;
    for (const Recording& r : recordings) expected_text[add("Site", r.program, r.text).id] = r.text;
    const std::int64_t other_id = add("Ana", "bspline", other).id;
    expected_text[other_id] = other;

    const auto exported = hub::write_class_zip(*store, klass.id, zip);
    ASSERT_EQ(exported.size(), expected_text.size());
    const auto entries = read_zip(zip);
    std::set<std::string> expected_names{"values.csv"};
    std::set<std::string> keys;
    for (const auto& e : exported) {
        expected_names.insert(e.file);
        EXPECT_TRUE(keys.insert(hub::file_name_key(e.file)).second) << "two files named " << e.file;
        const std::string folder_of = e.file.substr(0, e.file.find('/'));
        EXPECT_EQ(folder_of, e.program);
        const std::string base = e.file.substr(e.file.find('/') + 1);
        EXPECT_EQ(base.find_first_of("/\\:*?\"<>|"), std::string::npos) << base;
        EXPECT_EQ(gfx::windows_device_name(base), "") << base;
        ASSERT_TRUE(entries.count(e.file)) << e.file;
        const std::string& text = entries.at(e.file);
        EXPECT_EQ(text, expected_text.at(e.session)) << e.file;
        EXPECT_EQ(gfx::check_recording(text, e.program), "") << e.file;
    }
    std::set<std::string> names_in_zip;
    for (const auto& [name, data] : entries) names_in_zip.insert(name);
    EXPECT_EQ(names_in_zip, expected_names);

    // The programs apart, in the order the class used them; the names as the student typed them.
    const std::string& p = first.program;
    const char* files[] = {"/Ana.rec", "/ana (2).rec", "/CON_.rec", "/a_b.rec", "/a_b (2).rec", "/unnamed.rec",
                           "/unnamed (2).rec", "/\xC8\x98tefan.rec", "/\xC8\x99tefan (2).rec", "/values.rec"};
    for (std::size_t i = 0; i < std::size(files); ++i) {
        EXPECT_EQ(exported[i].file, p + files[i]);
        EXPECT_EQ(exported[i].name, names[i]);
    }
    if (p != "bspline") {
        const auto it = std::find_if(exported.begin(), exported.end(), [&](const auto& e) { return e.session == other_id; });
        ASSERT_NE(it, exported.end());
        EXPECT_EQ(it->file, "bspline/Ana.rec");
    }

    const auto central = central_directory(file_text(zip));
    EXPECT_EQ(central.size(), entries.size());
    for (const auto& [name, c] : central) {
        EXPECT_TRUE((c.flags & 0x800) != 0 || ascii(name)) << name << " is not flagged UTF-8";
        EXPECT_LE(c.needed, 20u) << name;
        EXPECT_EQ(c.method, 8u) << name << " is not deflated";
    }

    const int unzip = unzip_test(zip);
    if (unzip >= 0) {
        EXPECT_EQ(unzip, 0) << "unzip -t finds a fault in " << zip;
    }
}

TEST_F(ClassZipTest, AHeldRunEndsItsRecordingOnce) {
    const std::string head = "# recorded session of cubic_bezier (\"C\"); replay\n";
    std::string long_text = head;  // over a store read: the held line follows the last chunk
    for (int i = 0; i < 120'000; ++i) long_text += std::to_string(100 + i % 500) + " 300 0 x2\n";
    struct Case {
        const char* name;
        std::string text, hold, expected;
    };
    const Case cases[] = {
        {"Held", head + "400 300 0\n", "410 300 1 x35", head + "400 300 0\n410 300 1 x35\n"},
        {"Long", long_text, "420 300 0 x7", long_text + "420 300 0 x7\n"},
        {"Nothing held", head + "400 300 0\n", "", head + "400 300 0\n"},
        // A hold with no line before it could follow nothing: left out.
        {"No lines", "", "400 300 0 x3", ""},
    };
    for (const Case& c : cases) {
        const SessionRecord s = add(c.name, "cubic_bezier", c.text);
        const std::vector<hub::SessionUpdate> hold{{s.id, c.hold, {}, {}}};
        store->append({}, hold);
    }
    hub::write_class_zip(*store, klass.id, zip);
    const auto entries = read_zip(zip);
    const auto central = central_directory(file_text(zip));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("cubic_bezier/") + c.name + ".rec";
        ASSERT_TRUE(entries.count(file));
        EXPECT_TRUE(entries.at(file) == c.expected) << "the recording differs";
        EXPECT_EQ(central.at(file).size, c.expected.size());  // measured with the held line
        if (!c.text.empty()) {
            EXPECT_EQ(gfx::check_recording(entries.at(file), "cubic_bezier"), "");
        }
    }
}

TEST_F(ClassZipTest, ValuesCsvNamesEachSessionsFile) {
    add("Ana", "regression", "# recorded session of regression (\"R\"); replay\n", "points\t3\nr\t-0.5\n");
    add("Ana", "regression", "# recorded session of regression (\"R\"); replay\n", "points\t4\n");
    const auto exported = hub::write_class_zip(*store, klass.id, zip);
    const auto entries = read_zip(zip);
    ASSERT_TRUE(entries.count("values.csv"));
    EXPECT_EQ(entries.at("values.csv"),
              "\xEF\xBB\xBF"
              "name,program,file,points,r\r\n"
              "Ana,regression,regression/Ana.rec,3,-0.5\r\n"
              "Ana,regression,regression/Ana (2).rec,4,\r\n");
}

TEST_F(ClassZipTest, ALongSessionIsReadInChunksAndWholeInTheZip) {
    // About 5 MiB: several of the store reads the export makes, each ending mid-recording.
    std::string text = "# recorded session of cubic_bezier (\"C\"); replay\n";
    for (int i = 0; i < 200'000; ++i) {
        text += "# t=" + std::to_string(i * 17) + "\n";
        text += std::to_string(100 + i % 500) + " " + std::to_string(200 + i % 300) + " " +
                std::to_string(i % 2) + (i % 7 == 0 ? " : 32\n" : " x3\n");
    }
    add("Long", "cubic_bezier", text);
    add("Short", "cubic_bezier", "# recorded session of cubic_bezier (\"C\"); replay\n400 300 0\n");
    hub::write_class_zip(*store, klass.id, zip);
    const auto entries = read_zip(zip);
    ASSERT_TRUE(entries.count("cubic_bezier/Long.rec"));
    EXPECT_TRUE(entries.at("cubic_bezier/Long.rec") == text) << "the long session differs";
    EXPECT_EQ(gfx::check_recording(entries.at("cubic_bezier/Long.rec"), "cubic_bezier"), "");
    const Central c = central_directory(file_text(zip)).at("cubic_bezier/Long.rec");
    EXPECT_EQ(c.size, text.size());
    EXPECT_LT(c.compressed, c.size / 2);
    EXPECT_LE(c.needed, 20u);
    EXPECT_EQ(entries.at("cubic_bezier/Short.rec"),
              "# recorded session of cubic_bezier (\"C\"); replay\n400 300 0\n");
}

TEST_F(ClassZipTest, AClassWithoutStudentsHoldsItsHeader) {
    EXPECT_TRUE(hub::write_class_zip(*store, klass.id, zip).empty());
    const auto entries = read_zip(zip);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->second, "\xEF\xBB\xBFname,program,file\r\n");
}

// A store that goes on beside the export, as the hub's writer does, or fails under it.
class BusyStore : public Store {
  public:
    explicit BusyStore(Store& s) : s_(s) {}
    std::function<void(std::int64_t session, std::int64_t from)> before_read;

    hub::ClassRecord create_class(std::string_view c, std::string_view k, std::int64_t t) override {
        return s_.create_class(c, k, t);
    }
    std::optional<hub::ClassRecord> find_class(std::string_view c) override { return s_.find_class(c); }
    std::optional<hub::ClassRecord> find_class_by_id(std::int64_t id) override { return s_.find_class_by_id(id); }
    std::vector<hub::ClassRecord> open_classes() override { return s_.open_classes(); }
    void end_class(std::int64_t id, std::int64_t t) override { s_.end_class(id, t); }
    SessionRecord create_session(std::int64_t c, std::string_view n, std::string_view p,
                                 std::string_view r) override {
        return s_.create_session(c, n, p, r);
    }
    std::vector<SessionRecord> sessions(std::int64_t c) override { return s_.sessions(c); }
    void append(std::span<const StoredLine> l, std::span<const hub::SessionUpdate> u) override { s_.append(l, u); }
    std::string read_lines(std::int64_t session, std::int64_t from, std::size_t max) override {
        if (before_read) before_read(session, from);
        return s_.read_lines(session, from, max);
    }
    bool put_link(std::string_view i, std::string_view p, std::string_view t, std::int64_t n) override {
        return s_.put_link(i, p, t, n);
    }
    std::optional<std::pair<std::string, std::string>> link(std::string_view i) override { return s_.link(i); }
    std::size_t delete_before(std::int64_t c) override { return s_.delete_before(c); }

  private:
    Store& s_;
};

TEST_F(ClassZipTest, LinesStoredDuringTheExportWaitForTheNextOne) {
    const std::string text = "# recorded session of bspline (\"B\"); replay\n400 300 0 x3\n401 300 0\n";
    add("Ana", "bspline", text);
    BusyStore busy(*store);
    std::int64_t next = 4;
    busy.before_read = [&](std::int64_t session, std::int64_t) {
        std::vector<StoredLine> more{{session, next, "402 300 0"}, {session, next + 1, "403 300 0"}};
        next += 2;
        store->append(more, {});
    };
    hub::write_class_zip(busy, klass.id, zip);
    EXPECT_EQ(read_zip(zip).at("bspline/Ana.rec"), text);
    EXPECT_GT(store->sessions(klass.id)[0].last_seq, 3) << "the store did not grow meanwhile";
}

TEST_F(ClassZipTest, AFailingStoreLeavesNoHalfZip) {
    add("Ana", "bspline", "# recorded session of bspline (\"B\"); replay\n400 300 0\n");
    add("Dan", "bspline", "# recorded session of bspline (\"B\"); replay\n400 300 0\n");
    // The previous download stays whole where the new one could not be made.
    { std::ofstream(zip, std::ios::binary) << "an earlier zip"; }
    BusyStore failing(*store);
    int reads = 0;
    failing.before_read = [&](std::int64_t, std::int64_t) {
        if (++reads == 2) throw hub::StoreError("the hub's store: reading lines: disk I/O error");
    };
    try {
        hub::write_class_zip(failing, klass.id, zip);
        ADD_FAILURE() << "the export did not fail";
    } catch (const hub::StoreError& e) {
        EXPECT_STREQ(e.what(), "the hub's store: reading lines: disk I/O error");
    }
    EXPECT_EQ(file_text(zip), "an earlier zip");
    for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_TRUE(e.path() == zip || e.path().filename() == "data") << "left behind: " << e.path();
    }
}

TEST_F(ClassZipTest, AnUnwritableFolderIsAnExportError) {
    add("Ana", "bspline", "# recorded session of bspline (\"B\"); replay\n400 300 0\n");
    EXPECT_THROW(hub::write_class_zip(*store, klass.id, dir / "missing" / "class.zip"), hub::ExportError);
}

}  // namespace
