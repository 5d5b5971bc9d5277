// Short links to recordings: a teacher (or anyone on the hub's network) posts a recording to
// POST /r and gets /r/ID, which opens the recording's program replaying it. The HTTP side lives
// with the server; these are the parts it calls, with no network in them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store.hpp"

namespace hub {

// Answers whether the site has this program (PROGRAM.html); empty: every well-formed name.
using KnownProgramFn = std::function<bool(std::string_view)>;

struct RecordingLink {
    std::string id;       // kLinkIdSymbols symbols of kCodeAlphabet
    std::string program;  // the program its first line names
};

// Checks a posted recording (at most gfx::kMaxScriptBytes, its first line naming a program the
// site has, and replayable by that program: gfx::check_recording) and stores it under a new id,
// drawn again while the id is taken. Nothing, with `error` set to one line for the answer, when it
// is refused or no id was free. Throws StoreError and SecretsError.
std::optional<RecordingLink> store_recording_link(Store& store, std::string_view text, std::int64_t now_ms,
                                                  std::string& error, const KnownProgramFn& known = {});

// Its two steps apart, so that the hub checks a recording (seconds for the largest) on its
// store's reader and stores it on the writer. The check: the program named, or nothing with
// `error` set. The store: the link, or nothing when no id was free (`error` set).
std::optional<std::string> check_link_recording(std::string_view text, std::string& error,
                                                const KnownProgramFn& known = {});
std::optional<RecordingLink> store_checked_link(Store& store, std::string_view text, const std::string& program,
                                                std::int64_t now_ms, std::string& error);

// The link a request's target names: "/r/ID" (the program's page, by a redirect) or "/r/ID.rec"
// (the recording's text). The id is read in any case. Nothing when the target is no link's.
struct LinkTarget {
    std::string id;
    bool text = false;
};
std::optional<LinkTarget> parse_link_target(std::string_view target);

// Where /r/ID sends the browser: "/cubic_bezier.html?replay=/r/ID.rec". An absolute path, since
// a relative one would be taken from /r/. Nothing when the program or the id is not of the form
// the hub stores (a damaged row must not put its bytes into a Location header).
std::optional<std::string> replay_location(std::string_view program, std::string_view id);

}  // namespace hub
