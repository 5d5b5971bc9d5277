// Opening a file the user named (a script, an output), as fopen does. Windows opens it by its wide
// name (run/open_file_windows.cpp): its narrow calls stop at 260 characters whatever the
// manifest says, its wide ones take longer paths where the programs' manifest and the system allow
// them (longPathAware, LongPathsEnabled).
#pragma once

#include <cstdio>
#include <string>

namespace gfx {

// As std::fopen(path, mode): nullptr with errno set when the file cannot be opened.
std::FILE* open_file(const std::string& path, const char* mode);

}  // namespace gfx
