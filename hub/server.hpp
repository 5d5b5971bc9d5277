// The hub's one port: the site's files over HTTP and the WebSocket at /hub. No Boost here: the
// server's parts live in server.cpp, so that what includes this header compiles quickly.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hub_state.hpp"

namespace hub {

// Binding failed (the port in use, an address that is not this machine's): one line.
class ServerError : public std::runtime_error {
    using runtime_error::runtime_error;
};

// The Content-Security-Policy of every answer: the site pages' own policy, and the WebSocket of
// this host allowed by name ('self'), which older browsers do not read into `*`.
extern const char* const kHubContentSecurityPolicy;

// The file a request's target names inside `site` (a canonical folder), or none: a target that
// is not an absolute path, that holds "..", a NUL or a backslash (percent-encoded or not), or
// that leads out of the folder through a symbolic link, names nothing. "/" and "DIR/" name
// their index.html; a query or fragment is left out.
std::optional<std::filesystem::path> site_file(const std::filesystem::path& site, std::string_view target);

// A request for one of the hub's own routes (beside the site's files), and its answer.
struct HttpRequest {
    std::string method;         // "GET", "POST", ...
    std::string path;           // the target without its query
    std::string query;          // after '?', undecoded; empty when none
    std::string authorization;  // the Authorization header as sent
    std::string body;
    std::string address;  // the client's, as its connection is counted
    std::string host;     // the Host header as sent: the name the client reached the hub by
};
struct HttpReply {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
    std::string location;  // for a redirect
    std::vector<std::pair<std::string, std::string>> headers;  // further fields (Content-Disposition, ...)
    // A file sent as the body instead of `body`, and removed once the answer is sent, has failed
    // or is dropped: a download made for this request alone. A file that cannot be opened is
    // answered with 500.
    std::filesystem::path file;
};
// Answers once, from any thread (a route may read the store on the reader's thread first).
using HttpReplyFn = std::function<void(HttpReply)>;
// The request is the route's: a posted recording is not copied.
using HttpRoute = std::function<void(HttpRequest, HttpReplyFn)>;

class HubServer {
  public:
    // Binds at once (throws ServerError). `site`: the folder served; none serves no files.
    HubServer(Hub& hub, std::optional<std::string> site, const std::string& host, std::uint16_t port);
    ~HubServer();
    HubServer(const HubServer&) = delete;
    HubServer& operator=(const HubServer&) = delete;

    std::uint16_t port() const;
    // Serves `path` (exactly, or every path under it when it ends with '/') by `route`, before
    // the site's files, for any method; its request bodies may hold up to `body_limit` bytes.
    // Call before run().
    void route(std::string path, HttpRoute route, std::size_t body_limit);
    // Runs `job` on an I/O thread every `period`, the first time after one period.
    void every(std::chrono::milliseconds period, std::function<void()> job);
    // Serves on `threads` threads until SIGINT, SIGTERM or stop(); then every connection is
    // dropped where it stands (the store's writer finishes what it took).
    void run(unsigned threads);
    // On a node of several: SIGTERM stops accepting, asks every page's connection to move to
    // another node, and stops when none is left or after `bound` (SIGINT, or a second SIGTERM,
    // stops at once). Call before run().
    void drain_on_sigterm(std::chrono::seconds bound);
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace hub
