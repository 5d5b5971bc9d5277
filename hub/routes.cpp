#include "routes.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "class_export.hpp"
#include "committer.hpp"
#include "limits.hpp"
#include "page_words.hpp"
#include "protocol.hpp"
#include "secrets.hpp"

namespace hub {
namespace {

namespace fs = std::filesystem;

// A failure's words as one line of an answer.
std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text + "\n";
}

// Runs `job` on `committer`'s thread and answers with what it returns (nothing: it handed the
// answer on); a job that throws is answered with 500, a committer that has stopped with 503.
void answer_from(Committer& committer, const HttpReplyFn& reply, std::function<std::optional<HttpReply>(Store&)> job,
                 std::string failing) {
    const bool queued = committer.run_maintenance([reply, job = std::move(job), failing = std::move(failing)](Store& s) {
        std::optional<HttpReply> r;
        try {
            r = job(s);
        } catch (const std::exception& e) {
            r = text_reply(500, one_line(failing + ": " + e.what()));
        }
        if (r) reply(std::move(*r));
    });
    if (!queued) reply(text_reply(503, "The hub is stopping.\n"));
}

// "ID" of "/api/classes/ID/export.zip", a whole number as the protocol takes one.
std::optional<std::int64_t> export_class_id(std::string_view path) {
    constexpr std::string_view kPrefix = "/api/classes/", kSuffix = "/export.zip";
    if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix)) return std::nullopt;
    const std::string_view digits = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
    if (digits.empty() || digits.size() > 16 || digits.front() == '0') return std::nullopt;
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec != std::errc() || end != digits.data() + digits.size() || id > kMaxNumber) return std::nullopt;
    return id;
}

// The key of `Authorization: Bearer KEY` (the scheme in any case), or empty.
std::string bearer_key(std::string_view header) {
    constexpr std::string_view kScheme = "bearer ";
    if (header.size() <= kScheme.size()) return {};
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(header[i]))) != kScheme[i]) return {};
    header.remove_prefix(kScheme.size());
    while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
    while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
    return std::string(header);
}

const std::string kNotFound = "Not found.\n";

}  // namespace

HttpReply text_reply(int status, std::string text, std::string content_type) {
    HttpReply r;
    r.status = status;
    r.content_type = std::move(content_type);
    r.body = std::move(text);
    return r;
}

fs::path prepare_exports_folder(const fs::path& data_dir) {
    const fs::path exports = data_dir / "exports";
    std::error_code ec;
    fs::remove_all(exports, ec);
    if (ec) throw StoreError("cannot empty " + exports.string() + ": " + ec.message());
    fs::create_directories(exports, ec);
    if (ec) throw StoreError("cannot make " + exports.string() + ": " + ec.message());
    // The students' recordings: only the hub's user reads them, as the store's folder.
    fs::permissions(exports, fs::perms::owner_all, fs::perm_options::replace, ec);
    return exports;
}

HttpRoute export_route(Hub& hub, fs::path exports) {
    auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    return [&hub, exports = std::move(exports), counter](HttpRequest req, HttpReplyFn reply) {
        const auto id = req.method == "GET" ? export_class_id(req.path) : std::nullopt;
        if (!id) return reply(text_reply(404, kNotFound));
        const auto now = HubState::Clock::now();
        if (hub.state.attempts_blocked(req.address, now))
            return reply(text_reply(
                429, std::string(page_words("Too many wrong codes or keys from this address: wait a minute.")) + "\n"));
        std::string key = bearer_key(req.authorization);
        if (key.empty()) {
            hub.state.failed_attempt(req.address, now);
            auto r = text_reply(
                401,
                std::string(page_words("The class's download needs its teacher key (Authorization: Bearer KEY).")) + "\n");
            r.headers.emplace_back("WWW-Authenticate", "Bearer");
            return reply(std::move(r));
        }
        const fs::path zip = exports / ("class-" + std::to_string(*id) + "-" + std::to_string(++*counter) + ".zip");
        answer_from(
            hub.reader, reply,
            [&hub, id = *id, key = std::move(key), address = std::move(req.address), zip](Store& store) {
                const auto record = store.find_class_by_id(id);
                std::string error;
                // An unknown class gets the words of a wrong key, and costs as much.
                if (!record || !verify_secret(SecretKind::teacher_key, key, record->key_hash, error)) {
                    hub.state.failed_attempt(address, HubState::Clock::now());
                    return text_reply(
                        403, fill_words(page_words("No class %s with that key."), {std::to_string(id)}) + "\n");
                }
                try {
                    write_class_zip(store, id, zip);
                } catch (...) {
                    std::error_code ec;
                    fs::remove(zip, ec);
                    throw;
                }
                HttpReply r = text_reply(200, {}, "application/zip");
                r.file = zip;
                r.headers.emplace_back("Content-Disposition",
                                       "attachment; filename=\"class-" + display_class_code(record->code) + ".zip\"");
                return r;
            },
            "The class's download failed");
    };
}

HttpRoute link_post_route(Hub& hub, KnownProgramFn known) {
    return [&hub, known = std::move(known)](HttpRequest req, HttpReplyFn reply) {
        if (req.method != "POST") return reply(text_reply(404, kNotFound));
        if (!hub.state.take_link_post(req.address, HubState::Clock::now()))
            return reply(text_reply(429, fill_words(page_words("More than %s recordings a minute from this "
                                                               "address: wait a minute."),
                                                    {std::to_string(kLinkPostsPerMinute)}) +
                                             "\n"));
        // Shared, not copied: up to 64 MiB passes from the reader's job to the writer's.
        auto text = std::make_shared<const std::string>(std::move(req.body));
        answer_from(
            hub.reader, reply,
            [&hub, known, text, reply](Store&) -> std::optional<HttpReply> {
                std::string error;
                const auto program = check_link_recording(*text, error, known);
                if (!program) return text_reply(400, one_line(fill_words(page_words("Refused: %s"), {error})));
                // The writer's job answers.
                answer_from(
                    hub.writer, reply,
                    [text, program = *program](Store& store) {
                        std::string why;
                        const auto link = store_checked_link(store, *text, program, now_ms(), why);
                        if (!link)
                            return text_reply(503, one_line(fill_words(page_words("No link was made: %s"), {why})));
                        HttpReply r = text_reply(201, "/r/" + link->id + "\n");
                        r.location = "/r/" + link->id;
                        return r;
                    },
                    "The link could not be stored");
                return std::nullopt;
            },
            "The recording could not be checked");
    };
}

HttpRoute link_get_route(Hub& hub) {
    return [&hub](HttpRequest req, HttpReplyFn reply) {
        const auto target = req.method == "GET" ? parse_link_target(req.path) : std::nullopt;
        if (!target) return reply(text_reply(404, kNotFound));
        answer_from(
            hub.reader, reply,
            [target = *target](Store& store) {
                auto link = store.link(target.id);
                if (!link) return text_reply(404, "No such link: it was never made or is no longer kept.\n");
                auto& [program, text] = *link;
                if (target.text) return text_reply(200, std::move(text));
                const auto location = replay_location(program, target.id);
                if (!location) return text_reply(404, "No such link.\n");  // a damaged row
                HttpReply r = text_reply(302, *location + "\n");
                r.location = *location;
                return r;
            },
            "The link could not be read");
    };
}

}  // namespace hub
