// The Store on SQLite: DIR/hub.sqlite, in WAL mode, every commit flushed to the disk.
#pragma once

#include <filesystem>
#include <memory>

#include "store.hpp"

namespace hub {

// The schema's version this hub writes; a database of a newer one is refused.
inline constexpr int kSqliteSchemaVersion = 1;

// Makes DIR (mode 0700) when missing, opens or creates DIR/hub.sqlite and brings its schema up
// to date. Throws StoreError, one line, when the folder cannot be made or the database opened.
std::unique_ptr<Store> open_sqlite_store(const std::filesystem::path& dir);

}  // namespace hub
