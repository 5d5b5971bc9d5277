// Whether a folder or a file the user named for outputs can take them, checked before a run
// starts so that a missing folder does not end it only at its first output.
#pragma once

#include <string>

namespace gfx {

// 0 when `dir` is a folder this process may make files in; else the errno value that says why
// not (ENOENT, ENOTDIR, EACCES, ...).
int folder_error(const std::string& dir);

// "" when `path` may name a file of the outputs; else why not, for the line that refuses it
// (Windows: a name the system keeps for a device, NUL or COM1, where a write goes nowhere or to a
// port).
std::string file_name_problem(const std::string& path);

}  // namespace gfx
