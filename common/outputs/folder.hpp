// Whether a folder the user named for outputs can take new files, checked before a run starts so
// that a missing folder does not end it only at its first output.
#pragma once

#include <string>

namespace gfx {

// 0 when `dir` is a folder this process may make files in; else the errno value that says why
// not (ENOENT, ENOTDIR, EACCES, ...).
int folder_error(const std::string& dir);

}  // namespace gfx
