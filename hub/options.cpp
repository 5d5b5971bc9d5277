#include "options.hpp"

#include "addresses.hpp"
#include "messages.hpp"

#include <charconv>
#include <initializer_list>
#include <cstdlib>
#include <cwchar>
#include <string_view>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
extern char** environ;  // NOLINT: POSIX declares it nowhere else
#endif

namespace hub {
namespace {

constexpr std::string_view kProgram = "demos-hub";

// A value as it may appear in a one-line refusal: quoted, control bytes replaced, kept short.
std::string shown(std::string_view value) {
    constexpr std::size_t kShown = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
    if (value.size() > kShown) out += "...";
    return out + "\"";
}

// Decimal digits only: from_chars alone would take a leading '-' for a signed type, and callers
// would not see a blank or a '+'.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t min,
                                          std::uint64_t max) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;  // overflow
    if (value < min || value > max) return std::nullopt;
    return value;
}

bool printable(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// A translated message with its values put in place of its %s in turn (not printf: a value may
// hold a '%').
std::string with(const char* message, std::initializer_list<std::string_view> values) {
    std::string out = message;
    std::size_t at = 0;
    for (const auto value : values) {
        at = out.find("%s", at);
        if (at == std::string::npos) break;
        out.replace(at, 2, value);
        at += value.size();
    }
    return out;
}

ParsedOptions refused(std::string line) {
    ParsedOptions out;
    out.action = ParsedOptions::Action::kRefused;
    out.message = std::string(kProgram) + ": " + std::move(line);
    return out;
}

// An absolute path: "/..." here; on Windows "C:\..." (or "C:/...") or a share, "\\server\...".
// "C:folder" and "\folder" are relative to a drive's or the drive's current folder.
bool absolute_path(std::string_view path) {
#ifdef _WIN32
    const auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':' && slash(path[2]))
        return true;
    return path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
#else
    return !path.empty() && path.front() == '/';
#endif
}

std::optional<std::string_view> env_value(const Environment& env, std::string_view name) {
    const auto it = env.find(name);
    if (it == env.end() || !absolute_path(it->second)) return std::nullopt;
    return std::string_view(it->second);
}

#ifdef _WIN32
std::string utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}
#endif

}  // namespace

std::optional<std::string> default_data_dir(const Environment& env) {
#ifdef _WIN32
    // The user's local application data: not roaming, since a class's store can grow large.
    if (const auto local = env_value(env, "LOCALAPPDATA")) {
        std::string dir(*local);
        if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
        return dir + "geometry-demos\\hub";
    }
#else
    if (const auto xdg = env_value(env, "XDG_DATA_HOME"))
        return std::string(*xdg) + "/geometry-demos/hub";
    if (const auto home = env_value(env, "HOME"))
        return std::string(*home) + "/.local/share/geometry-demos/hub";
#endif
    return std::nullopt;
}

namespace {
void add_entry(Environment& env, std::string_view text) {
    const auto eq = text.find('=');
    // Windows lists its per-drive folders as "=C:=C:\...": a name never starts with '='.
    if (eq == std::string_view::npos || eq == 0) return;
    env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
}
}  // namespace

Environment process_environment() {
    Environment env;
#ifdef _WIN32
    // The wide block, in UTF-8: the narrow one is in the ANSI code page, which may not hold a
    // user's name.
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) return env;
    for (const wchar_t* entry = block; *entry != L'\0';) {
        const std::size_t length = std::wcslen(entry);
        add_entry(env, utf8(entry, static_cast<int>(length)));
        entry += length + 1;
    }
    FreeEnvironmentStringsW(block);
#else
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) add_entry(env, *entry);
#endif
    return env;
}

std::filesystem::path path_from_utf8(std::string_view name) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
    return std::filesystem::path(name);
#endif
}

std::string utf8_from_path(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

// In parts, each translated whole: a part cannot change between the platforms, since xgettext
// does not see the preprocessor.
std::string usage_text() {
    std::string text = tr(N_("Usage: demos-hub [OPTION]...\n"
                             "The class hub: serves the site and the class's connections on one port.\n"
                             "\n"
                             "  --data DIR         where classes and sessions are stored\n"));
#ifdef _WIN32
    text += tr(N_("                     (default %LOCALAPPDATA%\\geometry-demos\\hub)\n"));
#else
    text += tr(N_("                     (default $XDG_DATA_HOME/geometry-demos/hub,\n"
                  "                     else ~/.local/share/geometry-demos/hub)\n"
                  "  --database URL     store classes and sessions in PostgreSQL instead, at a\n"
                  "                     postgresql:// URL (a password is better in ~/.pgpass or\n"
                  "                     PGPASSWORD than on the command line); DIR keeps the downloads\n"
                  "  --bus URL          one node of several sharing the classes of --database:\n"
                  "                     their news on the NATS server at nats://HOST:PORT\n"));
#endif
    text += tr(N_("  --site DIR         the site to serve (the pages that ./demo web builds)\n"
                  "  --host H           the address to listen on (default 0.0.0.0: every IPv4 interface;\n"
                  "                     :: for IPv6 as well)\n"
                  "  --port N           the port, 0 to 65535 (default 8000; 0: any free port)\n"
                  "  --keep-days N      days an ended class is kept, 1 to 3650 (default 30)\n"
                  "  --per-address N    connections one address may hold, 1 to 100000\n"
                  "                     (default: 300 from a private address, 20 from a public one)\n"
                  "  --trusted-proxy A  the reverse proxies in front of the hub (numeric addresses,\n"
                  "                     comma-separated): from them the client is the one their\n"
                  "                     X-Forwarded-For names, and the limits count that address\n"
                  "  --help             this text\n"
                  "  --version          the version\n"
                  "\n"
                  "A refused option ends the hub with exit code 2 and one line.\n"));
    return text;
}

ParsedOptions parse_options(int argc, const char* const* argv, const Environment& env) {
    HubOptions options;
    std::optional<std::string> data;
    enum Seen : unsigned { kData = 1, kSite = 2, kHost = 4, kPort = 8, kKeep = 16, kPer = 32, kDatabase = 64, kBus = 128,
                   kProxy = 256 };
    unsigned seen = 0;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (arg == "--help") {
            ParsedOptions out;
            out.action = ParsedOptions::Action::kHelp;
            out.message = usage_text();
            return out;
        }
        if (arg == "--version") {
            ParsedOptions out;
            out.action = ParsedOptions::Action::kVersion;
            out.message = std::string(kProgram) + " " + DEMOS_HUB_VERSION + "\n";
            return out;
        }
        if (!arg.starts_with("--")) return refused(with(tr(N_("unexpected argument %s (see --help)")), {shown(arg)}));

        // --name VALUE or --name=VALUE
        std::string_view name = arg;
        std::optional<std::string_view> inline_value;
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
        }
        struct Known { std::string_view name; unsigned bit; };
        constexpr Known kKnown[] = {{"--data", kData}, {"--site", kSite}, {"--host", kHost},
                                    {"--port", kPort}, {"--keep-days", kKeep},
                                    {"--per-address", kPer}, {"--database", kDatabase},
                                    {"--bus", kBus}, {"--trusted-proxy", kProxy}};
        unsigned bit = 0;
        for (const auto& known : kKnown)
            if (known.name == name) bit = known.bit;
        if (bit == 0) return refused(with(tr(N_("unknown option %s (see --help)")), {shown(name)}));
        const std::string n(name);
        if ((seen & bit) != 0) return refused(with(tr(N_("%s is given twice")), {n}));
        seen |= bit;

        std::string_view value;
        if (inline_value) {
            value = *inline_value;
        } else {
            if (i + 1 >= argc || argv[i + 1] == nullptr) return refused(with(tr(N_("%s needs a value")), {n}));
            value = argv[++i];
        }

        switch (bit) {
            case kData:
            case kSite:
            case kHost:
                if (value.empty()) return refused(with(tr(N_("%s is empty")), {n}));
                if (!printable(value)) return refused(with(tr(N_("%s holds a control character: %s")), {n, shown(value)}));
                if (bit == kData) data = std::string(value);
                if (bit == kSite) options.site_dir = std::string(value);
                if (bit == kHost) options.host = std::string(value);
                break;
            case kDatabase:
                // Never echoed: the URL may hold a password.
#ifdef _WIN32
                return refused(tr(N_("--database: this hub keeps its classes in --data only (no PostgreSQL on Windows)")));
#else
                if (!value.starts_with("postgresql://") && !value.starts_with("postgres://"))
                    return refused(tr(N_("--database is not a postgresql:// URL")));
                if (!printable(value)) return refused(tr(N_("--database holds a control character")));
                options.database = std::string(value);
                break;
#endif
            case kBus:
#ifdef _WIN32
                return refused(tr(N_("--bus: this hub runs on one machine only (no PostgreSQL on Windows)")));
#else
                if (!value.starts_with("nats://") || value.size() == 7)
                    return refused(tr(N_("--bus is not a nats://HOST:PORT URL")));
                if (!printable(value)) return refused(tr(N_("--bus holds a control character")));
                options.bus = std::string(value);
                break;
#endif
            case kPort: {
                const auto v = whole_number(value, 0, 65535);
                if (!v) return refused(with(tr(N_("--port %s is not a whole number from 0 to 65535")), {shown(value)}));
                options.port = static_cast<std::uint16_t>(*v);
                break;
            }
            case kKeep: {
                const auto v = whole_number(value, 1, kMaxKeepDays);
                if (!v) return refused(with(tr(N_("--keep-days %s is not a whole number from 1 to 3650")), {shown(value)}));
                options.keep_days = static_cast<std::uint32_t>(*v);
                break;
            }
            case kPer: {
                const auto v = whole_number(value, 1, kMaxPerAddress);
                if (!v) return refused(with(tr(N_("--per-address %s is not a whole number from 1 to 100000")), {shown(value)}));
                options.per_address = static_cast<std::uint32_t>(*v);
                break;
            }
            case kProxy: {
                std::string_view rest = value;
                while (true) {
                    const auto comma = rest.find(',');
                    const std::string_view one = rest.substr(0, comma);
                    auto address = canonical_address(one);
                    if (!address) return refused(with(tr(N_("--trusted-proxy %s is not a numeric IP address")), {shown(one)}));
                    options.trusted_proxies.push_back(std::move(*address));
                    if (comma == std::string_view::npos) break;
                    rest.remove_prefix(comma + 1);
                }
                break;
            }
            default:
                break;
        }
    }

    // Nodes share their classes through the store: a node with its own SQLite file would serve
    // classes no other node sees.
    if (options.bus && !options.database) return refused(tr(N_("--bus needs --database: the nodes share one store")));
    if (data) {
        options.data_dir = std::move(*data);
    } else if (auto dir = default_data_dir(env)) {
        options.data_dir = std::move(*dir);
    } else {
#ifdef _WIN32
        return refused(tr(N_("no folder for the data: LOCALAPPDATA is not an absolute path; give --data DIR")));
#else
        return refused(tr(N_("no folder for the data: neither XDG_DATA_HOME nor HOME is an absolute path; give --data DIR")));
#endif
    }
    ParsedOptions out;
    out.options = std::move(options);
    return out;
}

}  // namespace hub
