// The hub's command line and the links it prints: what is accepted and what it becomes, every
// refusal in one line that names the option, and the addresses' choice and order from a table.
#include "options.hpp"
#include "addresses.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef interface  // COM's keyword, a macro of Windows' headers: the field's name here
#endif

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace hub {
namespace {

// The environment of a user with a home folder, and the data folder it gives.
#ifdef _WIN32
const Environment kUserEnv{{"LOCALAPPDATA", "C:\\Users\\t\\AppData\\Local"}};
const std::string kUserData = "C:\\Users\\t\\AppData\\Local\\geometry-demos\\hub";
#else
const Environment kUserEnv{{"HOME", "/home/t"}};
const std::string kUserData = "/home/t/.local/share/geometry-demos/hub";
#endif

// Builds the argv that main would receive. Element zero is the program name "demos-hub", so
// options start at index one. The refusal tests expect every message to begin with that name. The
// c_str pointers point into args, which outlives the call, so they stay valid. env defaults to
// kUserEnv, so any case without its own environment still has a data folder.
ParsedOptions parse(std::vector<std::string> args, const Environment& env = kUserEnv) {
    std::vector<const char*> argv{"demos-hub"};
    for (const auto& a : args) argv.push_back(a.c_str());
    // argc counts the program name too. It is cast from the vector's size because parse_options
    // takes an int.
    return parse_options(static_cast<int>(argv.size()), argv.data(), env);
}

TEST(OptionsTest, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string data;
        std::optional<std::string> site;
        std::string host;
        std::uint16_t port;
        std::uint32_t keep_days;
        std::optional<std::uint32_t> per_address;
    };
    const std::string home_data = kUserData;
    const Case cases[] = {
        {{}, home_data, std::nullopt, "0.0.0.0", 8000, 30, std::nullopt},
        {{"--data", "/srv/hub", "--site", "build/web/site", "--host", "::", "--port", "0",
          "--keep-days", "1", "--per-address", "300"},
         "/srv/hub", "build/web/site", "::", 0, 1, 300},
        {{"--port=65535", "--keep-days=3650", "--data=rel/dir"}, "rel/dir", std::nullopt, "0.0.0.0",
         65535, 3650, std::nullopt},
        {{"--port", "08080", "--per-address", "100000", "--host", "192.168.1.5"}, home_data,
         std::nullopt, "192.168.1.5", 8080, 30, 100000},
        {{"--data", "-odd-but-a-folder"}, "-odd-but-a-folder", std::nullopt, "0.0.0.0", 8000, 30,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.args);
        // Stops at the first refused row and prints its message, since the field checks below
        // would then compare defaults.
        ASSERT_EQ(r.action, ParsedOptions::Action::kRun) << r.message;
        EXPECT_EQ(r.exit_code(), 0);
        EXPECT_EQ(r.options.data_dir, c.data);
        EXPECT_EQ(r.options.site_dir, c.site);
        EXPECT_EQ(r.options.host, c.host);
        EXPECT_EQ(r.options.port, c.port);
        EXPECT_EQ(r.options.keep_days, c.keep_days);
        EXPECT_EQ(r.options.per_address, c.per_address);
    }
}

// expected_part is matched as a substring, so each row pins only the words naming the problem.
// Rows cover signs, surrounding spaces, empty text, decimals and a number too long for any integer
// type. They also cover repeats in either written form, empty folder names, and bare words or
// short options. A control character shows as '?', so "/a\nb" appears as "/a?b".
TEST(OptionsTest, RefusalsAreOneLineNamingTheProblem) {
    struct Case {
        std::vector<std::string> args;
        std::string expected_part;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--port"}, "--port needs a value"},
        {{"--data"}, "--data needs a value"},
        {{"--port", "abc"}, "--port \"abc\" is not a whole number from 0 to 65535"},
        {{"--port", "65536"}, "from 0 to 65535"},
        {{"--port", "-1"}, "--port \"-1\""},
        {{"--port", "+80"}, "--port \"+80\""},
        {{"--port", " 80"}, "--port \" 80\""},
        {{"--port", "80 "}, "--port \"80 \""},
        {{"--port", ""}, "--port \"\""},
        {{"--port", "99999999999999999999999"}, "--port"},
        {{"--keep-days", "0"}, "--keep-days \"0\" is not a whole number from 1 to 3650"},
        {{"--keep-days", "3651"}, "from 1 to 3650"},
        {{"--keep-days", "1.5"}, "--keep-days \"1.5\""},
        {{"--per-address", "0"}, "--per-address \"0\" is not a whole number from 1 to 100000"},
        {{"--per-address", "100001"}, "--per-address"},
        {{"--port", "80", "--port", "81"}, "--port is given twice"},
        {{"--data=/a", "--data", "/b"}, "--data is given twice"},
        {{"--data", ""}, "--data is empty"},
        {{"--data="}, "--data is empty"},
        {{"--site", ""}, "--site is empty"},
        {{"--host", ""}, "--host is empty"},
        {{"--data", "/a\nb"}, "--data holds a control character: \"/a?b\""},
        {{"serve"}, "unexpected argument \"serve\""},
        {{"-p", "80"}, "unexpected argument \"-p\""},
        {{"--port", "x\n--evil"}, "--port \"x?--evil\""},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.args);
        // Every refusal exits with code 2, is one line and starts with "demos-hub: ". The last row
        // checks this when the rejected value itself held a newline followed by something shaped
        // like an option.
        ASSERT_EQ(r.action, ParsedOptions::Action::kRefused) << c.expected_part;
        EXPECT_EQ(r.exit_code(), 2);
        EXPECT_EQ(r.message.find('\n'), std::string::npos) << r.message;
        EXPECT_TRUE(r.message.starts_with("demos-hub: ")) << r.message;
        EXPECT_NE(r.message.find(c.expected_part), std::string::npos)
            << r.message << "\nexpected to hold: " << c.expected_part;
    }
}

// --database takes a PostgreSQL URL (Linux only), and a refusal never repeats it: it may hold a
// password.
TEST(OptionsTest, DatabaseUrl) {
#ifdef _WIN32
    // On Windows the option is refused outright. The check only makes sure the "pw@" part of the
    // URL is not echoed back.
    const auto r = parse({"--database", "postgresql://u:pw@h/db"});
    ASSERT_EQ(r.action, ParsedOptions::Action::kRefused);
    EXPECT_EQ(r.message.find("pw@"), std::string::npos) << r.message;
#else
    for (const std::string url : {"postgresql://u:pw@db.school.lan:5433/hub", "postgres:///hub?host=/run/pg"}) {
        const auto r = parse({"--database=" + url});
        ASSERT_EQ(r.action, ParsedOptions::Action::kRun) << r.message;
        EXPECT_EQ(r.options.database, url);
        EXPECT_EQ(r.options.data_dir, kUserData);  // the class downloads stay in the data folder
    }
    // Without --database the field is an empty optional.
    EXPECT_FALSE(parse({}).options.database);
    struct Case {
        std::vector<std::string> args;
        std::string expected_part;
    };
    // Each refused value carries "Secret". The loop below checks that no message repeats it,
    // whether the refusal is for the scheme, a control character, a repeat or a missing value.
    const Case cases[] = {
        {{"--database", "mysql://u:Secret@h/db"}, "--database is not a postgresql:// URL"},
        {{"--database", "host=h password=Secret"}, "--database is not a postgresql:// URL"},
        {{"--database", ""}, "--database is not a postgresql:// URL"},
        {{"--database", "postgresql://u:Secret@h/db\n"}, "--database holds a control character"},
        {{"--database", "postgresql://u:Secret@h/a", "--database=postgresql://u:Secret@h/b"}, "given twice"},
        {{"--database"}, "--database needs a value"},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.args);
        ASSERT_EQ(r.action, ParsedOptions::Action::kRefused) << c.expected_part;
        EXPECT_EQ(r.message.find('\n'), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.expected_part), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find("Secret"), std::string::npos) << r.message;
    }
#endif
}

// --bus makes one node of several; they share the store, so it comes with --database only.
TEST(OptionsTest, BusUrl) {
#ifndef _WIN32
    // The bus is accepted here because --database is also given. Its URL is stored unchanged.
    const auto node = parse({"--database", "postgresql:///hub", "--bus", "nats://127.0.0.1:4222"});
    ASSERT_EQ(node.action, ParsedOptions::Action::kRun) << node.message;
    EXPECT_EQ(node.options.bus, "nats://127.0.0.1:4222");
    EXPECT_FALSE(parse({}).options.bus);
    struct Case {
        std::vector<std::string> args;
        std::string expected_part;
    };
    // The first row refuses --bus alone before its URL is looked at. The others give --database,
    // so the refusal comes from the bus value itself: wrong scheme, no host and port, a trailing
    // newline, or no value at all.
    const Case cases[] = {
        {{"--bus", "nats://127.0.0.1:4222"}, "--bus needs --database"},
        {{"--database", "postgresql:///hub", "--bus", "tcp://h:4222"}, "--bus is not a nats://HOST:PORT URL"},
        {{"--database", "postgresql:///hub", "--bus", "nats://"}, "--bus is not a nats://HOST:PORT URL"},
        {{"--database", "postgresql:///hub", "--bus", "nats://h:4222\n"}, "--bus holds a control character"},
        {{"--database", "postgresql:///hub", "--bus"}, "--bus needs a value"},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.args);
        ASSERT_EQ(r.action, ParsedOptions::Action::kRefused) << c.expected_part;
        EXPECT_EQ(r.message.find('\n'), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.expected_part), std::string::npos) << r.message;
    }
#endif
}

// --trusted-proxy names the proxies whose X-Forwarded-For is believed, in one written form.
TEST(OptionsTest, TrustedProxies) {
    // Without the option the list is empty.
    EXPECT_TRUE(parse({}).options.trusted_proxies.empty());
    const auto r = parse({"--trusted-proxy", "127.0.0.1,::ffff:10.0.0.2,2001:DB8:0::1"});
    ASSERT_EQ(r.action, ParsedOptions::Action::kRun) << r.message;
    EXPECT_EQ(r.options.trusted_proxies, (std::vector<std::string>{"127.0.0.1", "10.0.0.2", "2001:db8::1"}));
    struct Case {
        std::vector<std::string> args;
        std::string expected_part;
    };
    // Host names and CIDR ranges are refused. A trailing comma leaves an empty entry, which is
    // refused and named as "". The option may appear only once, so several proxies must go in one
    // comma list.
    const Case cases[] = {
        {{"--trusted-proxy", "nginx.school.lan"}, "--trusted-proxy \"nginx.school.lan\" is not a numeric IP address"},
        {{"--trusted-proxy", "127.0.0.1,"}, "--trusted-proxy \"\" is not a numeric IP address"},
        {{"--trusted-proxy", "10.0.0.0/8"}, "is not a numeric IP address"},
        {{"--trusted-proxy", "127.0.0.1", "--trusted-proxy", "::1"}, "given twice"},
    };
    for (const auto& c : cases) {
        const auto t = parse(c.args);
        ASSERT_EQ(t.action, ParsedOptions::Action::kRefused) << c.expected_part;
        EXPECT_NE(t.message.find(c.expected_part), std::string::npos) << t.message;
    }
}

// --help wins over options already read correctly, like "--port 80" before it. Its text must name
// each option, with --database listed only off Windows, matching where it is accepted.
TEST(OptionsTest, HelpAndVersionEndWithZero) {
    const auto help = parse({"--port", "80", "--help"});
    EXPECT_EQ(help.action, ParsedOptions::Action::kHelp);
    EXPECT_EQ(help.exit_code(), 0);
    for (const char* option : {"--data", "--site", "--host", "--port", "--keep-days", "--per-address"
#ifndef _WIN32
                               , "--database"
#endif
         })
        EXPECT_NE(help.message.find(option), std::string::npos) << option;
    // The version text starts with the program name and a space; the rest is not pinned.
    const auto version = parse({"--version"});
    EXPECT_EQ(version.action, ParsedOptions::Action::kVersion);
    EXPECT_TRUE(version.message.starts_with("demos-hub ")) << version.message;
    // A refusal before --help stands: the user sees what was wrong.
    EXPECT_EQ(parse({"--port", "x", "--help"}).action, ParsedOptions::Action::kRefused);
}

// default_data_dir is checked directly and through parse. When it gives a folder, parse uses it as
// data_dir. When it gives nothing, parse refuses with a hint to give --data DIR, yet the same
// environment with --data is accepted. On Windows the "D:/profiles/t/" row shows the trailing
// separator kept and the suffix joined with backslashes. On Linux an absolute XDG_DATA_HOME wins
// over HOME.
TEST(OptionsTest, DataFolderFromTheEnvironment) {
    struct Case {
        Environment env;
        std::optional<std::string> data;
    };
    const Case cases[] = {
#ifdef _WIN32
        {kUserEnv, kUserData},
        {{{"LOCALAPPDATA", "D:/profiles/t/"}}, "D:/profiles/t/geometry-demos\\hub"},
        {{{"LOCALAPPDATA", "\\\\server\\home\\t"}}, "\\\\server\\home\\t\\geometry-demos\\hub"},
        {{{"LOCALAPPDATA", "C:\\Users\\Ștefan\\AppData\\Local"}},
         "C:\\Users\\Ștefan\\AppData\\Local\\geometry-demos\\hub"},
        // Relative to a drive's current folder, the working folder or nothing: ignored, so that
        // the store does not follow wherever the hub happens to start.
        {{{"LOCALAPPDATA", "C:Users"}}, std::nullopt},
        {{{"LOCALAPPDATA", "\\Users\\t"}}, std::nullopt},
        {{{"LOCALAPPDATA", "AppData"}}, std::nullopt},
        {{{"LOCALAPPDATA", ""}}, std::nullopt},
        // Linux's variables mean nothing here.
        {{{"HOME", "/home/t"}, {"XDG_DATA_HOME", "/x/data"}}, std::nullopt},
#else
        {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/t"}}, "/x/data/geometry-demos/hub"},
        {{{"HOME", "/home/t"}}, "/home/t/.local/share/geometry-demos/hub"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/t"}}, "/home/t/.local/share/geometry-demos/hub"},
        // Relative values are ignored, as XDG says: the folder must not follow the working folder.
        {{{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/t"}}, "/home/t/.local/share/geometry-demos/hub"},
        {{{"XDG_DATA_HOME", "rel"}, {"HOME", "home"}}, std::nullopt},
        {{{"HOME", ""}}, std::nullopt},
        // A Windows path is relative here.
        {{{"HOME", "C:\\Users\\t"}}, std::nullopt},
#endif
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The expected optional is compared whole, so "no folder" must come back as nullopt, not
        // as an empty string.
        EXPECT_EQ(default_data_dir(c.env), c.data);
        const auto r = parse({}, c.env);
        // A refusal is only expected when no folder could be derived; a derived folder must lead
        // to kRun.
        if (c.data) {
            ASSERT_EQ(r.action, ParsedOptions::Action::kRun) << r.message;
            EXPECT_EQ(r.options.data_dir, *c.data);
        } else {
            ASSERT_EQ(r.action, ParsedOptions::Action::kRefused);
            EXPECT_NE(r.message.find("give --data DIR"), std::string::npos) << r.message;
            // --data needs no variable.
            const auto given = parse({"--data", "/srv/hub"}, c.env);
            ASSERT_EQ(given.action, ParsedOptions::Action::kRun) << given.message;
            EXPECT_EQ(given.options.data_dir, "/srv/hub");
        }
    }
}

// The process's own environment, as main hands it to parse_options: a value holding '=' and a
// letter past ASCII comes whole, in UTF-8 (on Windows from the wide block: the narrow one is in
// the ANSI code page).
TEST(OptionsTest, TheProcessEnvironmentIsReadWholeInUtf8) {
    // The value holds an '=' after the name's own. Splitting each "NAME=value" entry at its first
    // '=' must keep this value whole.
    const std::string value = "C:\\Users\\\xC8\x98tefan=x";  // Ștefan
#ifdef _WIN32
    ASSERT_TRUE(SetEnvironmentVariableW(L"DEMOS_HUB_OPTIONS_TEST", L"C:\\Users\\\u0218tefan=x"));
#else
    // The third argument 1 overwrites any value an earlier run may have left in the variable.
    ASSERT_EQ(::setenv("DEMOS_HUB_OPTIONS_TEST", value.c_str(), 1), 0);
#endif
    // Read after the variable is set, so the map must already hold it.
    const Environment env = process_environment();
    const auto it = env.find("DEMOS_HUB_OPTIONS_TEST");
    ASSERT_NE(it, env.end());
    EXPECT_EQ(it->second, value);
}

// A folder named in UTF-8 (as --data and --site hold it) is that folder on the disk, and its
// name comes back the same.
TEST(OptionsTest, PathsNamedInUtf8) {
    // The name is written as UTF-8 bytes. The u8 literal below names the same characters, so a
    // match shows that path_from_utf8 read the bytes as UTF-8.
    const std::string name = "hub_options_test_\xC8\x98tefan_\xE6\x95\x99";  // Ștefan, 教
    const auto dir = std::filesystem::temp_directory_path() / path_from_utf8(name);
    // Clears a folder left by an earlier failed run; otherwise create_directory would return false
    // and the assertion would fail.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    bool found = false;
    // The folder is found by listing its parent, not through dir, since dir was built by the
    // function under test and would match itself even under a wrong name.
    for (const auto& entry : std::filesystem::directory_iterator(dir.parent_path()))
        if (entry.path().filename() == std::filesystem::path(u8"hub_options_test_Ștefan_教")) found = true;
    EXPECT_TRUE(found) << "the folder was made under another name";
    // There are two round trips: the file name back to the same UTF-8 bytes, and the whole path
    // through both conversions to an equal path.
    EXPECT_EQ(utf8_from_path(dir.filename()), name);
    EXPECT_EQ(path_from_utf8(utf8_from_path(dir)), dir);
    std::filesystem::remove_all(dir);
}

// Both helpers fill an InterfaceAddress as name, address text, the flag v6 sets true and the tests
// read as ipv6, then the loopback flag.
InterfaceAddress v4(std::string name, std::string address, bool loopback = false) {
    return {std::move(name), std::move(address), false, loopback};
}
InterfaceAddress v6(std::string name, std::string address, bool loopback = false) {
    return {std::move(name), std::move(address), true, loopback};
}

// Each address becomes "interface address" text, so whole lists compare in one check and print
// readably on failure.
std::vector<std::string> texts(const std::vector<InterfaceAddress>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.interface + " " + a.address);
    return out;
}

// The input mixes loopback, link-local and global IPv6, a repeated eth0 IPv4 entry, and two wlan0
// addresses out of numeric order. The expected list shows each rule the choice keeps.
TEST(AddressesTest, ChosenAndOrdered) {
    const std::vector<InterfaceAddress> found = {
        v6("lo", "::1", true),
        v4("wlan0", "10.0.0.10"),
        v6("eth0", "fe80::1"),
        v4("lo", "127.0.0.1", true),
        v6("eth0", "2001:db8::5"),
        v4("wlan0", "10.0.0.9"),
        v4("eth0", "192.168.1.20"),
        v6("tun0", "fe80::2"),
        v6("tun0", "2001:db8::7"),
        v4("eth0", "192.168.1.20"),
    };
    const std::vector<std::string> expected = {
        "eth0 192.168.1.20",  // its IPv6 is left out: it has an IPv4 address; duplicate merged
        "tun0 2001:db8::7",   // IPv6 only: the global address, not the link-local one
        "wlan0 10.0.0.9",     // numeric order, not text order
        "wlan0 10.0.0.10",
        "lo 127.0.0.1",       // loopback last
    };
    EXPECT_EQ(texts(choose_addresses(found)), expected);
    // The order does not depend on the system's order.
    std::vector<InterfaceAddress> reversed(found.rbegin(), found.rend());
    // Reversing the input must give the same list, so ties cannot be settled by input position.
    EXPECT_EQ(texts(choose_addresses(reversed)), expected);

    // With only loopback, the IPv4 one is kept and ::1 dropped, as eth0's IPv6 is dropped beside
    // its IPv4.
    EXPECT_EQ(texts(choose_addresses({v4("lo", "127.0.0.1", true), v6("lo", "::1", true)})),
              std::vector<std::string>{"lo 127.0.0.1"});
    EXPECT_TRUE(choose_addresses({}).empty());
}

TEST(AddressesTest, ReachableFromTheListeningHost) {
    const auto chosen = choose_addresses(
        {v4("eth0", "192.168.1.20"), v6("tun0", "2001:db8::7"), v4("lo", "127.0.0.1", true)});
    EXPECT_EQ(texts(reachable_addresses(chosen, "0.0.0.0")),
              (std::vector<std::string>{"eth0 192.168.1.20", "lo 127.0.0.1"}));
    EXPECT_EQ(reachable_addresses(chosen, "::").size(), 3U);
    EXPECT_EQ(texts(reachable_addresses(chosen, "192.168.1.20")),
              std::vector<std::string>{"eth0 192.168.1.20"});
    const auto named = reachable_addresses(chosen, "::1");
    ASSERT_EQ(named.size(), 1U);
    EXPECT_TRUE(named[0].ipv6);
    EXPECT_EQ(named[0].address, "::1");
}

// The port is left out at 80 and IPv6 hosts go in brackets. An empty code gives the root link, and
// a code goes into ?class= percent-encoded, with space as %20 and & as %26.
TEST(AddressesTest, JoinUrls) {
    struct Case {
        InterfaceAddress address;
        std::uint16_t port;
        std::string code;
        std::string url;
    };
    const Case cases[] = {
        {v4("eth0", "192.168.1.20"), 8000, "", "http://192.168.1.20:8000/"},
        {v4("eth0", "192.168.1.20"), 8000, "K7Q-2MD", "http://192.168.1.20:8000/join.html?class=K7Q-2MD"},
        {v4("eth0", "192.168.1.20"), 80, "K7Q-2MD", "http://192.168.1.20/join.html?class=K7Q-2MD"},
        {v6("tun0", "2001:db8::7"), 8000, "", "http://[2001:db8::7]:8000/"},
        {v6("tun0", "2001:db8::7"), 80, "", "http://[2001:db8::7]/"},
        {v4("lo", "127.0.0.1", true), 65535, "a b&c", "http://127.0.0.1:65535/join.html?class=a%20b%26c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(join_urls({c.address}, c.port, c.code), std::vector<std::string>{c.url});
    // Port 0 throws invalid_argument rather than producing a link with no usable port.
    EXPECT_THROW(join_urls({v4("eth0", "10.0.0.1")}, 0, ""), std::invalid_argument);
}

// What a proxy says of its client: the last entry (the one the nearest proxy saw; those before it
// are the client's own word), as one written form; anything else is no address.
TEST(AddressesTest, ForwardedClient) {
    // Only the last comma entry counts, trimmed of spaces and tabs, and it is written as
    // --trusted-proxy writes addresses. A last entry that is not a bare IP gives nullopt even
    // after a valid one: a name, a port suffix, brackets, an octet over 255, or 100 digits.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"6.6.6.6, 192.168.1.20", "192.168.1.20"},
        {"6.6.6.6,\t 10.1.2.3 ", "10.1.2.3"},
        {"::ffff:192.168.1.20", "192.168.1.20"},
        {"2001:DB8::0:7", "2001:db8::7"},
        {"", std::nullopt},
        {"192.168.1.20, unknown", std::nullopt},
        {"192.168.1.20:5000", std::nullopt},
        {"[2001:db8::7]", std::nullopt},
        {"192.168.1.256", std::nullopt},
        {std::string(100, '1'), std::nullopt},
    };
    for (const auto& [header, client] : cases) EXPECT_EQ(forwarded_client(header), client) << header;
}

TEST(AddressesTest, ThisMachinesInterfaces) {
    // The system's list itself: loopback is up everywhere the tests run, and known as loopback.
    const auto raw = scan_interfaces();
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    bool loopback_listed = false;
    for (const auto& a : raw.addresses)
        if (a.address == "127.0.0.1") {
            EXPECT_TRUE(a.loopback) << a.interface;
            EXPECT_FALSE(a.ipv6);
            EXPECT_FALSE(a.interface.empty());
            loopback_listed = true;
        }
    EXPECT_TRUE(loopback_listed);

    // This list must also scan cleanly. Unlike the raw one, it must never put a loopback address
    // before a non-loopback one.
    const auto scan = interface_addresses();
    ASSERT_TRUE(scan.error.empty()) << scan.error;
    // Whatever else is up, loopback is never before another interface.
    bool loopback_seen = false;
    for (const auto& a : scan.addresses) {
        if (a.loopback) {
            loopback_seen = true;
        } else {
            EXPECT_FALSE(loopback_seen) << a.interface << " " << a.address;
        }
    }
    bool only_loopback = !scan.addresses.empty();
    for (const auto& a : scan.addresses) only_loopback = only_loopback && a.loopback;
    if (only_loopback) {
        EXPECT_EQ(scan.addresses.front().address, "127.0.0.1");
    }
}

}  // namespace
}  // namespace hub
