// demos-hub: the class hub. Serves the site and the class's WebSockets on one port, stores every
// student's session, and prints the addresses students type with the first one's QR code.
#include <algorithm>
#include <chrono>
#include <cctype>
#include <clocale>
#include <optional>
#include <string_view>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "addresses.hpp"
#include "committer.hpp"
#include "console_stop.hpp"
#include "hub_state.hpp"
#include "messages.hpp"
#include "options.hpp"
#include "routes.hpp"
#include "run/run_settings.hpp"
#include "secrets.hpp"
#include "server.hpp"
#include "sqlite_store.hpp"
#ifdef DEMOS_HUB_POSTGRES
#include "nats_bus.hpp"
#include "postgres_store.hpp"
#endif
#include "terminal_qr.hpp"

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
// What a stopping node gives its pages to move to another (systemd's stop timeout is longer).
constexpr std::chrono::seconds kDrainBound{30};

struct LoadedClass {
    hub::ClassRecord record;
    std::vector<hub::SessionRecord> sessions;
};

// The classes a previous run left open, served again. One its teacher never ended is ended once
// it is older than the keeping time, so that retention can remove it in its turn.
std::vector<LoadedClass> load_open_classes(hub::Store& store, std::int64_t now, std::int64_t keep_ms) {
    std::vector<LoadedClass> out;
    for (auto& c : store.open_classes()) {
        if (c.created_ms < now - keep_ms) {
            store.end_class(c.id, now);
            continue;
        }
        auto sessions = store.sessions(c.id);
        out.push_back({std::move(c), std::move(sessions)});
    }
    return out;
}

// A query's value by name, percent-decoded ('+' is a space); none when absent or malformed.
std::optional<std::string> query_value(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto amp = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, amp);
        query.remove_prefix(std::min(amp + 1, query.size()));
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos || pair.substr(0, eq) != name) continue;
        std::string out;
        const std::string_view v = pair.substr(eq + 1);
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '+') {
                out += ' ';
            } else if (v[i] == '%') {
                if (i + 2 >= v.size() || !std::isxdigit(static_cast<unsigned char>(v[i + 1])) ||
                    !std::isxdigit(static_cast<unsigned char>(v[i + 2])))
                    return std::nullopt;
                out += static_cast<char>(std::stoi(std::string(v.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                out += v[i];
            }
        }
        return out;
    }
    return std::nullopt;
}

// GET /api/qr.svg?text=LINK: the QR code of a join link of this hub for a class open on it, as
// SVG for the teacher's page. Any other text is refused: the hub draws no codes for others.
// A Host header fit to be part of a link: a name or an address and a port, nothing else.
bool plain_host(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view(".-:[]").find(c) == std::string_view::npos)
            return false;
    return true;
}

hub::HttpRoute qr_route(const hub::Hub& hub, std::vector<hub::InterfaceAddress> addresses, std::uint16_t port) {
    return [&hub, addresses = std::move(addresses), port](hub::HttpRequest req, hub::HttpReplyFn reply) {
        if (req.method != "GET") return reply(hub::text_reply(404, "Not found.\n"));
        const auto text = query_value(req.query, "text");
        constexpr std::string_view kJoin = "join.html?class=";
        const auto at = text ? text->rfind(kJoin) : std::string::npos;
        std::string error;
        const auto code = at == std::string::npos
                              ? std::nullopt
                              : hub::normalise_class_code(std::string_view(*text).substr(at + kJoin.size()), error);
        bool ours = false;
        // On a node of several the class may be held by another node; its code is still one.
        if (code && (hub.state.by_code(*code) || hub.bus)) {
            const std::string display = hub::display_class_code(*code);
            for (const auto& url : hub::join_urls(addresses, port, display)) ours = ours || url == *text;
            // The name the page reached the hub by (behind nginx, the school's name for it).
            if (plain_host(req.host))
                for (const char* scheme : {"http://", "https://"})
                    ours = ours || *text == scheme + req.host + "/join.html?class=" + display;
        }
        if (!ours)
            return reply(hub::text_reply(404, "Only this hub's join links of an open class.\n"));
        auto svg = hub::qr_svg(*text, 8);
        if (auto* e = std::get_if<hub::QrError>(&svg)) return reply(hub::text_reply(500, e->message + "\n"));
        reply(hub::text_reply(200, std::get<std::string>(std::move(svg)), "image/svg+xml"));
    };
}

// GET /api/addresses: the addresses students type, one a line, as the hub printed them at its
// start. The teacher's page makes its join link and QR code from one of them: the page itself
// may be open at an address no student can reach (localhost).
hub::HttpRoute addresses_route(std::vector<hub::InterfaceAddress> addresses, std::uint16_t port) {
    std::string body;
    for (const auto& url : hub::join_urls(addresses, port, "")) {
        body += url;
        body += '\n';
    }
    return [body = std::move(body)](const hub::HttpRequest& req, hub::HttpReplyFn reply) {
        if (req.method != "GET") return reply(hub::text_reply(404, "Not found.\n"));
        reply(hub::text_reply(200, body));
    };
}

void print_links(const hub::HubOptions& options, std::uint16_t port) {
    std::printf(hub::tr(N_("demos-hub: serving on port %u; students open:\n")), static_cast<unsigned>(port));
    const auto scan = hub::interface_addresses();
    if (!scan.error.empty()) std::fprintf(stderr, "demos-hub: %s\n", scan.error.c_str());
    const auto urls = hub::join_urls(hub::reachable_addresses(scan.addresses, options.host), port, "");
    for (const auto& url : urls) std::printf("  %s\n", url.c_str());
    if (!urls.empty()) {
        auto qr = hub::qr_terminal(urls.front(), hub::qr_stdout_style());
        if (auto* text = std::get_if<std::string>(&qr))
            std::fputs(text->c_str(), stdout);
        else
            std::fprintf(stderr, "demos-hub: %s\n", std::get<hub::QrError>(qr).message.c_str());
    }
    // The teacher starts the class on this machine (loopback is listed last), or on another
    // device at any of the addresses.
    if (!urls.empty()) std::printf(hub::tr(N_("The teacher's page: %sclass.html\n")), urls.back().c_str());
    std::fflush(stdout);
}

// One connection to the store: PostgreSQL's with --database, else SQLite's in --data.
std::unique_ptr<hub::Store> open_store(const hub::HubOptions& options) {
#ifdef DEMOS_HUB_POSTGRES
    if (options.database) return hub::open_postgres_store(*options.database);
#endif
    return hub::open_sqlite_store(hub::path_from_utf8(options.data_dir));
}

// --bus: the news of the classes this node holds, to and from the other nodes.
std::unique_ptr<hub::Bus> open_bus(const hub::HubOptions& options, hub::Hub& hub) {
#ifdef DEMOS_HUB_POSTGRES
    if (!options.bus) return nullptr;
    auto on_message = [&hub](std::int64_t class_id, hub::BusMessage m) {
        auto room = hub.state.by_id(class_id);
        if (!room) return;
        room->bus_message(m);
        if (m.kind == "end") hub.state.remove_class(class_id);  // ended on another node
    };
    auto on_status = [&hub](bool up) {
        if (!up) std::fputs(hub::tr(N_("demos-hub: the bus is away; classes go on, their news waits\n")), stderr);
        for (auto& room : hub.state.classes()) room->bus_status(up);
    };
    return hub::open_nats_bus(*options.bus, on_message, on_status);
#else
    (void)options;
    (void)hub;
    return nullptr;
#endif
}

int run(const hub::HubOptions& options) {
    std::string error;
    if (!hub::secrets_ready(error)) {
        std::fprintf(stderr, "demos-hub: %s\n", error.c_str());
        return 1;
    }
    const std::int64_t keep_ms = static_cast<std::int64_t>(options.keep_days) * kDayMs;
    std::unique_ptr<hub::Store> store = open_store(options);
    auto loaded = load_open_classes(*store, hub::now_ms(), keep_ms);
    const auto exports = hub::prepare_exports_folder(hub::path_from_utf8(options.data_dir));
    hub::Committer writer(std::move(store));
    // Reads on a connection of their own (SQLite's WAL, like PostgreSQL, lets them run beside
    // the writer's commits).
    hub::Committer reader(open_store(options));
    hub::Hub hub{hub::HubState(options.per_address), writer, reader};
    // Before the classes are served, so that each is heard from the start; ended after the
    // server and the writer, whose commits it publishes.
    std::unique_ptr<hub::Bus> bus = open_bus(options, hub);
    hub.bus = bus.get();
    hub.state.set_bus(bus.get());
    hub.state.set_trusted_proxies(options.trusted_proxies);
    for (auto& c : loaded) {
        auto room = hub.new_classroom(c.record, c.sessions);
        if (auto r = hub.state.add_class(room); !r.empty())
            std::fprintf(stderr, hub::tr(N_("demos-hub: class %s is not served: %s\n")),
                         hub::display_class_code(c.record.code).c_str(), r.c_str());
    }
    {
        hub::HubServer server(hub, options.site_dir, options.host, options.port);
        // A node of several hands its pages to the others when it stops.
        if (options.bus) server.drain_on_sigterm(kDrainBound);
        auto retention = [&writer, keep_ms] {
            writer.run_maintenance([keep_ms](hub::Store& s) { s.delete_before(hub::now_ms() - keep_ms); });
        };
        retention();
        server.every(std::chrono::hours(1), retention);
        const auto reachable = hub::reachable_addresses(hub::interface_addresses().addresses, options.host);
        server.route("/api/qr.svg", qr_route(hub, reachable, server.port()), 0);
        server.route("/api/addresses", addresses_route(reachable, server.port()), 0);
        server.route("/api/classes/", hub::export_route(hub, exports), 0);
        // Posted recordings are for a program whose page this hub serves (any, when it serves none).
        hub::KnownProgramFn known;
        if (options.site_dir)
            known = [site = hub::path_from_utf8(*options.site_dir)](std::string_view program) {
                std::error_code ec;
                return std::filesystem::is_regular_file(site / (std::string(program) + ".html"), ec);
            };
        server.route("/r", hub::link_post_route(hub, std::move(known)), gfx::kMaxScriptBytes);
        server.route("/r/", hub::link_get_route(hub), 0);
        server.every(std::chrono::seconds(1), [&hub] {
            for (auto& room : hub.state.classes()) room->tick();
        });
        print_links(options, server.port());
        // Windows' Ctrl+C and the closing of the console come as console events, not SIGINT.
        hub::on_console_stop([&server] { server.stop(); });
        server.run(std::clamp(std::thread::hardware_concurrency(), 1u, 2u));
        // Every ack went out after its commit; what was taken and not acked is committed now.
        writer.stop();
        reader.stop();
        hub::console_stop_done();
    }
    std::fputs(hub::tr(N_("demos-hub: stopped\n")), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    hub::init_messages();
    const auto parsed = hub::parse_options(argc, argv, hub::process_environment());
    switch (parsed.action) {
        case hub::ParsedOptions::Action::kHelp:
        case hub::ParsedOptions::Action::kVersion:
            std::fputs(parsed.message.c_str(), stdout);
            return 0;
        case hub::ParsedOptions::Action::kRefused:
            std::fprintf(stderr, "%s\n", parsed.message.c_str());
            return parsed.exit_code();
        case hub::ParsedOptions::Action::kRun:
            break;
    }
    try {
        return run(parsed.options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demos-hub: %s\n", e.what());
        return 1;
    }
}
