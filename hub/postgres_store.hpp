// The Store on PostgreSQL (libpq): for a hub whose classes live in a database server rather than
// in a file beside it. Every commit waits for the server's flush (synchronous_commit on).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "store.hpp"

namespace hub {

// The schema's version this hub writes; a database of a newer one is refused.
inline constexpr int kPostgresSchemaVersion = 1;

// True for what --database takes: a postgresql:// (or postgres://) URL.
bool is_postgres_url(std::string_view url);

// Connects to the database named by the URL and brings its schema up to date (two hubs starting
// at once take turns). Throws StoreError, one line without the URL's password, when it cannot
// connect or the database is of a newer version than this hub knows.
std::unique_ptr<Store> open_postgres_store(const std::string& url);

}  // namespace hub
