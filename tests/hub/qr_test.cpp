// The join link's QR code: every rendering read back by a real scanner (zbarimg) or parsed back
// to the matrix it was drawn from. Built for Windows too, where the scanner, python3 and
// rsvg-convert are not at hand: there every rendering is parsed back to its matrix.
#include <gtest/gtest.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <langinfo.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.hpp"
#include "terminal_qr.hpp"

namespace fs = std::filesystem;
using hub::QrCharset;
using hub::QrColours;
using hub::QrError;
using hub::QrMatrix;
using hub::QrTerminalStyle;

namespace {

// A fresh folder per test, removed after it (the tests' shared one), named as a path.
struct TempDir {
    headless::TempFolder folder{"qr_test"};
    const fs::path path{folder.path()};
};

#ifndef _WIN32
bool on_path(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The command's standard output and its exit status.
std::pair<std::string, int> run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {"", -1};
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = ::pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// What zbarimg reads in the picture, the data's bytes as they are (no charset guessing).
std::string scan(const fs::path& picture) {
    fs::path err = picture.string() + ".err";
    auto [out, status] = run("zbarimg --nodbus --raw -q -Sdisable -Sqrcode.enable -Sbinary " + quoted(picture) +
                             " 2>" + quoted(err));
    std::ifstream e(err);
    std::string why((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << "zbarimg found no QR code in " << picture << ": " << why;
    if (!out.empty() && out.back() == '\n') out.pop_back();  // zbarimg ends the symbol with one
    return out;
}
#endif

// The module at (x, y) with the quiet zone around the code.
bool dark_at(const QrMatrix& m, int x, int y) {
    x -= hub::qr_quiet_zone;
    y -= hub::qr_quiet_zone;
    return x >= 0 && y >= 0 && x < m.size && y < m.size && m.dark(x, y);
}

#ifndef _WIN32
// A greyscale picture of the matrix, scale pixels a module, black on white.
void write_pgm(const QrMatrix& m, int scale, const fs::path& file) {
    int full = m.size + 2 * hub::qr_quiet_zone, side = full * scale;
    std::ofstream out(file, std::ios::binary);
    out << "P5\n" << side << " " << side << "\n255\n";
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px) out.put(dark_at(m, px / scale, py / scale) ? '\0' : '\xff');
}
#endif

// The terminal text back to its grid of modules with the quiet zone (true = dark), or a failure
// naming the first thing that is not one of the rendering's own characters.
std::vector<std::vector<bool>> parse_terminal(const std::string& text, QrTerminalStyle style, int full) {
    std::vector<std::vector<bool>> grid;
    const bool glyph_is_dark = style.colours != QrColours::light_on_dark;
    const std::string begin = style.colours == QrColours::ansi ? "\x1b[30;47m" : "";
    const std::string end = style.colours == QrColours::ansi ? "\x1b[0m" : "";
    std::istringstream in(text);
    std::string line;
    std::vector<std::vector<bool>> drawn;  // glyph rows
    while (std::getline(in, line)) {
        if (line.compare(0, begin.size(), begin) != 0 || line.size() < begin.size() + end.size() ||
            line.compare(line.size() - end.size(), end.size(), end) != 0) {
            ADD_FAILURE() << "a row without its colour escapes: " << line;
            return {};
        }
        std::string body = line.substr(begin.size(), line.size() - begin.size() - end.size());
        std::vector<bool> top, bottom;
        for (std::size_t i = 0; i < body.size();) {
            auto next = [&](std::string_view s) { return body.compare(i, s.size(), s) == 0 ? (i += s.size(), true) : false; };
            if (style.charset == QrCharset::ascii) {
                if (next("##")) top.push_back(true);
                else if (next("  ")) top.push_back(false);
                else { ADD_FAILURE() << "not a module at byte " << i << ": " << body; return {}; }
            } else {
                bool t, b;
                if (next("\u2588")) t = b = true;
                else if (next("\u2580")) t = true, b = false;
                else if (next("\u2584")) t = false, b = true;
                else if (next(" ")) t = b = false;
                else { ADD_FAILURE() << "not a half block at byte " << i << ": " << body; return {}; }
                top.push_back(t);
                bottom.push_back(b);
            }
        }
        drawn.push_back(top);
        if (style.charset == QrCharset::unicode) drawn.push_back(bottom);
    }
    // Below an odd last row nothing may be drawn.
    if (static_cast<int>(drawn.size()) == full + 1) {
        for (bool g : drawn.back()) EXPECT_FALSE(g) << "a glyph below the code's last row";
        drawn.pop_back();
    }
    for (auto& row : drawn) {
        std::vector<bool> r;
        for (bool g : row) r.push_back(g == glyph_is_dark);
        grid.push_back(r);
    }
    return grid;
}

std::vector<std::vector<bool>> expected_grid(const QrMatrix& m) {
    int full = m.size + 2 * hub::qr_quiet_zone;
    std::vector<std::vector<bool>> grid(full, std::vector<bool>(full));
    for (int y = 0; y < full; ++y)
        for (int x = 0; x < full; ++x) grid[y][x] = dark_at(m, x, y);
    return grid;
}

// The SVG's path back to the dark modules: "Mx yhNv1h-Nz" rectangles one module high.
std::vector<std::vector<bool>> parse_svg_path(const std::string& svg, int full) {
    std::vector<std::vector<bool>> grid(full, std::vector<bool>(full));
    auto at = svg.find(" d=\"");
    if (at == std::string::npos) { ADD_FAILURE() << "no path data"; return grid; }
    std::string d = svg.substr(at + 4, svg.find('"', at + 4) - at - 4);
    std::istringstream in(d);
    char mc, hc, vc, h2c, zc;
    int x, y, run, one, back;
    while (in >> mc) {
        if (!(mc == 'M' && in >> x >> y >> hc >> run >> vc >> one >> h2c >> back >> zc && hc == 'h' && vc == 'v' &&
              one == 1 && h2c == 'h' && back == -run && zc == 'z' && run > 0 && x >= 0 && y >= 0 && x + run <= full &&
              y < full)) {
            ADD_FAILURE() << "path data not made of module runs: " << d.substr(0, 200);
            return grid;
        }
        for (int k = 0; k < run; ++k) {
            EXPECT_FALSE(grid[y][x + k]) << "a module drawn twice at " << x + k << "," << y;
            grid[y][x + k] = true;
        }
    }
    return grid;
}

struct Case {
    const char* what;
    std::string text;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::vector<Case> cases() {
    std::string base = "http://192.168.1.20:8000/join.html?class=K7Q2MD&name=";
    return {
        {"a join link", "http://192.168.1.20:8000/join.html?class=K7Q2MD"},
        {"one character", "A"},
        {"UTF-8 text", "Zo\u00eb \u2013 \u6570\u5b66 \u2713 \xf0\x9f\x93\x90"},
        {"XML's own characters", "<a href=\"x\">&'</a>"},
        {"a zero byte inside", std::string("a\0b", 3)},
        {"a link at the limit (2,331 bytes, version 40)", base + std::string(2331 - base.size(), 'x')},
    };
}

class QrCase : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
#ifndef _WIN32
        for (const char* tool : {"zbarimg", "rsvg-convert", "python3"})
            if (!on_path(tool)) FAIL() << tool << " is missing: run scripts/deps.sh test";
#endif
    }
    TempDir dir;
};

TEST_P(QrCase, EveryRenderingReadsBackToTheText) {
    const std::string& text = GetParam().text;
    auto made = hub::qr_matrix(text);
    ASSERT_TRUE(std::holds_alternative<QrMatrix>(made)) << std::get<QrError>(made).message;
    const QrMatrix& m = std::get<QrMatrix>(made);
    ASSERT_GE(m.size, 21);
    ASSERT_EQ((m.size - 17) % 4, 0) << "not a QR code's size";
    ASSERT_EQ(m.modules.size(), static_cast<std::size_t>(m.size) * m.size);
    const int full = m.size + 2 * hub::qr_quiet_zone;

#ifndef _WIN32
    // The matrix, by a real scanner.
    write_pgm(m, 4, dir.path / "matrix.pgm");
    EXPECT_EQ(scan(dir.path / "matrix.pgm"), text);
#endif

    // Each terminal form draws exactly the matrix and its light quiet zone.
    for (auto charset : {QrCharset::unicode, QrCharset::ascii})
        for (auto colours : {QrColours::ansi, QrColours::light_on_dark, QrColours::dark_on_light}) {
            QrTerminalStyle style{charset, colours};
            SCOPED_TRACE(testing::Message() << "charset " << static_cast<int>(charset) << ", colours "
                                            << static_cast<int>(colours));
            auto drawn = hub::qr_terminal(text, style);
            ASSERT_TRUE(std::holds_alternative<std::string>(drawn));
            EXPECT_EQ(std::get<std::string>(drawn), hub::qr_terminal(m, style));
            EXPECT_EQ(parse_terminal(std::get<std::string>(drawn), style, full), expected_grid(m));
        }

    // The SVG: well-formed, only what it should hold, the same modules, and it scans.
    auto svg_made = hub::qr_svg(text, 4);
    ASSERT_TRUE(std::holds_alternative<std::string>(svg_made)) << std::get<QrError>(svg_made).message;
    const std::string& svg = std::get<std::string>(svg_made);
    EXPECT_EQ(parse_svg_path(svg, full), expected_grid(m));
#ifndef _WIN32
    std::ofstream(dir.path / "code.svg", std::ios::binary) << svg;
    auto [title, status] = run(
        "python3 -c '\n"
        "import sys, xml.etree.ElementTree as E\n"
        "n = \"{http://www.w3.org/2000/svg}\"\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "assert r.tag == n + \"svg\", r.tag\n"
        "tags = sorted(e.tag for e in r.iter())\n"
        "assert tags == sorted([n + \"svg\", n + \"title\", n + \"rect\", n + \"path\"]), tags\n"
        "assert not any(\"href\" in a for e in r.iter() for a in e.attrib), \"a reference\"\n"
        "assert r.get(\"shape-rendering\") == \"crispEdges\"\n"
        "sys.stdout.buffer.write(r.find(n + \"title\").text.encode())\n"
        "' " + quoted(dir.path / "code.svg") + " 2>&1");
    ASSERT_EQ(status, 0) << "the SVG is not what it should be: " << title;
    // The title holds the text; what XML cannot hold (a zero byte) reads as U+FFFD.
    std::string want_title = text;
    for (auto at = want_title.find('\0'); at != std::string::npos; at = want_title.find('\0'))
        want_title.replace(at, 1, "\ufffd");
    EXPECT_EQ(title, want_title);
    auto [rsvg_out, rsvg_status] =
        run("rsvg-convert -o " + quoted(dir.path / "code.png") + " " + quoted(dir.path / "code.svg") + " 2>&1");
    ASSERT_EQ(rsvg_status, 0) << rsvg_out;
    EXPECT_EQ(scan(dir.path / "code.png"), text);
#endif
}

INSTANTIATE_TEST_SUITE_P(Texts, QrCase, ::testing::ValuesIn(cases()), [](const auto& param_info) {
    return "case" + std::to_string(param_info.index);
});

TEST(Qr, RefusesInOneLine) {
    struct Refusal {
        std::string text;
        int module_px;
        std::string says;
    };
    std::string base = "http://192.168.1.20:8000/join.html?class=K7Q2MD&name=";
    std::vector<Refusal> refusals = {
        {"", 4, "empty"},
        {base + std::string(2332 - base.size(), 'x'), 4, "2332"},
        {std::string(100000, 'x'), 4, "100000"},
        {"http://x/", 0, "module size"},
        {"http://x/", hub::qr_svg_max_module_px + 1, "module size"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.says);
        auto svg = hub::qr_svg(r.text, r.module_px);
        ASSERT_TRUE(std::holds_alternative<QrError>(svg));
        const std::string& message = std::get<QrError>(svg).message;
        EXPECT_NE(message.find(r.says), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_FALSE(message.empty());
        if (r.module_px == 4) {
            EXPECT_TRUE(std::holds_alternative<QrError>(hub::qr_matrix(r.text)));
            EXPECT_TRUE(std::holds_alternative<QrError>(hub::qr_terminal(r.text)));
        }
    }
}

TEST(Qr, TerminalStyleFollowsTheLocaleAndTheTerminal) {
    struct Row {
        const char* codeset;
        const char* term;
        const char* no_color;
        bool is_terminal;
        QrCharset charset;
        QrColours colours;
    };
    const Row rows[] = {
        {"UTF-8", "xterm-256color", nullptr, true, QrCharset::unicode, QrColours::ansi},
        {"utf8", "linux", nullptr, true, QrCharset::unicode, QrColours::ansi},
        {"ANSI_X3.4-1968", "xterm", nullptr, true, QrCharset::ascii, QrColours::ansi},
        {"ISO-8859-1", nullptr, nullptr, true, QrCharset::ascii, QrColours::ansi},
        {nullptr, "xterm", nullptr, true, QrCharset::ascii, QrColours::ansi},
        {"UTF-8", "dumb", nullptr, true, QrCharset::unicode, QrColours::light_on_dark},
        {"UTF-8", "xterm", "1", true, QrCharset::unicode, QrColours::light_on_dark},
        {"UTF-8", "xterm", "", true, QrCharset::unicode, QrColours::ansi},  // set but empty: unset
        {"UTF-8", "xterm", nullptr, false, QrCharset::unicode, QrColours::light_on_dark},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.codeset ? r.codeset : "(null)") << " " << (r.term ? r.term : "(null)")
                                        << " " << (r.no_color ? r.no_color : "(null)") << " " << r.is_terminal);
        auto style = hub::qr_terminal_style(r.codeset, r.term, r.no_color, r.is_terminal);
        EXPECT_EQ(style.charset, r.charset);
        EXPECT_EQ(style.colours, r.colours);
    }
}

// The process's own output: ctest (and Wine's test script) give the test a pipe, which takes no
// colour escapes whatever the terminal they run in; the codeset is the locale's (C here, as
// setlocale was not called), on Windows UTF-8.
TEST(Qr, StdoutStyleOfAPipeHasNoEscapes) {
#ifdef _WIN32
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR)
        GTEST_SKIP() << "its output is a console here, not a pipe";
    const auto style = hub::qr_stdout_style();
    EXPECT_EQ(style.colours, hub::QrColours::light_on_dark);
    EXPECT_EQ(style.charset, hub::QrCharset::unicode);
#else
    if (isatty(STDOUT_FILENO) != 0) GTEST_SKIP() << "its output is a terminal here, not ctest's pipe";
    const auto style = hub::qr_stdout_style();
    EXPECT_EQ(style.colours, hub::QrColours::light_on_dark);
    EXPECT_EQ(style.charset, hub::qr_terminal_style(nl_langinfo(CODESET), nullptr, nullptr, false).charset);
#endif
}

// The smallest version that holds the text at level M: a join link stays small enough to scan
// from the back of a room.
TEST(Qr, VersionIsTheSmallestThatHolds) {
    auto size_of = [](std::size_t bytes) {
        auto m = hub::qr_matrix(std::string(bytes, 'x'));
        return std::holds_alternative<QrMatrix>(m) ? std::get<QrMatrix>(m).size : -1;
    };
    EXPECT_EQ(size_of(14), 21);    // version 1 holds 14 bytes at M
    EXPECT_EQ(size_of(15), 25);
    EXPECT_EQ(size_of(47), 33);    // a 47-byte join link: version 4
    EXPECT_EQ(size_of(2331), 177); // version 40
}

}  // namespace
