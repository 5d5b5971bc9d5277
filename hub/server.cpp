#include "server.hpp"

#include "messages.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "addresses.hpp"
#include "limits.hpp"
#include "options.hpp"
#include "ws_session.hpp"

namespace hub {

const char* const kHubContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'unsafe-eval'; connect-src 'self' * data: blob:; "
    "img-src 'self' data: blob:; media-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'none'";

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;

constexpr auto kHttpTimeout = std::chrono::seconds(30);
// A large body (a posted recording, a class's zip) gets the timeout plus its time at this rate: a
// school's Wi-Fi shared by a class may be that slow, and a client slower still is cut off.
constexpr std::uint64_t kSlowestBytesPerSecond = 64 * 1024;

std::chrono::seconds transfer_timeout(std::uint64_t bytes) {
    return kHttpTimeout + std::chrono::seconds(bytes / kSlowestBytesPerSecond);
}

constexpr std::size_t kMaxHttpHeaderBytes = 8 * 1024;

std::string_view mime_type(const fs::path& path) {
    static const std::map<std::string, std::string_view, std::less<>> types = {
        {".html", "text/html; charset=utf-8"},  {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},    {".wasm", "application/wasm"},
        {".json", "application/json"},          {".map", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".txt", "text/plain; charset=utf-8"},  {".rec", "text/plain; charset=utf-8"},
        {".csv", "text/csv; charset=utf-8"},    {".xml", "application/xml"},
        {".png", "image/png"},                  {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},                {".gif", "image/gif"},
        {".webp", "image/webp"},                {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},               {".woff", "font/woff"},
        {".woff2", "font/woff2"},               {".ttf", "font/ttf"},
        {".otf", "font/otf"},                   {".zip", "application/zip"},
        {".pdf", "application/pdf"},            {".mp4", "video/mp4"},
        {".webm", "video/webm"},
    };
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = types.find(ext);
    return it == types.end() ? std::string_view("application/octet-stream") : it->second;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The file a request's target names inside the site folder, or none: a target that is not a
// plain absolute path, that holds "..", a NUL or a backslash (decoded or not), or that leads
// out of the folder through a symbolic link, names nothing.
std::optional<fs::path> site_file(const fs::path& site, std::string_view target) {
    target = target.substr(0, std::min(target.find_first_of("?#"), target.size()));
    if (target.empty() || target.front() != '/') return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < target.size(); ++i) {
        char c = target[i];
        if (c == '%') {
            if (i + 2 >= target.size()) return std::nullopt;
            const int hi = hex_value(target[i + 1]), lo = hex_value(target[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (c == '\0' || c == '\\') return std::nullopt;
        path += c;
    }
    if (path.back() == '/') path += "index.html";
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        std::string part = path.substr(start, slash - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = slash + 1;
    }
    if (parts.empty()) return std::nullopt;
    fs::path file = site;
    for (const auto& p : parts) file /= p;
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(real, ec) || ec) return std::nullopt;
    // The folder itself is canonical already (see HubServer): compare whole components.
    auto r = real.begin();
    for (auto s = site.begin(); s != site.end(); ++s, ++r)
        if (r == real.end() || *r != *s) return std::nullopt;
    return real;
}

namespace {

template <class Body>
void set_common_headers(http::response<Body>& res) {
    res.set(http::field::server, "demos-hub");
    res.set("Content-Security-Policy", kHubContentSecurityPolicy);
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Referrer-Policy", "no-referrer");
}

struct Route {
    std::string path;
    HttpRoute handle;
    std::size_t body_limit;
};

const Route* find_route(const std::vector<Route>& routes, std::string_view path) {
    for (const auto& r : routes)
        if (path == r.path || (r.path.back() == '/' && path.substr(0, r.path.size()) == r.path)) return &r;
    return nullptr;
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(tcp::socket socket, Hub& hub, const std::optional<fs::path>& site, const std::vector<Route>& routes,
                ConnectionSlot slot)
        : stream_(std::move(socket)), hub_(hub), site_(site), routes_(routes), slot_(std::move(slot)),
          peer_(slot_.address()) {}

    void run() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->do_read(); });
    }

  private:
    void do_read() {
        parser_.emplace();
        parser_->body_limit(kMaxHttpBodyBytes);
        parser_->header_limit(kMaxHttpHeaderBytes);
        stream_.expires_after(kHttpTimeout);
        // The head first: a route may take a larger body than the site's 8 KiB.
        http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->on_read(ec);
            const auto target = self->parser_->get().target();
            const std::string_view t(target.data(), target.size());
            if (const Route* r = find_route(self->routes_, t.substr(0, std::min(t.find('?'), t.size())))) {
                self->parser_->body_limit(r->body_limit);
                if (const auto length = self->parser_->content_length(); length && *length <= r->body_limit)
                    self->stream_.expires_after(transfer_timeout(*length));
            }
            http::async_read(self->stream_, self->buffer_, *self->parser_,
                             [self](beast::error_code e, std::size_t) { self->on_read(e); });
        });
    }

    void on_read(beast::error_code ec) {
        if (ec == http::error::body_limit || ec == http::error::header_limit)
            return send_status(http::status::payload_too_large, "The request is too large.\n", false);
        if (ec) return close();
        auto& req = parser_->get();
        if (!take_forwarded_client(req))
            return send_status(http::status::too_many_requests, "Too many connections from this address.\n", false);
        if (websocket::is_upgrade(req)) {
            std::string_view target(req.target().data(), req.target().size());
            target = target.substr(0, std::min(target.find('?'), target.size()));
            if (target != "/hub") return send_status(http::status::not_found, "Not found.\n", false);
            stream_.expires_never();  // the WebSocket has timeouts of its own
            return start_ws_session(stream_.release_socket(), parser_->release(), hub_, std::move(slot_));
        }
        {
            const std::string_view t(req.target().data(), req.target().size());
            const auto q = t.find('?');
            if (const Route* r = find_route(routes_, t.substr(0, std::min(q, t.size())))) return to_route(*r);
        }
        const bool head = req.method() == http::verb::head;
        if ((req.method() != http::verb::get && !head) || !site_)
            return send_status(http::status::not_found, "Not found.\n", req.keep_alive());
        auto file = site_file(*site_, std::string_view(req.target().data(), req.target().size()));
        if (!file) return send_status(http::status::not_found, "Not found.\n", req.keep_alive());
        http::file_body::value_type body;
#ifdef _WIN32
        // Beast takes a narrow name: UTF-8, the code page the program's manifest sets.
        const std::u8string name8 = file->u8string();
        const std::string name(name8.begin(), name8.end());
        body.open(name.c_str(), beast::file_mode::scan, ec);
#else
        body.open(file->c_str(), beast::file_mode::scan, ec);
#endif
        if (ec) return send_status(http::status::not_found, "Not found.\n", req.keep_alive());
        const auto size = body.size();
        auto res = std::make_shared<http::response<http::file_body>>(
            std::piecewise_construct, std::make_tuple(std::move(body)), std::make_tuple(http::status::ok, req.version()));
        set_common_headers(*res);
        res->set(http::field::content_type, std::string(mime_type(*file)));
        res->set(http::field::cache_control, "no-cache");
        res->content_length(size);
        res->keep_alive(req.keep_alive());
        if (head) {
            http::response<http::empty_body> h{http::status::ok, req.version()};
            for (const auto& f : res->base()) h.set(f.name_string(), f.value());
            auto hp = std::make_shared<http::response<http::empty_body>>(std::move(h));
            hp->content_length(size);
            return write(hp);
        }
        write(res);
    }

    // Behind a trusted proxy (nginx in front of the nodes) every connection comes from the proxy;
    // the client is the one its X-Forwarded-For names, and the limits count that address. From
    // anyone else the header is the client's own word and is ignored.
    bool take_forwarded_client(const http::request<http::string_body>& req) {
        if (!hub_.state.trusted_proxy(peer_)) return true;
        const auto header = req["X-Forwarded-For"];
        auto client = forwarded_client(std::string_view(header.data(), header.size()));
        if (!client || *client == slot_.address()) return true;
        if (!hub_.state.open_connection(*client)) return false;
        slot_ = ConnectionSlot(hub_.state, std::move(*client));
        return true;
    }

    void to_route(const Route& route) {
        auto& req = parser_->get();
        const std::string_view t(req.target().data(), req.target().size());
        const auto q = t.find('?');
        HttpRequest request{std::string(req.method_string()), std::string(t.substr(0, std::min(q, t.size()))),
                            q == std::string_view::npos ? std::string() : std::string(t.substr(q + 1)),
                            std::string(req[http::field::authorization]), std::move(req.body()),
                            slot_.address(), std::string(req[http::field::host])};
        const unsigned version = req.version();
        const bool keep = req.keep_alive();
        auto self = shared_from_this();
        route.handle(std::move(request), [self, version, keep](HttpReply reply) {
            // Removed with the last copy of the answer: after it is sent, when sending fails, or
            // when the hub stops with the answer still queued.
            auto removal = reply.file.empty() ? nullptr : std::make_shared<RemovedFile>(reply.file);
            net::post(self->stream_.get_executor(), [self, version, keep, reply = std::move(reply), removal]() mutable {
                if (removal) return self->reply_file(reply, version, keep, removal);
                // The route may have taken a while (a store read): the answer gets its own time.
                self->stream_.expires_after(kHttpTimeout);
                auto res = std::make_shared<http::response<http::string_body>>(
                    static_cast<http::status>(reply.status), version);
                route_headers(*res, reply);
                res->body() = std::move(reply.body);  // a link's text may be 64 MiB
                res->keep_alive(keep);
                res->prepare_payload();
                self->write(res);
            });
        });
    }

    struct RemovedFile {
        explicit RemovedFile(fs::path p) : path(std::move(p)) {}
        RemovedFile(const RemovedFile&) = delete;
        RemovedFile& operator=(const RemovedFile&) = delete;
        ~RemovedFile() {
            std::error_code ec;
            fs::remove(path, ec);
        }
        fs::path path;
    };

    template <class Body>
    static void route_headers(http::response<Body>& res, const HttpReply& reply) {
        set_common_headers(res);
        res.set(http::field::content_type, reply.content_type);
        res.set(http::field::cache_control, "no-store");
        if (!reply.location.empty()) res.set(http::field::location, reply.location);
        for (const auto& [name, value] : reply.headers) res.set(name, value);
    }

    void reply_file(const HttpReply& reply, unsigned version, bool keep, const std::shared_ptr<RemovedFile>& removal) {
        beast::error_code ec;
        http::file_body::value_type body;
        // Beast takes the name in UTF-8 on every system (on Windows it widens it itself).
        const auto utf8 = removal->path.u8string();
        const std::string name(utf8.begin(), utf8.end());
        body.open(name.c_str(), beast::file_mode::scan, ec);
        if (ec) return send_status(http::status::internal_server_error, "The download could not be read.\n", keep);
        const auto size = body.size();
        auto res = std::make_shared<http::response<http::file_body>>(
            std::piecewise_construct, std::make_tuple(std::move(body)),
            std::make_tuple(static_cast<http::status>(reply.status), version));
        route_headers(*res, reply);
        res->content_length(size);
        res->keep_alive(keep);
        stream_.expires_after(transfer_timeout(size));
        write(res, removal);
    }

    // `keep_with` lives until the answer is written or has failed.
    template <class Response>
    void write(const std::shared_ptr<Response>& res, std::shared_ptr<void> keep_with = nullptr) {
        const bool keep = res->keep_alive();
        http::async_write(stream_, *res, [self = shared_from_this(), res, keep, keep_with](beast::error_code ec, std::size_t) {
            if (ec || !keep) return self->close();
            self->do_read();
        });
    }

    void send_status(http::status status, std::string_view text, bool keep_alive) {
        auto res = std::make_shared<http::response<http::string_body>>(status, 11);
        set_common_headers(*res);
        res->set(http::field::content_type, "text/plain; charset=utf-8");
        res->body() = std::string(text);
        res->keep_alive(keep_alive);
        res->prepare_payload();
        write(res);
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Hub& hub_;
    const std::optional<fs::path>& site_;
    const std::vector<Route>& routes_;
    ConnectionSlot slot_;
    const std::string peer_;  // the connection's own end: the proxy's address behind one
};

}  // namespace

struct HubServer::Impl {
    Hub& hub;
    std::optional<fs::path> site;
    std::vector<Route> routes;
    net::io_context ioc;
    // The acceptor, the signals and the timers share one strand: stop() closes and cancels them
    // there, never while another thread runs one of their handlers.
    net::strand<net::io_context::executor_type> control{net::make_strand(ioc)};
    tcp::acceptor acceptor{control};
    net::signal_set signals{control, SIGINT, SIGTERM};
    net::steady_timer accept_pause{control};
    std::vector<std::unique_ptr<net::steady_timer>> timers;
    std::optional<std::chrono::seconds> drain_bound;
    bool draining = false;
    net::steady_timer drain_timer{control};
    std::chrono::steady_clock::time_point drain_deadline{};

    void wait_signal() {
        signals.async_wait([this](beast::error_code ec, int signal) {
            if (ec) return;
            if (signal == SIGTERM && drain_bound && !draining) {
                drain();
                return wait_signal();
            }
            stop();
        });
    }

    // On the control strand.
    void drain() {
        draining = true;
        beast::error_code ec;
        acceptor.close(ec);
        accept_pause.cancel();
        std::printf(hub::tr(N_("demos-hub: stopping: %zu connections asked to move\n")), hub.connections.size());
        std::fflush(stdout);
        hub.connections.move_all();
        drain_deadline = std::chrono::steady_clock::now() + *drain_bound;
        poll_drain();
    }

    void poll_drain() {
        drain_timer.expires_after(std::chrono::milliseconds(100));
        drain_timer.async_wait([this](beast::error_code ec) {
            if (ec) return;
            if (hub.connections.size() == 0 || std::chrono::steady_clock::now() >= drain_deadline) return stop();
            poll_drain();
        });
    }

    Impl(Hub& h, std::optional<std::string> dir) : hub(h) {
        if (dir) {
            std::error_code ec;
            site = fs::canonical(path_from_utf8(*dir), ec);
            if (ec || !fs::is_directory(*site)) throw ServerError("the site folder " + *dir + " cannot be read");
        }
    }

    void accept() {
        acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted) return;
            if (ec) {
                // Out of descriptors or memory: try again shortly instead of spinning.
                accept_pause.expires_after(std::chrono::milliseconds(100));
                accept_pause.async_wait([this](beast::error_code e) {
                    if (!e) accept();
                });
                return;
            }
            {
                beast::error_code e;
                auto remote = socket.remote_endpoint(e);
                if (!e) {
                    std::string address = remote.address().to_string();
                    // Over its limit, an address gets nothing: the connection is closed unread.
                    if (hub.state.open_connection(address))
                        std::make_shared<HttpSession>(std::move(socket), hub, site, routes,
                                                      ConnectionSlot(hub.state, std::move(address)))
                            ->run();
                }
            }
            accept();
        });
    }

    void stop() {
        net::post(control, [this] {
            beast::error_code ec;
            acceptor.close(ec);
            signals.cancel(ec);
            accept_pause.cancel();
            drain_timer.cancel();
            for (auto& t : timers) t->cancel();
            ioc.stop();
        });
    }
};

HubServer::HubServer(Hub& hub, std::optional<std::string> site, const std::string& host, std::uint16_t port)
    : impl_(std::make_unique<Impl>(hub, std::move(site))) {
    beast::error_code ec;
    const auto address = net::ip::make_address(host, ec);
    if (ec) throw ServerError("--host " + host + " is not a numeric address");
    const tcp::endpoint endpoint(address, port);
    auto& a = impl_->acceptor;
    a.open(endpoint.protocol(), ec);
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw ServerError("cannot listen on " + host + " port " + std::to_string(port) + ": " + ec.message());
}

HubServer::~HubServer() = default;

std::uint16_t HubServer::port() const { return impl_->acceptor.local_endpoint().port(); }

void HubServer::route(std::string path, HttpRoute route, std::size_t body_limit) {
    impl_->routes.push_back(Route{std::move(path), std::move(route), body_limit});
}

void HubServer::every(std::chrono::milliseconds period, std::function<void()> job) {
    auto& timer = impl_->timers.emplace_back(std::make_unique<net::steady_timer>(impl_->control));
    struct Tick {
        net::steady_timer* timer;
        std::chrono::milliseconds period;
        std::function<void()> job;
        void arm() {
            timer->expires_after(period);
            timer->async_wait([t = *this](beast::error_code ec) mutable {
                if (ec) return;
                t.job();
                t.arm();
            });
        }
    };
    Tick{timer.get(), period, std::move(job)}.arm();
}

void HubServer::run(unsigned threads) {
    impl_->wait_signal();
    impl_->accept();
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back([this] { impl_->ioc.run(); });
    impl_->ioc.run();
    for (auto& t : pool) t.join();
}

void HubServer::stop() { impl_->stop(); }

void HubServer::drain_on_sigterm(std::chrono::seconds bound) { impl_->drain_bound = bound; }

}  // namespace hub
