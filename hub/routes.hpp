// The hub's own HTTP routes beside the site's files: the class's download for its teacher and
// the short links to recordings. Each reads the store on its reader thread (and writes on its
// writer), never on an I/O thread, and answers once whatever happens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "hub_state.hpp"
#include "recording_links.hpp"
#include "server.hpp"

namespace hub {

// An answer of one line (or of `text` as it is, with its own type).
HttpReply text_reply(int status, std::string text, std::string content_type = "text/plain; charset=utf-8");

// DATA/exports, emptied: the downloads of an earlier run that stopped while sending them.
std::filesystem::path prepare_exports_folder(const std::filesystem::path& data_dir);

// GET /api/classes/ID/export.zip with `Authorization: Bearer KEY`: the class's zip, written into
// `exports` on the store's reader and removed once sent. A missing key (401), a wrong one or an
// unknown class (403, the same words: no way to learn which ids exist) counts as a wrong attempt
// of the address, as a wrong class code does; an address past its wrong attempts gets 429.
// Register under "/api/classes/".
HttpRoute export_route(Hub& hub, std::filesystem::path exports);

// POST /r with a recording as the body: 201 with the link ("/r/ID", one line) as the body and in
// Location; 400 for a recording the programs would not replay (or of a program `known` refuses),
// 429 past kLinkPostsPerMinute from the address. The recording is checked on the store's reader
// and stored by its writer. Register under "/r" with a body limit of gfx::kMaxScriptBytes.
HttpRoute link_post_route(Hub& hub, KnownProgramFn known);

// GET /r/ID: 302 to the program's page replaying it; GET /r/ID.rec: the recording's text.
// Register under "/r/".
HttpRoute link_get_route(Hub& hub);

}  // namespace hub
