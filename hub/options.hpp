// The hub's command line, read without touching the process: the environment comes in as a map
// so that tests can give any HOME or XDG_DATA_HOME (LOCALAPPDATA on Windows). A refusal is one
// line for standard error, and the program then ends with exit code 2 like every other refused
// setting.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace hub {

constexpr std::uint16_t kDefaultPort = 8000;
constexpr std::uint32_t kDefaultKeepDays = 30;
constexpr std::uint32_t kMaxKeepDays = 3650;  // ten years: past that a number is a typing slip
// Connections one address may hold; a whole school behind one NAT stays far below it.
constexpr std::uint32_t kMaxPerAddress = 100000;

struct HubOptions {
    std::string data_dir;                     // where the store lives (and the class downloads)
    std::optional<std::string> database;      // a postgresql:// URL: the store there instead
    std::optional<std::string> bus;           // a nats:// URL: one node of several
    std::optional<std::string> site_dir;      // the site to serve; none: only the API
    std::string host = "0.0.0.0";             // every IPv4 interface
    std::uint16_t port = kDefaultPort;        // 0: any free port, printed once bound
    std::uint32_t keep_days = kDefaultKeepDays;
    std::optional<std::uint32_t> per_address;  // none: the default for the peer's kind of address
    std::vector<std::string> trusted_proxies;  // canonical addresses whose X-Forwarded-For is believed
};

using Environment = std::map<std::string, std::string, std::less<>>;

struct ParsedOptions {
    enum class Action { kRun, kHelp, kVersion, kRefused };
    Action action = Action::kRun;
    HubOptions options;   // meaningful for kRun
    std::string message;  // usage (kHelp), version line (kVersion), one refusal line (kRefused)
    int exit_code() const { return action == Action::kRefused ? 2 : 0; }
};

ParsedOptions parse_options(int argc, const char* const* argv, const Environment& env);

// $XDG_DATA_HOME/geometry-demos/hub, else $HOME/.local/share/geometry-demos/hub; none when
// neither is an absolute path (the XDG rule: a relative value is ignored). On Windows
// %LOCALAPPDATA%\geometry-demos\hub, none when LOCALAPPDATA is not an absolute path.
std::optional<std::string> default_data_dir(const Environment& env);

// The environment of this process, for main.
Environment process_environment();

// A path named in UTF-8, as the options hold it. std::filesystem reads a narrow name in the
// system's code page on Windows (libstdc++ in its C locale), which mangles a folder such as
// C:\Users\Ștefan; this reads it as UTF-8 there, and as it is elsewhere.
std::filesystem::path path_from_utf8(std::string_view name);
// The path's name in UTF-8, for messages and for libraries that take UTF-8 (SQLite).
std::string utf8_from_path(const std::filesystem::path& path);

std::string usage_text();

}  // namespace hub
